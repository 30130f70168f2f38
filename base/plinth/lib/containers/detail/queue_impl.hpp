#pragma once

// Template bodies of `Plinth_queue`; included by queue.hpp only.

#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth::Plinth_queue {

namespace detail {
// Frees a chain of cells that is not a cycle any more.
template <typename V>
void free_cycle(typename t<V>::cell* tail) noexcept {
    if (tail == nullptr) {
        return;
    }
    typename t<V>::cell* c = tail->next;
    tail->next = nullptr;
    while (c != nullptr) {
        typename t<V>::cell* next = c->next;
        delete c;
        c = next;
    }
}
}  // namespace detail

template <typename V>
t<V>::t(t&& o) noexcept
    : length_(std::exchange(o.length_, 0)), tail_(std::exchange(o.tail_, nullptr)) {}

template <typename V>
t<V>& t<V>::operator=(t&& o) noexcept {
    if (this != &o) {
        clear(*this);
        length_ = std::exchange(o.length_, 0);
        tail_ = std::exchange(o.tail_, nullptr);
    }
    return *this;
}

template <typename V>
t<V>::~t() {
    detail::free_cycle<V>(tail_);
    reclaim();
}

template <typename V>
void t<V>::drop(cell* c) const {
    if (walks_ > 0) {
        parked_.push_back(c);
    } else {
        delete c;
    }
}

template <typename V>
void t<V>::reclaim() const noexcept {
    for (cell* c : parked_) {
        delete c;
    }
    parked_.clear();
}

template <typename V>
void enqueue(t<V>& q, V v) {
    auto* c = new typename t<V>::cell{std::move(v), nullptr};
    ++q.length_;
    if (q.tail_ == nullptr) {
        c->next = c;
    } else {
        c->next = q.tail_->next;
        q.tail_->next = c;
    }
    q.tail_ = c;
}

template <typename V>
V dequeue_exn(t<V>& q) {
    if (q.length_ == 0) {
        throw Empty();
    }
    --q.length_;
    typename t<V>::cell* head = q.tail_->next;
    if (head == q.tail_) {
        q.tail_ = nullptr;
    } else {
        q.tail_->next = head->next;
    }
    V v = q.walks_ > 0 ? V(head->content) : std::move(head->content);
    q.drop(head);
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
    typename t<V>::cell* tail = std::exchange(q.tail_, nullptr);
    q.length_ = 0;
    if (tail == nullptr) {
        return;
    }
    if (q.walks_ == 0) {
        detail::free_cycle<V>(tail);
        return;
    }
    typename t<V>::cell* c = tail;
    do {
        q.parked_.push_back(c);
        c = c->next;
    } while (c != tail);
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
    t<V> all;
    transfer(q, all);
    while (!is_empty(all)) {
        V v = dequeue_exn(all);
        if (f(v)) {
            enqueue(q, std::move(v));
        }
    }
}

template <typename V, typename F>
void partial_iter(const t<V>& q, F&& f) {
    if (q.length_ == 0) {
        return;
    }
    struct walking {
        const t<V>& q;
        explicit walking(const t<V>& q_) : q(q_) { ++q.walks_; }
        ~walking() {
            if (--q.walks_ == 0) {
                q.reclaim();
            }
        }
    } guard(q);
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
