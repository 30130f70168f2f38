#pragma once

// A batch: a first-in first-out queue of values that pipes hand out and take in whole. Its
// copies share one ring of values (a batch is passed through deferreds and callbacks, and
// whoever receives it owns it), so moving a batch never copies its values.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/plinth/lib/utility/dequeue.hpp"
#include "base/sexp/core/sexp.hpp"
#include "concurrency/kernel/objects/kernel_object.hpp"

namespace nimbic::Batch {

// Values need a default value: the ring's vacated slots hold it.
template <typename T>
struct record final : Kernel_object::t {
    explicit record(int64_t capacity) {
        size_t slots = std::bit_ceil(static_cast<size_t>(std::max<int64_t>(capacity, 8)));
        if (slots > 8) {
            values.data.resize(slots, values.dummy);
        }
    }
    plinth::Dequeue::t<T> values = plinth::Dequeue::create<T>(T{});
};
template <typename T>
using t = Kernel_object::ref<record<T>>;

template <typename B>
struct of_batch;
template <typename T>
struct of_batch<t<T>> {
    using type = T;
};
// The value type of a batch type.
template <typename B>
using value_type = typename of_batch<B>::type;

// An empty batch with room for `capacity` values.
template <typename T>
t<T> create(int64_t capacity = 0) {
    return Kernel_object::make<record<T>>(capacity);
}
template <typename T>
int64_t length(const t<T>& b) noexcept {
    return plinth::Dequeue::length(b->values);
}
template <typename T>
bool is_empty(const t<T>& b) noexcept {
    return plinth::Dequeue::is_empty(b->values);
}
template <typename T, typename V>
void enqueue(const t<T>& b, V&& v) {
    plinth::Dequeue::push_back(b->values, std::forward<V>(v));
}
template <typename T>
t<T> of_list(const std::vector<T>& xs) {
    t<T> b = create<T>();
    for (const T& x : xs) {
        enqueue(b, x);
    }
    return b;
}
template <typename T>
std::vector<T> to_list(const t<T>& b) {
    std::vector<T> out;
    out.reserve(static_cast<size_t>(length(b)));
    plinth::Dequeue::iter([&out](const T& v) { out.push_back(v); }, b->values);
    return out;
}
template <typename T, typename F>
void iter(const t<T>& b, F&& f) {
    plinth::Dequeue::iter(std::forward<F>(f), b->values);
}
// `f(acc, value)` front to back.
template <typename T, typename A, typename F>
A fold(const t<T>& b, A init, F&& f) {
    return plinth::Dequeue::fold(std::forward<F>(f), std::move(init), b->values);
}
template <typename T, typename F>
auto map(const t<T>& b, F&& f) -> t<std::decay_t<std::invoke_result_t<F&, const T&>>> {
    t<std::decay_t<std::invoke_result_t<F&, const T&>>> out =
        create<std::decay_t<std::invoke_result_t<F&, const T&>>>();
    iter(b, [&](const T& v) { enqueue(out, f(v)); });
    return out;
}
// The values whose result is not None, in order.
template <typename T, typename F>
auto filter_map(const t<T>& b, F&& f)
    -> t<typename std::decay_t<std::invoke_result_t<F&, const T&>>::value_type> {
    using U = typename std::decay_t<std::invoke_result_t<F&, const T&>>::value_type;
    t<U> out = create<U>();
    iter(b, [&](const T& v) {
        std::optional<U> y = f(v);
        if (y) {
            enqueue(out, std::move(*y));
        }
    });
    return out;
}
// Moves every value of `src` to the back of `dst`, in order; `src` is empty afterwards. Into
// an empty ring the whole ring is swapped in.
template <typename T>
void transfer(plinth::Dequeue::t<T>& src, plinth::Dequeue::t<T>& dst) {
    if (plinth::Dequeue::is_empty(dst)) {
        std::swap(src, dst);
        return;
    }
    while (!plinth::Dequeue::is_empty(src)) {
        plinth::Dequeue::push_back(dst, plinth::Dequeue::take_front_exn(src));
    }
}
template <typename T>
void transfer(const t<T>& src, const t<T>& dst) {
    transfer(src->values, dst->values);
}
// The list of the values, oldest first.
template <typename T, typename F>
parenlib::Sexp::t sexp_of_values(F&& sexp_of_value, const plinth::Dequeue::t<T>& q) {
    std::vector<parenlib::Sexp::t> items;
    items.reserve(static_cast<size_t>(plinth::Dequeue::length(q)));
    plinth::Dequeue::iter([&](const T& v) { items.push_back(sexp_of_value(v)); }, q);
    return parenlib::Sexp::list(std::move(items));
}
template <typename T, typename F>
parenlib::Sexp::t sexp_of_t(F&& sexp_of_value, const t<T>& b) {
    return sexp_of_values(std::forward<F>(sexp_of_value), b->values);
}

}  // namespace nimbic::Batch
