#pragma once

// The base library's memory unit for programs under the scheduler: the same statistics and
// settings, with finalisers whose work runs as a scheduler job, never where the last owner
// happened to go.

#include <memory>

#include "base/plinth/lib/system/heap_block.hpp"
#include "base/plinth/lib/system/plinth_gc.hpp"
#include "concurrency/unix/scheduler/unix_scheduler.hpp"

namespace nimbic::Nimbic_gc {

namespace Stat = plinth::Plinth_gc::Stat;
namespace Control = plinth::Plinth_gc::Control;
using plinth::Plinth_gc::allocated_bytes;
using plinth::Plinth_gc::get;
using plinth::Plinth_gc::print_stat;
using plinth::Plinth_gc::quick_stat;
using plinth::Plinth_gc::set;
using plinth::Plinth_gc::stat;
using plinth::Plinth_gc::tune;

// `Unix_scheduler::add_finalizer` on the process's scheduler; the caller holds its lock.
template <typename T, typename F>
void add_finalizer(const plinth::Heap_block::t<T>& block, F f) {
    Unix_scheduler::add_finalizer(Unix_scheduler::the_one_and_only(true), block, std::move(f));
}
template <typename T, typename F>
plinth::Heap_block::t<T> add_finalizer_exn(std::unique_ptr<T> value, F f) {
    return Unix_scheduler::add_finalizer_exn(Unix_scheduler::the_one_and_only(true),
                                             std::move(value), std::move(f));
}

// A finaliser registered with the collector directly would run where the last owner happened
// to go, outside the scheduler: that registration is not offered here. The name is kept as a
// placeholder that registers nothing and hands back its argument; use `add_finalizer`.
template <typename A>
A finalise(A x) {
    return x;
}

}  // namespace nimbic::Nimbic_gc
