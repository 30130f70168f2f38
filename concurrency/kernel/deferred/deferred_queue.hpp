#pragma once

// Deferred work over the kernel's queues (batches: their copies share the values, so they
// pass through deferreds). Each operation copies the queue into an array when called (later
// changes to the queue do not reach it), runs the array operation, and returns new queues,
// front first.

#include <cstdint>
#include <utility>
#include <vector>

#include "concurrency/kernel/core/deferred.hpp"
#include "concurrency/kernel/pipes/batch.hpp"

namespace nimbic::Deferred::Queue {

namespace detail {
template <typename T>
t<Batch::t<T>> of_array(const t<std::vector<T>>& d) {
    return Deferred::map(d, [](const std::vector<T>& a) { return Batch::of_list(a); });
}
}  // namespace detail

template <typename T, typename A, typename F>
t<A> fold(const Batch::t<T>& q, A init, F f) {
    return Array::fold(Batch::to_list(q), std::move(init), std::move(f));
}
template <typename T, typename F>
t<unit> iter(const Batch::t<T>& q, F f, how h = how::Sequential) {
    return Array::iter(Batch::to_list(q), std::move(f), h);
}
template <typename T, typename F>
auto map(const Batch::t<T>& q, F f, how h = how::Sequential) {
    return detail::of_array(Array::map(Batch::to_list(q), std::move(f), h));
}
// Fails inside the call as array creation does when n < 0.
template <typename F>
auto init(int64_t n, F f, how h = how::Sequential) {
    return detail::of_array(Array::init(n, std::move(f), h));
}
template <typename T, typename F>
t<Batch::t<T>> filter(const Batch::t<T>& q, F f, how h = how::Sequential) {
    return detail::of_array(Array::filter(Batch::to_list(q), std::move(f), h));
}
template <typename T, typename F>
auto filter_map(const Batch::t<T>& q, F f, how h = how::Sequential) {
    return detail::of_array(Array::filter_map(Batch::to_list(q), std::move(f), h));
}
template <typename T>
t<Batch::t<T>> all(const Batch::t<t<T>>& ds) {
    return detail::of_array(Array::all(Batch::to_list(ds)));
}
inline t<unit> all_unit(const Batch::t<t<unit>>& ds) {
    return Array::all_unit(Batch::to_list(ds));
}

}  // namespace nimbic::Deferred::Queue
