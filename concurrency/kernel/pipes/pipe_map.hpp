#pragma once

// New pipes out of existing ones: the pipe of a function's results on another pipe's values,
// the pipe of a list's values, and pipes that merge several pipes. Each returns the reader of
// a fresh pipe at once and feeds it in the background with transfers, as jobs of the caller's
// execution context; the fresh pipe is closed once its transfers have ended.

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "concurrency/kernel/pipes/pipe_transfer.hpp"

namespace nimbic::Pipe {

namespace detail {
template <typename U, typename T, typename F>
Reader::t<U> map_gen(const Reader::t<T>& in, F f) {
    auto [r, w] = create<U>();
    Deferred::upon(transfer_gen(in, w, std::move(f)), [w](const unit&) { close(w); });
    return r;
}
// Every input transferred unchanged into one new pipe, closed when all transfers are done.
template <typename T>
Reader::t<T> transfer_all(const std::vector<Reader::t<T>>& ins, Deferred::how h) {
    auto [r, w] = create<T>();
    Deferred::upon(Deferred::List::iter(
                       ins, [w](const Reader::t<T>& in) { return transfer_id(in, w); }, h),
                   [w](const unit&) { close(w); });
    return r;
}
}  // namespace detail

template <typename T, typename F>
auto map(const Reader::t<T>& in, F f) -> Reader::t<Deferred::mapped_t<F, T>> {
    using U = Deferred::mapped_t<F, T>;
    return detail::map_gen<U>(
        in, [f = std::move(f)](Batch::t<T> b, auto k) mutable { k(Batch::map(b, f)); });
}
// The values whose result is not None.
template <typename T, typename F>
auto filter_map(const Reader::t<T>& in, F f)
    -> Reader::t<typename Deferred::mapped_t<F, T>::value_type> {
    using U = typename Deferred::mapped_t<F, T>::value_type;
    return detail::map_gen<U>(
        in, [f = std::move(f)](Batch::t<T> b, auto k) mutable { k(Batch::filter_map(b, f)); });
}
template <typename T, typename F>
Reader::t<T> filter(const Reader::t<T>& in, F f) {
    return filter_map(in, [f = std::move(f)](const T& x) mutable {
        return f(x) ? std::optional<T>(x) : std::nullopt;
    });
}
// `map'`: `f(batch)` gives the output batch, later.
template <typename T, typename F>
auto map_(const Reader::t<T>& in, F f)
    -> Reader::t<Batch::value_type<Deferred::bound_t<F, Batch::t<T>>>> {
    using U = Batch::value_type<Deferred::bound_t<F, Batch::t<T>>>;
    return detail::map_gen<U>(in, [f = std::move(f)](Batch::t<T> b, auto k) mutable {
        Deferred::upon(f(std::move(b)), std::move(k));
    });
}
// `filter_map'`: `f(value)` gives an option later; one value at a time, in order.
template <typename T, typename F>
auto filter_map_(const Reader::t<T>& in, F f)
    -> Reader::t<typename Deferred::bound_t<F, T>::value_type> {
    using U = typename Deferred::bound_t<F, T>::value_type;
    // Shared by every batch: one function, its state kept from call to call.
    return map_(in, [f = std::make_shared<F>(std::move(f))](const Batch::t<T>& b) {
        return Deferred::List::fold(
            Batch::to_list(b), Batch::create<U>(), [f](const Batch::t<U>& acc, const T& x) {
                return Deferred::map((*f)(x), [acc](const std::optional<U>& y) {
                    if (y) {
                        Batch::enqueue(acc, *y);
                    }
                    return acc;
                });
            });
    });
}

// Already holding the values, and already closed.
template <typename T>
Reader::t<T> of_list(const std::vector<T>& xs) {
    auto [r, w] = create<T>();
    write_without_pushback_(w, Batch::of_list(xs));
    close(w);
    return r;
}
// The values of every input as they come, each input's in order.
template <typename T>
Reader::t<T> interleave(const std::vector<Reader::t<T>>& ins) {
    if (check_invariants) {
        for (const Reader::t<T>& in : ins) {
            invariant(in);
        }
    }
    return detail::transfer_all(ins, Deferred::how::Parallel);
}
// All values of the first input, then of the second, and so on.
template <typename T>
Reader::t<T> concat(const std::vector<Reader::t<T>>& ins) {
    return detail::transfer_all(ins, Deferred::how::Sequential);
}

}  // namespace nimbic::Pipe
