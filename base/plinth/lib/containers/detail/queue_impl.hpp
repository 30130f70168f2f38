#pragma once

// Template bodies of `Plinth_queue`; included by queue.hpp only.

#include <exception>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth::Plinth_queue {

namespace detail {
// Frees the list of cells from `first`, ended by a null `next`.
template <typename V>
void free_chain(void* first) noexcept {
    auto* c = static_cast<typename t<V>::cell*>(first);
    while (c != nullptr) {
        typename t<V>::cell* next = c->next;
        delete c;
        c = next;
    }
}

// Frees the cycle ending at `tail`, at once or, while a traversal runs on this thread, when
// the last one ends: the traversal may stand on it.
template <typename V>
void free_cycle(typename t<V>::cell* tail) noexcept {
    if (tail == nullptr) {
        return;
    }
    typename t<V>::cell* first = tail->next;
    if (walks > 0) {
        // Left a cycle for the traversal to go round. Deferring allocates; should that fail,
        // the cells are left unfreed rather than freed under the traversal.
        try {
            defer_free(tail, [](void* last) {
                auto* c = static_cast<typename t<V>::cell*>(last);
                free_chain<V>(std::exchange(c->next, nullptr));
            });
        } catch (const std::bad_alloc&) {
        }
        return;
    }
    tail->next = nullptr;
    free_chain<V>(first);
}

// Links cell `c` at the back of `q`.
template <typename V>
void link_back(t<V>& q, typename t<V>::cell* c) noexcept {
    if (q.tail_ == nullptr) {
        c->next = c;
    } else {
        c->next = q.tail_->next;
        q.tail_->next = c;
    }
    q.tail_ = c;
    ++q.length_;
}

// Moves the front cell of `src` (not empty) to the back of `dst`.
template <typename V>
void move_front(t<V>& src, t<V>& dst) noexcept {
    typename t<V>::cell* c = src.tail_->next;
    if (c == src.tail_) {
        src.tail_ = nullptr;
    } else {
        src.tail_->next = c->next;
    }
    --src.length_;
    link_back(dst, c);
}
}  // namespace detail

template <typename V>
t<V>::t(t&& o) noexcept
    : length_(std::exchange(o.length_, 0)), tail_(std::exchange(o.tail_, nullptr)) {}

template <typename V>
t<V>& t<V>::operator=(t&& o) noexcept {
    if (this != &o) {
        detail::free_cycle<V>(std::exchange(tail_, nullptr));
        length_ = std::exchange(o.length_, 0);
        tail_ = std::exchange(o.tail_, nullptr);
    }
    return *this;
}

template <typename V>
t<V>::~t() {
    detail::free_cycle<V>(tail_);
}

template <typename V>
void enqueue(t<V>& q, V v) {
    detail::link_back(q, new typename t<V>::cell{std::move(v), nullptr});
}

template <typename V>
V dequeue_exn(t<V>& q) {
    if (q.length_ == 0) {
        throw Empty();
    }
    typename t<V>::cell* head = q.tail_->next;
    auto unlink = [&q, head] {
        --q.length_;
        if (head == q.tail_) {
            q.tail_ = nullptr;
        } else {
            q.tail_->next = head->next;
        }
    };
    if (detail::walks > 0) {
        // A traversal may be handing this element out: it keeps its content, and its cell
        // outlives the traversal.
        V v(head->content);
        detail::defer_free(head, [](void* c) { delete static_cast<typename t<V>::cell*>(c); });
        unlink();
        return v;
    }
    V v = std::move(head->content);  // a move that raises leaves the element queued
    unlink();
    delete head;
    return v;
}

template <typename V>
std::optional<V> dequeue(t<V>& q) {
    if (q.length_ == 0) {
        return std::nullopt;
    }
    return dequeue_exn(q);
}

template <typename V>
const V& peek_exn(const t<V>& q) {
    if (q.length_ == 0) {
        throw Empty();
    }
    return q.tail_->next->content;
}

template <typename V>
std::optional<V> peek(const t<V>& q) {
    if (q.length_ == 0) {
        return std::nullopt;
    }
    return q.tail_->next->content;
}

template <typename V>
void clear(t<V>& q) {
    q.length_ = 0;
    detail::free_cycle<V>(std::exchange(q.tail_, nullptr));
}

template <typename V>
t<V> copy(const t<V>& q) {
    t<V> out;
    iter(q, [&out](const V& v) { enqueue(out, v); });
    return out;
}

template <typename V>
void transfer(t<V>& src, t<V>& dst) noexcept {
    if (src.length_ == 0 || &src == &dst) {
        return;
    }
    typename t<V>::cell* last = std::exchange(src.tail_, nullptr);
    const int64_t n = std::exchange(src.length_, 0);
    if (dst.tail_ != nullptr) {
        typename t<V>::cell* first = last->next;
        last->next = dst.tail_->next;
        dst.tail_->next = first;
    }
    dst.length_ += n;
    dst.tail_ = last;
}

template <typename V, typename F>
void filter_inplace(t<V>& q, F&& f) {
    // Each element is judged in its cell and then relinked, so that a raise of `f` leaves in
    // `q`, in order, the elements kept so far and every one not yet judged.
    t<V> all;
    transfer(q, all);
    try {
        while (all.length_ > 0) {
            if (f(static_cast<const V&>(all.tail_->next->content))) {
                detail::move_front(all, q);
            } else {
                (void)dequeue_exn(all);
            }
        }
    } catch (...) {
        transfer(all, q);
        throw;
    }
}

template <typename V, typename F>
void partial_iter(const t<V>& q, F&& f) {
    if (q.length_ == 0) {
        return;
    }
    const detail::walking guard;
    typename t<V>::cell* const last = q.tail_;
    typename t<V>::cell* c = last->next;
    for (int64_t left = q.length_; left > 0; --left) {
        if (f(static_cast<const V&>(c->content)) == continue_or_stop::Stop || c == last) {
            return;
        }
        c = c->next;
    }
}

template <typename Conv>
auto t_of_sexp(Conv&& elt_of_sexp, const parenlib::Sexp::t& s)
    -> t<std::decay_t<std::invoke_result_t<Conv&, const parenlib::Sexp::t&>>> {
    using V = std::decay_t<std::invoke_result_t<Conv&, const parenlib::Sexp::t&>>;
    t<V> q;
    // `auto&&`: a list of bool hands out proxies.
    for (auto&& v : parenlib::Conv::list_of_sexp(elt_of_sexp, s)) {
        enqueue<V>(q, std::move(v));
    }
    return q;
}

}  // namespace plinth::Plinth_queue
