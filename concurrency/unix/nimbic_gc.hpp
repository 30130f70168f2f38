#pragma once

// Finalisers for programs under the scheduler: the work of a finaliser runs as a scheduler job,
// never where the last handle happened to go.

#include <memory>

#include "concurrency/unix/unix_scheduler.hpp"

namespace nimbic::Nimbic_gc {

// `Unix_scheduler::add_finalizer` on the process's scheduler; the caller holds its lock.
template <typename T, typename F>
std::shared_ptr<T> add_finalizer(std::unique_ptr<T> block, F f) {
    return Unix_scheduler::add_finalizer(Unix_scheduler::the_one_and_only(true), std::move(block),
                                         std::move(f));
}
template <typename T, typename F>
std::shared_ptr<T> add_finalizer_exn(std::unique_ptr<T> value, F f) {
    return Unix_scheduler::add_finalizer_exn(Unix_scheduler::the_one_and_only(true),
                                             std::move(value), std::move(f));
}

}  // namespace nimbic::Nimbic_gc
