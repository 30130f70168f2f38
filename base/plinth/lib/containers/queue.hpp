#pragma once

// The mutable first-in, first-out queue: a circular singly linked list of cells reached
// through its last cell, with a stored count. Enqueue, dequeue, length and the transfer of a
// whole queue are constant time; every traversal and conversion goes front to back.
//
// A caller's function may change the queue it is traversing: which elements the traversal
// then sees is unspecified (it visits at most the elements present when it started), but it
// never reads freed memory, whatever the function does, also through other queues (a transfer,
// then a clear of the destination). While a traversal runs, the cells its thread frees, of any
// queue, wait for the outermost traversal of that thread to end, and the element it hands out
// keeps its value. Queues are movable, not copyable (`copy` makes one).

#include <cstdint>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth::Plinth_queue {

// `dequeue_exn` or `peek_exn` on an empty queue.
class Empty : public parenlib::Exception {};

// Registers the S-expression forms of this module's exceptions; called by `plinth::init`.
void register_exceptions();

enum class continue_or_stop { Continue, Stop };

template <typename V>
class t {
public:
    t() = default;
    t(t&& o) noexcept;
    t& operator=(t&& o) noexcept;
    t(const t&) = delete;
    t& operator=(const t&) = delete;
    ~t();

    // Internal representation: use the module's operations.
    struct cell {
        V content;
        cell* next;
    };
    int64_t length_ = 0;
    cell* tail_ = nullptr;
};

namespace detail {
// The traversals running on this thread.
constinit inline thread_local int64_t walks = 0;
// Calls free(cells) once the outermost traversal of this thread has ended.
void defer_free(void* cells, void (*free)(void*));
// Counts a traversal; the last one to end frees what was deferred meanwhile.
class walking {
public:
    walking() noexcept { ++walks; }
    ~walking();
    walking(const walking&) = delete;
    walking& operator=(const walking&) = delete;
};
}  // namespace detail

template <typename V>
t<V> create() {
    return t<V>();
}
template <typename V>
int64_t length(const t<V>& q) noexcept {
    return q.length_;
}
template <typename V>
bool is_empty(const t<V>& q) noexcept {
    return q.length_ == 0;
}
template <typename V>
void enqueue(t<V>& q, V v);
template <typename V>
std::optional<V> dequeue(t<V>& q);
// Raises `Empty` on an empty queue.
template <typename V>
V dequeue_exn(t<V>& q);
template <typename V>
std::optional<V> peek(const t<V>& q);
// Raises `Empty` on an empty queue.
template <typename V>
const V& peek_exn(const t<V>& q);
template <typename V>
void clear(t<V>& q);
template <typename V>
t<V> copy(const t<V>& q);
// Moves every element of `src` to the back of `dst`; `src` becomes empty.
template <typename V>
void transfer(t<V>& src, t<V>& dst) noexcept;
// Keeps, in order, the elements for which `f` holds.
template <typename V, typename F>
void filter_inplace(t<V>& q, F&& f);

// f(element) front to back until it returns `Stop`.
template <typename V, typename F>
void partial_iter(const t<V>& q, F&& f);
template <typename V, typename F>
void iter(const t<V>& q, F&& f) {
    partial_iter(q, [&f](const V& v) {
        f(v);
        return continue_or_stop::Continue;
    });
}
template <typename V, typename Acc, typename F>
Acc fold(const t<V>& q, Acc init, F&& f) {  // f(acc, element)
    iter(q, [&](const V& v) { init = f(std::move(init), v); });
    return init;
}
template <typename V, typename F>
std::optional<V> find(const t<V>& q, F&& f) {
    std::optional<V> found;
    partial_iter(q, [&](const V& v) {
        if (!f(v)) {
            return continue_or_stop::Continue;
        }
        found = v;
        return continue_or_stop::Stop;
    });
    return found;
}
template <typename V, typename F>
auto find_map(const t<V>& q, F&& f) -> std::decay_t<std::invoke_result_t<F&, const V&>> {
    std::decay_t<std::invoke_result_t<F&, const V&>> found;
    partial_iter(q, [&](const V& v) {
        found = f(v);
        return found ? continue_or_stop::Stop : continue_or_stop::Continue;
    });
    return found;
}
template <typename V, typename F>
bool exists(const t<V>& q, F&& f) {
    return find(q, f).has_value();
}
template <typename V, typename F>
bool for_all(const t<V>& q, F&& f) {
    return !find(q, [&f](const V& v) { return !f(v); }).has_value();
}
template <typename V, typename F>
int64_t count(const t<V>& q, F&& f) {
    return fold(q, int64_t{0}, [&f](int64_t n, const V& v) { return f(v) ? n + 1 : n; });
}
template <typename V, typename Eq = std::equal_to<>>
bool mem(const t<V>& q, const V& v, Eq&& equal = {}) {
    return exists(q, [&](const V& e) { return static_cast<bool>(equal(v, e)); });
}

template <typename V>
t<V> of_list(const std::vector<V>& l) {
    t<V> q;
    for (const V& v : l) {
        enqueue(q, v);
    }
    return q;
}
template <typename V>
t<V> of_array(const std::vector<V>& a) {
    return of_list(a);
}
template <typename V>
t<V> singleton(V v) {
    t<V> q;
    enqueue(q, std::move(v));
    return q;
}
template <typename V>
std::vector<V> to_list(const t<V>& q) {
    std::vector<V> out;
    out.reserve(static_cast<std::size_t>(q.length_));
    iter(q, [&out](const V& v) { out.push_back(v); });
    return out;
}
template <typename V>
std::vector<V> to_array(const t<V>& q) {
    return to_list(q);
}
template <typename V, typename F>
auto map(const t<V>& q, F&& f) -> t<std::decay_t<std::invoke_result_t<F&, const V&>>> {
    t<std::decay_t<std::invoke_result_t<F&, const V&>>> out;
    iter(q, [&](const V& v) { enqueue(out, f(v)); });
    return out;
}
template <typename V, typename F>
auto filter_map(const t<V>& q, F&& f)
    -> t<typename std::decay_t<std::invoke_result_t<F&, const V&>>::value_type> {
    t<typename std::decay_t<std::invoke_result_t<F&, const V&>>::value_type> out;
    iter(q, [&](const V& v) {
        if (auto r = f(v)) {
            enqueue(out, *std::move(r));
        }
    });
    return out;
}
// f(element) -> a list; the elements of all the lists, in order.
template <typename V, typename F>
auto concat_map(const t<V>& q, F&& f)
    -> t<typename std::decay_t<std::invoke_result_t<F&, const V&>>::value_type> {
    using W = typename std::decay_t<std::invoke_result_t<F&, const V&>>::value_type;
    t<W> out;
    iter(q, [&](const V& v) {
        // `auto&&`: a list of bool hands out proxies.
        for (auto&& x : f(v)) {
            enqueue<W>(out, std::move(x));
        }
    });
    return out;
}

// The list S-expression of the elements, front first.
template <typename V, typename Conv>
parenlib::Sexp::t sexp_of_t(Conv&& sexp_of_elt, const t<V>& q) {
    std::vector<parenlib::Sexp::t> items;
    items.reserve(static_cast<std::size_t>(q.length_));
    iter(q, [&](const V& v) { items.push_back(sexp_of_elt(v)); });
    return parenlib::Sexp::list(std::move(items));
}
// The queue of the converted items, the first in front; an atom fails with
// "list_of_sexp: list needed".
template <typename Conv>
auto t_of_sexp(Conv&& elt_of_sexp, const parenlib::Sexp::t& s)
    -> t<std::decay_t<std::invoke_result_t<Conv&, const parenlib::Sexp::t&>>>;

}  // namespace plinth::Plinth_queue

#include "base/plinth/lib/containers/detail/queue_impl.hpp"
