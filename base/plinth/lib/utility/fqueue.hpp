#pragma once

// Immutable first-in first-out queues. Every operation returns a new queue and leaves its
// argument valid; versions share their cells. The contents from top to bottom are `outlist`
// followed by `inlist` reversed; enqueue, top, bot and length are O(1), dequeue is O(1)
// amortised (the back part is reversed once per element).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/plinth/lib/prelude/common.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth::Fqueue {

// An element was asked of an empty queue; renders as the atom fqueue.ml.Empty.
class Empty : public parenlib::Exception {};

namespace detail {
// A shared immutable singly linked list; releasing it walks the cells, never recursing.
template <typename T>
class plist {
    struct cell {
        T head;
        mutable std::shared_ptr<const cell> tail;
        ~cell() {
            std::shared_ptr<const cell> next = std::move(tail);
            while (next && next.use_count() == 1) {
                next = std::move(next->tail);
            }
        }
    };
    std::shared_ptr<const cell> cells_;
    explicit plist(std::shared_ptr<const cell> c) : cells_(std::move(c)) {}

public:
    plist() = default;
    bool is_empty() const { return !cells_; }
    const T& head() const { return cells_->head; }
    plist tail() const { return plist(cells_->tail); }
    plist cons(T x) const { return plist(std::make_shared<cell>(std::move(x), cells_)); }
    bool has_one() const { return cells_ && !cells_->tail; }
    std::vector<T> to_vector() const {
        std::vector<T> out;
        for (const cell* c = cells_.get(); c; c = c->tail.get()) {
            out.push_back(c->head);
        }
        return out;
    }
    plist reversed() const {
        plist out;
        for (const cell* c = cells_.get(); c; c = c->tail.get()) {
            out = out.cons(c->head);
        }
        return out;
    }
    static plist of_vector(const std::vector<T>& xs) {
        plist out;
        for (auto it = xs.rbegin(); it != xs.rend(); ++it) {
            out = out.cons(*it);
        }
        return out;
    }
};
}  // namespace detail

template <typename T>
struct t {
    detail::plist<T> inlist;   // newest first: its head is the bottom element
    detail::plist<T> outlist;  // oldest first: its head is the top element
    int64_t length = 0;
};

// Assertion failure at the first broken invariant: the length, a non-empty outlist when the
// queue has an element, a non-empty inlist when it has two.
template <typename T>
void test_invariants(const t<T>& q);
template <typename T>
t<T> empty() {
    return {};
}
template <typename T>
t<T> enqueue(const t<T>& q, std::type_identity_t<T> x);
template <typename T>
t<T> enqueue_top(const t<T>& q, std::type_identity_t<T> x);
// `Empty` on an empty queue; `Common::Bug` for a queue that breaks the invariants.
template <typename T>
T bot_exn(const t<T>& q);
template <typename T>
std::optional<T> bot(const t<T>& q);
template <typename T>
T top_exn(const t<T>& q);
template <typename T>
std::optional<T> top(const t<T>& q);
// The top element and the queue without it; `Empty` or `Common::Bug` as for `bot_exn`.
template <typename T>
std::pair<T, t<T>> dequeue_exn(const t<T>& q);
template <typename T>
std::optional<std::pair<T, t<T>>> dequeue(const t<T>& q);
template <typename T>
t<T> discard_exn(const t<T>& q);
// The elements from top to bottom.
template <typename T>
std::vector<T> to_list(const t<T>& q);
template <typename T>
int64_t length(const t<T>& q) {
    return q.length;
}
template <typename T>
bool is_empty(const t<T>& q) {
    return q.length == 0;
}
// Lexicographic over `to_list`; a proper prefix sorts first.
template <typename T, typename Cmp>
int compare(Cmp cmp, const t<T>& a, const t<T>& b);
// The elements' list, top to bottom.
template <typename T, typename F>
parenlib::Sexp::t sexp_of_t(F sexp_of_elt, const t<T>& q);
// Reads the record form ((inlist (...)) (outlist (...)) (length n)) without checking the
// invariants; errors name "fqueue.ml.t".
template <typename T, typename F>
t<T> t_of_sexp(F elt_of_sexp, const parenlib::Sexp::t& s);

void register_exceptions();

// ---- implementation ----

namespace detail {
inline constexpr std::string_view location = "fqueue.ml.t";
[[noreturn]] void bug(const char* text);
[[noreturn]] void invariant_failed(int line);
struct record_form {
    std::vector<parenlib::Sexp::t> inlist, outlist;
    int64_t length;
};
record_form read_record_form(const parenlib::Sexp::t& s);
}  // namespace detail

template <typename T>
void test_invariants(const t<T>& q) {
    auto size = [](const detail::plist<T>& l) {
        return static_cast<int64_t>(l.to_vector().size());
    };
    if (q.length != size(q.inlist) + size(q.outlist)) {
        detail::invariant_failed(__LINE__);
    }
    if (q.length >= 1 && q.outlist.is_empty()) {
        detail::invariant_failed(__LINE__);
    }
    if (q.length >= 2 && q.inlist.is_empty()) {
        detail::invariant_failed(__LINE__);
    }
}

template <typename T>
t<T> enqueue(const t<T>& q, std::type_identity_t<T> x) {
    if (q.length == 0) {
        return {{}, detail::plist<T>().cons(std::move(x)), 1};
    }
    return {q.inlist.cons(std::move(x)), q.outlist, q.length + 1};
}

template <typename T>
t<T> enqueue_top(const t<T>& q, std::type_identity_t<T> x) {
    if (q.inlist.is_empty()) {
        return {q.outlist.reversed(), detail::plist<T>().cons(std::move(x)), q.length + 1};
    }
    return {q.inlist, q.outlist.cons(std::move(x)), q.length + 1};
}

template <typename T>
T bot_exn(const t<T>& q) {
    if (!q.inlist.is_empty()) {
        return q.inlist.head();
    }
    if (q.outlist.is_empty()) {
        throw Empty();
    }
    if (q.outlist.has_one()) {
        return q.outlist.head();
    }
    detail::bug("Fqueue.bot_exn: empty inlist and outlist with len > 1");
}

template <typename T>
std::optional<T> bot(const t<T>& q) {
    try {
        return bot_exn(q);
    } catch (const Empty&) {
        return std::nullopt;
    }
}

template <typename T>
T top_exn(const t<T>& q) {
    if (q.outlist.is_empty()) {
        throw Empty();
    }
    return q.outlist.head();
}

template <typename T>
std::optional<T> top(const t<T>& q) {
    if (q.outlist.is_empty()) {
        return std::nullopt;
    }
    return q.outlist.head();
}

template <typename T>
std::pair<T, t<T>> dequeue_exn(const t<T>& q) {
    if (q.outlist.is_empty()) {
        if (q.inlist.is_empty()) {
            throw Empty();
        }
        detail::bug("Fqueue.dequeue_exn: outlist empty, inlist not");
    }
    const T& x = q.outlist.head();
    if (!q.outlist.has_one()) {
        return {x, {q.inlist, q.outlist.tail(), q.length - 1}};
    }
    if (q.inlist.is_empty()) {
        return {x, {{}, {}, q.length - 1}};
    }
    if (q.inlist.has_one()) {
        return {x, {{}, q.inlist, q.length - 1}};
    }
    // The newest element stays behind, so the bottom is still the head of the inlist.
    return {x,
            {detail::plist<T>().cons(q.inlist.head()), q.inlist.tail().reversed(), q.length - 1}};
}

template <typename T>
std::optional<std::pair<T, t<T>>> dequeue(const t<T>& q) {
    try {
        return dequeue_exn(q);
    } catch (const Empty&) {
        return std::nullopt;
    }
}

template <typename T>
t<T> discard_exn(const t<T>& q) {
    return dequeue_exn(q).second;
}

template <typename T>
std::vector<T> to_list(const t<T>& q) {
    std::vector<T> out = q.outlist.to_vector();
    std::vector<T> back = q.inlist.to_vector();
    out.insert(out.end(), back.rbegin(), back.rend());
    return out;
}

template <typename T, typename Cmp>
int compare(Cmp cmp, const t<T>& a, const t<T>& b) {
    std::vector<T> xs = to_list(a);
    std::vector<T> ys = to_list(b);
    for (size_t i = 0; i < xs.size() && i < ys.size(); ++i) {
        if (int c = cmp(xs[i], ys[i]); c != 0) {
            return c;
        }
    }
    return (xs.size() > ys.size()) - (xs.size() < ys.size());
}

template <typename T, typename F>
parenlib::Sexp::t sexp_of_t(F sexp_of_elt, const t<T>& q) {
    std::vector<parenlib::Sexp::t> items;
    for (const T& x : to_list(q)) {
        items.push_back(sexp_of_elt(x));
    }
    return parenlib::Sexp::list(std::move(items));
}

template <typename T, typename F>
t<T> t_of_sexp(F elt_of_sexp, const parenlib::Sexp::t& s) {
    detail::record_form r = detail::read_record_form(s);
    auto read = [&](const std::vector<parenlib::Sexp::t>& xs) {
        std::vector<T> out;
        for (const parenlib::Sexp::t& x : xs) {
            out.push_back(elt_of_sexp(x));
        }
        return detail::plist<T>::of_vector(out);
    };
    detail::plist<T> in = read(r.inlist);
    return {std::move(in), read(r.outlist), r.length};
}

}  // namespace plinth::Fqueue
