#pragma once

// Template bodies of `Doubly_linked`; included by doubly_linked.hpp only.
//
// How it works: every change of links is one call of `split_or_splice`, which either splits a
// ring in two or joins two rings. Element lifetime is counted by hand: `refs` counts handles
// (callers' and running traversals'), `in_list` says a list owns the element's ring. An
// element is freed once it has no handle, no owner and is a ring of one. `clear` (and a
// list's destructor) disowns the ring and, unless a traversal is still walking it, breaks it
// into rings of one at once; otherwise the last traversal to finish does so.

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/conv_error.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth::Doubly_linked {

namespace detail {

[[noreturn]] inline void assert_failure(int line) {
    throw parenlib::Assert_failure("doubly_linked", line, 0);
}

template <typename V>
void maybe_free(node<V>* n) noexcept {
    if (n->refs == 0 && !n->in_list && n->next == n) {
        delete n;
    }
}

// Breaks a disowned ring into rings of one, freeing the elements nobody holds.
template <typename V>
void sweep(node<V>* s) noexcept {
    node<V>* e = s;
    do {
        node<V>* next = e->next;
        e->in_list = false;
        e->prev = e->next = e;
        maybe_free(e);
        e = next;
    } while (e != s);
}

template <typename V>
void split_or_splice(node<V>* a, node<V>* b, node<V>* c, node<V>* d) noexcept {
    a->next = d;
    d->prev = a;
    c->next = b;
    b->prev = c;
}
template <typename V>
void split_or_splice_after(node<V>* x, node<V>* y) noexcept {
    split_or_splice(x, x->next, y, y->next);
}
template <typename V>
void split_or_splice_before(node<V>* x, node<V>* y) noexcept {
    split_or_splice(x->prev, x, y->prev, y);
}

// A new element in `e`'s ring, counted once it exists (its value's move may raise).
template <typename V>
node<V>* new_in_ring(node<V>* e, V&& v) {
    Header::incr_length(1, e->header);
    try {
        return new node<V>(e->header, std::move(v));
    } catch (...) {
        Header::incr_length(-1, e->header);
        throw;
    }
}
template <typename V>
node<V>* insert_before(node<V>* e, V&& v) {
    node<V>* n = new_in_ring(e, std::move(v));
    split_or_splice_before(e, n);
    return n;
}
template <typename V>
node<V>* insert_after(node<V>* e, V&& v) {
    node<V>* n = new_in_ring(e, std::move(v));
    split_or_splice_after(e, n);
    return n;
}

// Takes `p`'s next out of its ring (nothing when `p` is alone); the element taken out gets a
// header of its own. The caller frees it when appropriate.
template <typename V>
node<V>* unlink_after(node<V>* p) {
    node<V>* n = p->next;
    if (n == p) {
        return n;
    }
    Header::t fresh = Header::create();
    Header::incr_length(-1, n->header);
    split_or_splice_after(p, n);
    n->header = std::move(fresh);
    n->in_list = false;
    return n;
}
template <typename V>
node<V>* unlink_before(node<V>* e) {
    node<V>* p = e->prev;
    if (p == e) {
        return e;
    }
    Header::t fresh = Header::create();
    Header::incr_length(-1, p->header);
    split_or_splice_before(e, p);
    p->header = std::move(fresh);
    p->in_list = false;
    return p;
}
template <typename V>
node<V>* unlink(node<V>* e) {
    return unlink_after(e->prev);
}

template <typename V>
bool belongs(const t<V>& l, const node<V>* e) {
    return l.first_ != nullptr && (e == l.first_ || Header::equal(e->header, l.first_->header));
}
template <typename V>
void check_belongs(const t<V>& l, const node<V>* e) {
    if (!belongs(l, e)) {
        throw Elt_does_not_belong_to_list();
    }
}

// Counts one traversal of the ring starting at `s`; when the ring was disowned meanwhile and
// no traversal is left, breaks it up.
template <typename V>
class traversal {
public:
    explicit traversal(node<V>* s) : start_(s), iteration_(s->header) {}
    ~traversal() {
        node<V>* s = start_.raw();
        if (!s->in_list && Header::iterations_in_progress(s->header) == 1) {
            sweep(s);
        }
    }
    traversal(const traversal&) = delete;
    traversal& operator=(const traversal&) = delete;

private:
    Elt::t<V> start_;  // destroyed last: keeps the start alive through the sweep
    Header::iteration iteration_;
};

// f(element handle) first to last until it returns false.
template <typename V, typename F>
void walk_until(const t<V>& l, F&& f) {
    node<V>* s = l.first_;
    if (s == nullptr) {
        return;
    }
    traversal<V> guard(s);
    node<V>* e = s;
    while (true) {
        Elt::t<V> current(e);
        if (!f(current)) {
            return;
        }
        e = e->next;
        if (e == s) {
            return;
        }
    }
}

}  // namespace detail

template <typename V>
Elt::t<V>::~t() {
    if (n_ != nullptr) {
        --n_->refs;
        detail::maybe_free(n_);
    }
}

template <typename V>
t<V>& t<V>::operator=(t&& o) noexcept {
    if (this != &o) {
        clear(*this);
        first_ = std::exchange(o.first_, nullptr);
    }
    return *this;
}

template <typename V>
t<V>::~t() {
    clear(*this);
}

template <typename V>
int64_t length(const t<V>& l) {
    return l.first_ == nullptr ? 0 : detail::Header::length(l.first_->header);
}

template <typename V, typename Acc, typename F>
Acc fold_elt(const t<V>& l, Acc init, F&& f) {
    detail::walk_until(l, [&](const Elt::t<V>& e) {
        init = f(std::move(init), e);
        return true;
    });
    return init;
}

template <typename V, typename Acc, typename F>
Acc fold_right(const t<V>& l, Acc init, F&& f) {
    detail::node<V>* s = l.first_;
    if (s == nullptr) {
        return init;
    }
    detail::traversal<V> guard(s);
    detail::node<V>* e = s->prev;
    while (true) {
        Elt::t<V> current(e);
        init = f(e->value, std::move(init));
        if (e == s) {
            return init;
        }
        e = e->prev;
    }
}

template <typename V, typename F>
void iter(const t<V>& l, F&& f) {
    detail::walk_until(l, [&f](const Elt::t<V>& e) {
        f(Elt::value(e));
        return true;
    });
}

template <typename V, typename F>
std::optional<Elt::t<V>> find_elt(const t<V>& l, F&& pred) {
    std::optional<Elt::t<V>> found;
    detail::walk_until(l, [&](const Elt::t<V>& e) {
        if (pred(Elt::value(e))) {
            found.emplace(e);
            return false;
        }
        return true;
    });
    return found;
}

template <typename V, typename F>
auto find_map(const t<V>& l, F&& f) -> std::decay_t<std::invoke_result_t<F&, const V&>> {
    std::decay_t<std::invoke_result_t<F&, const V&>> found;
    detail::walk_until(l, [&](const Elt::t<V>& e) {
        found = f(Elt::value(e));
        return !found.has_value();
    });
    return found;
}

template <typename V>
std::vector<V> to_list(const t<V>& l) {
    std::vector<V> out;
    out.reserve(static_cast<std::size_t>(length(l)));
    detail::walk_until(l, [&out](const Elt::t<V>& e) {
        out.push_back(Elt::value(e));
        return true;
    });
    return out;
}

template <typename V>
void invariant(const t<V>& l) {
    detail::node<V>* s = l.first_;
    if (s == nullptr) {
        return;
    }
    int64_t n = 1;
    for (detail::node<V>* e = s;; e = e->next, ++n) {
        if (e->next->prev != e || e->prev->next != e ||
            !detail::Header::equal(e->header, s->header)) {
            detail::assert_failure(__LINE__);
        }
        if (e->next == s) {
            break;
        }
    }
    if (n != detail::Header::length(s->header)) {
        detail::assert_failure(__LINE__);
    }
}

template <typename V>
t<V> of_list(const std::vector<V>& values) {
    t<V> l;
    detail::node<V>* last = nullptr;
    for (const V& v : values) {
        if (last == nullptr) {
            last = l.first_ = new detail::node<V>(detail::Header::create(), v);
        } else {
            last = detail::insert_after(last, V(v));
        }
    }
    return l;
}

template <typename V>
bool is_first(const t<V>& l, const Elt::t<V>& e) {
    detail::check_belongs(l, e.raw());
    return e.raw() == l.first_;
}

template <typename V>
bool is_last(const t<V>& l, const Elt::t<V>& e) {
    detail::check_belongs(l, e.raw());
    return e.raw() == l.first_->prev;
}

template <typename V>
std::optional<Elt::t<V>> first_elt(const t<V>& l) {
    return l.first_ == nullptr ? std::nullopt : std::optional<Elt::t<V>>(Elt::t<V>(l.first_));
}

template <typename V>
std::optional<Elt::t<V>> last_elt(const t<V>& l) {
    return l.first_ == nullptr ? std::nullopt : std::optional<Elt::t<V>>(Elt::t<V>(l.first_->prev));
}

template <typename V>
std::optional<V> first(const t<V>& l) {
    return l.first_ == nullptr ? std::nullopt : std::optional<V>(l.first_->value);
}

template <typename V>
std::optional<V> last(const t<V>& l) {
    return l.first_ == nullptr ? std::nullopt : std::optional<V>(l.first_->prev->value);
}

template <typename V>
std::optional<Elt::t<V>> next(const t<V>& l, const Elt::t<V>& e) {
    detail::check_belongs(l, e.raw());
    detail::node<V>* n = e.raw()->next;
    return n == l.first_ ? std::nullopt : std::optional<Elt::t<V>>(Elt::t<V>(n));
}

template <typename V>
std::optional<Elt::t<V>> prev(const t<V>& l, const Elt::t<V>& e) {
    detail::check_belongs(l, e.raw());
    return e.raw() == l.first_ ? std::nullopt : std::optional<Elt::t<V>>(Elt::t<V>(e.raw()->prev));
}

template <typename V>
Elt::t<V> insert_before(t<V>& l, const Elt::t<V>& e, V v) {
    if (l.first_ == nullptr) {
        throw Elt_does_not_belong_to_list();
    }
    if (e.raw() == l.first_) {
        l.first_ = detail::insert_before(e.raw(), std::move(v));
        return Elt::t<V>(l.first_);
    }
    detail::check_belongs(l, e.raw());
    return Elt::t<V>(detail::insert_before(e.raw(), std::move(v)));
}

template <typename V>
Elt::t<V> insert_after(t<V>& l, const Elt::t<V>& e, V v) {
    detail::check_belongs(l, e.raw());
    return Elt::t<V>(detail::insert_after(e.raw(), std::move(v)));
}

template <typename V>
Elt::t<V> insert_first(t<V>& l, V v) {
    if (l.first_ == nullptr) {
        l.first_ = new detail::node<V>(detail::Header::create(), std::move(v));
    } else {
        l.first_ = detail::insert_before(l.first_, std::move(v));
    }
    return Elt::t<V>(l.first_);
}

template <typename V>
Elt::t<V> insert_last(t<V>& l, V v) {
    if (l.first_ == nullptr) {
        return insert_first(l, std::move(v));
    }
    // The place before the first element of a ring is its end.
    return Elt::t<V>(detail::insert_before(l.first_, std::move(v)));
}

namespace detail {
// Unlinks the first element (there is one); frees it when nobody holds it. Raises
// Attempt_to_mutate_list_during_iteration before any change.
template <typename V>
void drop_first(t<V>& l) {
    node<V>* s = l.first_;
    if (s->next == s) {
        l.first_ = nullptr;
        s->in_list = false;
    } else {
        node<V>* next = s->next;
        unlink(s);
        l.first_ = next;
    }
    maybe_free(s);
}
}  // namespace detail

// The value is copied before anything changes: a copy that raises leaves the list whole.
template <typename V>
std::optional<V> remove_first(t<V>& l) {
    detail::node<V>* s = l.first_;
    if (s == nullptr) {
        return std::nullopt;
    }
    std::optional<V> v(s->value);
    detail::drop_first(l);
    return v;
}

template <typename V>
std::optional<V> remove_last(t<V>& l) {
    detail::node<V>* s = l.first_;
    if (s == nullptr) {
        return std::nullopt;
    }
    detail::node<V>* last = s->prev;
    std::optional<V> v(last->value);
    if (last == s) {
        l.first_ = nullptr;
        s->in_list = false;
    } else {
        detail::unlink_before(s);
    }
    detail::maybe_free(last);
    return v;
}

template <typename V>
void remove(t<V>& l, const Elt::t<V>& e) {
    if (l.first_ == nullptr) {
        throw Elt_does_not_belong_to_list();
    }
    if (e.raw() == l.first_) {
        detail::drop_first(l);
        return;
    }
    detail::check_belongs(l, e.raw());
    detail::unlink(e.raw());  // the caller's handle keeps it alive
}

template <typename V>
void clear(t<V>& l) {
    detail::node<V>* s = l.first_;
    if (s == nullptr) {
        return;
    }
    l.first_ = nullptr;
    if (detail::Header::iterations_in_progress(s->header) > 0) {
        // A traversal still walks the ring: disown it; the traversal breaks it up at its end.
        detail::node<V>* e = s;
        do {
            e->in_list = false;
            e = e->next;
        } while (e != s);
    } else {
        detail::sweep(s);
    }
}

template <typename V>
void transfer(t<V>& src, t<V>& dst) {
    if (&src == &dst) {
        throw Transfer_src_and_dst_are_same_list();
    }
    if (src.first_ == nullptr) {
        return;
    }
    if (dst.first_ == nullptr) {
        dst.first_ = std::exchange(src.first_, nullptr);
        return;
    }
    if (!detail::Header::merge(src.first_->header, dst.first_->header)) {
        throw Transfer_src_and_dst_are_same_list();
    }
    detail::split_or_splice_before(dst.first_, src.first_);
    src.first_ = nullptr;
}

template <typename V, typename F>
void filter_inplace(t<V>& l, F&& pred) {
    std::vector<Elt::t<V>> doomed;
    detail::walk_until(l, [&](const Elt::t<V>& e) {
        if (!pred(Elt::value(e))) {
            doomed.push_back(e);
        }
        return true;
    });
    for (const Elt::t<V>& h : doomed) {
        detail::node<V>* e = h.raw();
        const bool alone = e->next == e;
        if (!alone && detail::Header::iterations_in_progress(e->header) > 0) {
            throw Attempt_to_mutate_list_during_iteration();
        }
        if (e == l.first_) {
            l.first_ = alone ? nullptr : e->next;
        }
        if (alone) {
            e->in_list = false;
        } else {
            detail::unlink(e);
        }
    }
}

template <typename V, typename Conv>
parenlib::Sexp::t sexp_of_t(Conv&& sexp_of_value, const t<V>& l) {
    std::vector<parenlib::Sexp::t> items;
    for (const V& v : to_list(l)) {
        items.push_back(sexp_of_value(v));
    }
    return parenlib::Sexp::list(std::move(items));
}

template <typename Conv>
auto t_of_sexp(Conv&& value_of_sexp, const parenlib::Sexp::t& s)
    -> t<std::decay_t<std::invoke_result_t<Conv&, const parenlib::Sexp::t&>>> {
    using V = std::decay_t<std::invoke_result_t<Conv&, const parenlib::Sexp::t&>>;
    std::vector<V> values;
    try {
        values = parenlib::Conv::list_of_sexp(value_of_sexp, s);
    } catch (const parenlib::Conv_error::No_variant_match& e) {
        parenlib::Conv_error::no_matching_variant_found(e.text(), e.sexp());
    }
    return of_list(values);
}

}  // namespace plinth::Doubly_linked
