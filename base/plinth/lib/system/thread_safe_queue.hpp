#pragma once

// A first-in first-out queue that any thread may use without a mutex of its own: other
// threads hand work to the scheduler thread through it. A small lock inside makes each
// operation one step; values are moved out before the lock is released.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "base/sexp/core/sexp.hpp"

namespace plinth::Thread_safe_queue {

template <typename A>
class t {
public:
    void enqueue(A a) {
        std::lock_guard lock(m_);
        items_.push_back(std::move(a));
    }
    std::optional<A> dequeue() {
        std::lock_guard lock(m_);
        if (items_.empty()) {
            return std::nullopt;
        }
        std::optional<A> a(std::move(items_.front()));
        items_.pop_front();
        return a;
    }
    int64_t length() const {
        std::lock_guard lock(m_);
        return static_cast<int64_t>(items_.size());
    }
    std::vector<A> to_list() const {
        std::lock_guard lock(m_);
        return {items_.begin(), items_.end()};
    }

private:
    mutable std::mutex m_;
    std::deque<A> items_;
};

// A queue shared by reference.
template <typename A>
std::shared_ptr<t<A>> create() {
    return std::make_shared<t<A>>();
}

// Adds `a` at the back.
template <typename A>
void enqueue(t<A>& q, A a) {
    q.enqueue(std::move(a));
}
// The oldest element, removed, or none when the queue is empty.
template <typename A>
std::optional<A> dequeue(t<A>& q) {
    return q.dequeue();
}
template <typename A>
int64_t length(const t<A>& q) {
    return q.length();
}
// The elements from oldest to newest, left in place.
template <typename A>
std::vector<A> to_list(const t<A>& q) {
    return q.to_list();
}

// Takes elements one at a time and hands each to `f` until a removal finds the queue empty;
// elements added meanwhile are taken too.
template <typename A, typename F>
void dequeue_until_empty(t<A>& q, F&& f) {
    while (std::optional<A> a = q.dequeue()) {
        f(std::move(*a));
    }
}

template <typename A, typename F>
parenlib::Sexp::t sexp_of_t(F&& sexp_of_a, const t<A>& q) {
    std::vector<parenlib::Sexp::t> items;
    for (const A& a : q.to_list()) {
        items.push_back(sexp_of_a(a));
    }
    return parenlib::Sexp::list(std::move(items));
}

// A new queue seen only through its dequeue and its enqueue.
template <typename A>
std::pair<std::function<std::optional<A>()>, std::function<void(A)>> create_() {
    auto q = create<A>();
    return {[q] { return q->dequeue(); }, [q](A a) { q->enqueue(std::move(a)); }};
}

}  // namespace plinth::Thread_safe_queue
