#pragma once

// A mutual-exclusion lock whose uncontended lock and unlock are one atomic step on the holder's
// thread id: no system call and no allocation. A system mutex and condition (a blocker) are
// attached only while some thread waits, taken from a process-wide pool and given back after.
// Misuse (relocking, unlocking a free mutex or another thread's) is an error value.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/core/or_error.hpp"
#include "base/plinth/lib/os/mutex0.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth::Nano_mutex {

namespace Blocker {
struct t {
    Mutex0::t mutex = Mutex0::create();
    Mutex0::condition condition;
};
// ((mutex <opaque>) (condition <opaque>)).
parenlib::Sexp::t sexp_of_t(const t& b);
}  // namespace Blocker

// The mutex's state; `get` reaches it.
struct record {
    // The holder's thread id; -1 when free.
    std::atomic<int64_t> id_of_thread_holding_lock{-1};
    // Whether `blocker` is present, for unlock to read without the guard.
    std::atomic<bool> has_blocker{false};
    // Guards the two fields below.
    std::mutex guard;
    int64_t num_using_blocker = 0;
    // Present exactly while num_using_blocker > 0.
    std::shared_ptr<Blocker::t> blocker;
};

// A mutex; copies refer to the same one.
class t {
public:
    explicit t(std::shared_ptr<record> r) : r_(std::move(r)) {}
    record& get() const noexcept { return *r_; }

private:
    std::shared_ptr<record> r_;
};

enum class try_lock_result { Acquired, Not_acquired };

t create();
// Ok once the calling thread holds the lock (waiting if needed); an error when it already did.
Or_error::t<std::monostate> lock(const t& m);
void lock_exn(const t& m);
// Never waits; an error when the calling thread already holds the lock.
Or_error::t<try_lock_result> try_lock(const t& m);
try_lock_result try_lock_exn(const t& m);
// Ok when the calling thread held the lock and released it.
Or_error::t<std::monostate> unlock(const t& m);
void unlock_exn(const t& m);
bool current_thread_has_lock(const t& m);
inline bool equal(const t& a, const t& b) {
    return &a.get() == &b.get();
}
// Raises "invariant failed" when a field is out of its rules.
void invariant(const t& m);
// ((id_of_thread_holding_lock N) (num_using_blocker N) (blocker B)).
parenlib::Sexp::t sexp_of_t(const t& m);

// f(), run while the calling thread holds the lock; released also when f raises.
template <typename F>
decltype(auto) critical_section(const t& m, F&& f) {
    lock_exn(m);
    return Exn::protect(std::forward<F>(f), [&] { unlock_exn(m); });
}

}  // namespace plinth::Nano_mutex
