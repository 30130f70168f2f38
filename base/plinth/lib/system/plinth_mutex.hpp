#pragma once

// The base library's error-checking mutexes, with a lock that gives up at a deadline, and
// condition variables with a wait that does.

#include "base/plinth/lib/core/or_error.hpp"
#include "base/plinth/lib/os/mutex0.hpp"
#include "base/plinth/lib/time/time.hpp"

namespace plinth::Plinth_mutex {

using Mutex0::am_holding_mutex;
using Mutex0::create;
using Mutex0::critical_section;
using Mutex0::equal;
using Mutex0::lock;
using Mutex0::phys_equal;
using Mutex0::synchronize;
using Mutex0::t;
using Mutex0::try_lock;
using Mutex0::unlock;
using Mutex0::update_broadcast;
using Mutex0::update_signal;

using timedlock_fn = bool (*)(const t&, Time::t);
// True once the calling thread holds the mutex, false when the deadline passed first; a free
// mutex is taken even with a past deadline.
inline Or_error::t<timedlock_fn> timedlock() {
    return Or_error::return_(static_cast<timedlock_fn>(Mutex0::unix_mutex_timedlock));
}

}  // namespace plinth::Plinth_mutex

namespace plinth::Plinth_condition {

using t = Mutex0::condition;

inline t create() {
    return t();
}
// With `m` held, waits until woken; `m` is held again on return.
inline void wait(const t& c, const Mutex0::t& m) {
    Mutex0::condition_wait(c, m);
}
inline void signal(const t& c) {
    Mutex0::signal(c);
}
inline void broadcast(const t& c) {
    Mutex0::broadcast(c);
}
inline bool equal(const t& a, const t& b) {
    return &a.get() == &b.get();
}
inline bool phys_equal(const t& a, const t& b) {
    return equal(a, b);
}
// As `wait`; false when the deadline passed first.
inline bool timedwait(const t& c, const Mutex0::t& m, Time::t deadline) {
    return Mutex0::unix_condition_timedwait(c, m, deadline);
}

}  // namespace plinth::Plinth_condition
