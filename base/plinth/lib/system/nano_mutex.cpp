/*
 * Implements a mutex whose state is the id of the holding thread, or -1 when free, taken by one
 * compare-and-exchange. Only contended calls need a blocker, a mutex and condition pair borrowed
 * from a process-wide pool and attached while threads use it. A thread that fails to acquire waits
 * on the blocker and tries again; unlock clears the id and then signals if a blocker is attached.
 * The record's guard covers the attachment and its user count, and is released before the
 * blocker's mutex is taken.
 */
#include "base/plinth/lib/system/nano_mutex.hpp"

#include "base/plinth/lib/core/error.hpp"
#include "base/plinth/lib/system/plinth_thread.hpp"
#include "base/plinth/lib/system/thread_safe_queue.hpp"
#include "base/sexp/core/conv.hpp"

namespace plinth::Nano_mutex {

namespace {

using parenlib::Sexp::atom;
using parenlib::Sexp::list;

// Idle blockers, shared by every mutex of the process. Never destroyed: at exit, other threads
// can still be leaving a mutex.
Thread_safe_queue::t<std::shared_ptr<Blocker::t>>& pool() {
    static auto* idle = new Thread_safe_queue::t<std::shared_ptr<Blocker::t>>;
    return *idle;
}

int64_t current_thread_id() {
    return Plinth_thread::detail::self_id();
}

parenlib::Sexp::t pair(const char* name, parenlib::Sexp::t v) {
    return list({atom(name), std::move(v)});
}

Error::t recursive_lock_error(const t& m) {
    return Error::create(
        "attempt to lock mutex by thread already holding it", std::pair{current_thread_id(), m},
        [](const std::pair<int64_t, t>& p) {
            return list({parenlib::Conv::sexp_of_int(p.first), sexp_of_t(p.second)});
        });
}

Error::t unlock_error(const char* message, const t& m) {
    return Error::create(
        message, std::pair{current_thread_id(), m}, [](const std::pair<int64_t, t>& p) {
            return list({pair("current_thread_id", parenlib::Conv::sexp_of_int(p.first)),
                         pair("mutex", sexp_of_t(p.second))});
        });
}

// Runs f(blocker) holding the blocker's mutex; the blocker is attached for the duration and
// goes back to the pool when its last user leaves.
template <typename F>
void with_blocker(const t& m, F&& f) {
    // Each user counts itself in and out under the guard. With two waiters the count is 2, an
    // unlocking thread makes it 3 and then 2 again, and the blocker is returned only when the
    // count reaches 0.
    record& r = m.get();
    std::shared_ptr<Blocker::t> b;
    {
        std::lock_guard g(r.guard);
        ++r.num_using_blocker;
        if (r.blocker == nullptr) {
            std::optional<std::shared_ptr<Blocker::t>> idle = pool().dequeue();
            r.blocker = idle ? std::move(*idle) : std::make_shared<Blocker::t>();
            r.has_blocker = true;
        }
        b = r.blocker;
    }
    // The detaching step runs also when f raises; otherwise the count would never return to 0 and
    // the blocker would stay attached.
    Exn::protect([&] { Mutex0::critical_section(b->mutex, [&] { f(*b); }); },
                 [&] {
                     std::lock_guard g(r.guard);
                     if (--r.num_using_blocker == 0) {
                         r.has_blocker = false;
                         pool().enqueue(std::move(r.blocker));
                         // Keeps the rule checked by invariant: no users exactly when no blocker
                         // is attached.
                         r.blocker = nullptr;
                     }
                 });
}

}  // namespace

parenlib::Sexp::t Blocker::sexp_of_t(const t&) {
    return list({pair("mutex", atom("<opaque>")), pair("condition", atom("<opaque>"))});
}

t create() {
    return t(std::make_shared<record>());
}

Or_error::t<try_lock_result> try_lock(const t& m) {
    int64_t self = current_thread_id();
    int64_t free = -1;
    // On failure the exchange writes the current holder into free. With holder 7, thread 7 gets
    // the recursive-lock error and thread 9 gets Not_acquired.
    if (m.get().id_of_thread_holding_lock.compare_exchange_strong(free, self)) {
        return Or_error::return_(try_lock_result::Acquired);
    }
    if (free == self) {
        return Result::Error(recursive_lock_error(m));
    }
    return Or_error::return_(try_lock_result::Not_acquired);
}

Or_error::t<std::monostate> lock(const t& m) {
    for (;;) {
        Or_error::t<try_lock_result> r = try_lock(m);
        if (r.is_error()) {
            return Result::Error(r.error_value());
        }
        if (r.ok_value() == try_lock_result::Acquired) {
            return Or_error::return_(std::monostate{});
        }
        // A wake-up is no grant: a newly arriving thread may take the mutex first, so the loop
        // goes back to try_lock.
        with_blocker(m, [&](Blocker::t& b) {
            // Checked again under the blocker's mutex, which the signalling thread also takes, so
            // the signal cannot fall between this test and the wait.
            if (m.get().id_of_thread_holding_lock != -1) {
                Mutex0::condition_wait(b.condition, b.mutex);
            }
        });
    }
}

Or_error::t<std::monostate> unlock(const t& m) {
    int64_t self = current_thread_id();
    // Reading and later storing without an exchange is enough, since no other thread's lock or
    // unlock changes the id while this thread holds the mutex.
    int64_t holder = m.get().id_of_thread_holding_lock;
    if (holder == -1) {
        return Result::Error(unlock_error("attempt to unlock an unlocked mutex", m));
    }
    if (holder != self) {
        return Result::Error(unlock_error("attempt to unlock mutex held by another thread", m));
    }
    // Cleared before the blocker is looked at, so a waiter either sees the mutex free or
    // gets the signal.
    m.get().id_of_thread_holding_lock = -1;
    if (m.get().has_blocker) {
        // Wakes one waiter, as only one could acquire the mutex.
        with_blocker(m, [](Blocker::t& b) { Mutex0::signal(b.condition); });
    }
    return Or_error::return_(std::monostate{});
}

void lock_exn(const t& m) {
    Or_error::ok_exn(lock(m));
}
try_lock_result try_lock_exn(const t& m) {
    return Or_error::ok_exn(try_lock(m));
}
void unlock_exn(const t& m) {
    Or_error::ok_exn(unlock(m));
}

// The answer cannot go stale through other threads, because only the calling thread stores or
// clears its own id.
bool current_thread_has_lock(const t& m) {
    return m.get().id_of_thread_holding_lock == current_thread_id();
}

void invariant(const t& m) {
    try {
        // Scoped to the try block, so the guard is released before the handler runs; sexp_of_t
        // takes it again to print the mutex.
        std::lock_guard g(m.get().guard);
        int64_t n = m.get().num_using_blocker;
        if (n < 0 || (n == 0) != (m.get().blocker == nullptr)) {
            throw parenlib::Assert_failure("nano_mutex", __LINE__, 0);
        }
    } catch (...) {
        Error::failwiths(
            "invariant failed", std::pair{std::current_exception(), m},
            [](const std::pair<std::exception_ptr, t>& p) {
                return list({parenlib::Conv::sexp_of_exn(p.first), sexp_of_t(p.second)});
            });
    }
}

parenlib::Sexp::t sexp_of_t(const t& m) {
    record& r = m.get();
    int64_t n;
    std::shared_ptr<Blocker::t> b;
    {
        // Count and blocker are copied together so that they agree. The holder's id is read later,
        // outside the guard, and may belong to another moment.
        std::lock_guard g(r.guard);
        n = r.num_using_blocker;
        b = r.blocker;
    }
    return list({pair("id_of_thread_holding_lock",
                      parenlib::Conv::sexp_of_int(r.id_of_thread_holding_lock)),
                 pair("num_using_blocker", parenlib::Conv::sexp_of_int(n)),
                 pair("blocker", b ? list({Blocker::sexp_of_t(*b)}) : list({}))});
}

}  // namespace plinth::Nano_mutex
