#pragma once

// A throttle that runs its jobs strictly one after another, handing each the same state, so
// jobs that share a resource through that state never overlap.

#include <cstdint>
#include <utility>

#include "concurrency/kernel/pipes/throttle.hpp"

namespace nimbic::Throttle::One_at_a_time {

template <typename S>
struct record final : Kernel_object::t {
    record(S state, Throttle::t throttle)
        : state(std::move(state)), throttle(std::move(throttle)) {}
    S state;
    Throttle::t throttle;
};
template <typename S>
using t = Kernel_object::ref<record<S>>;

struct create_options {
    bool continue_on_error = false;
};
template <typename S>
t<S> create(S state, const create_options& o = {}) {
    return Kernel_object::make<record<S>>(
        std::move(state),
        Throttle::create({.continue_on_error = o.continue_on_error, .max_concurrent_jobs = 1}));
}
// `f(state)` once every job queued before has finished.
template <typename S, typename F>
auto enqueue(const t<S>& th, F f) {
    return Throttle::enqueue(th->throttle,
                             [th, f = std::move(f)]() mutable { return f(th->state); });
}
template <typename S>
int64_t num_jobs_waiting_to_start(const t<S>& th) {
    return Throttle::num_jobs_waiting_to_start(th->throttle);
}

}  // namespace nimbic::Throttle::One_at_a_time
