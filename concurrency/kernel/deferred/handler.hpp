#pragma once

// Callbacks as values: a function with the execution context current when it was made. It
// can be transformed, installed on a deferred with the option of removing it, or run on a
// value as a job; it always runs in its own context.

#include <utility>

#include "concurrency/kernel/core/deferred.hpp"
#include "concurrency/kernel/core/raw_scheduler.hpp"

namespace nimbic::Handler {

template <typename T>
using t = Raw_handler::t<T>;

template <typename T, typename F>
t<T> create(F f) {
    return t<T>{Raw_scheduler::current_execution_context(Raw_scheduler::t_()),
                Raw_handler::make_fn<T>(std::move(f))};
}
using Raw_handler::filter;
using Raw_handler::prepend;

// Each installation is independent; the removal function removes only its own.
template <typename T>
Unregister::t install(const t<T>& h, const Deferred::t<T>& d) {
    return Deferred::install_removable_handler(d, h);
}
template <typename T>
void schedule(const t<T>& h, std::type_identity_t<T> v) {
    Raw_scheduler::add_job(Raw_scheduler::t_(), Raw_handler::create_job(h, std::move(v)));
}

}  // namespace nimbic::Handler
