#pragma once

// A readers-writer lock for the threads of one process: any number of readers hold it at once,
// a writer holds it alone. The preference chosen at creation decides who goes first when both
// sides wait. One mutex guards a count of holders (readers when positive, -1 for a writer) and
// the counts of waiting readers and writers; readers are woken all together, writers one at a
// time. The lock does not nest, records no owners and has no time-outs: each unlock must pair
// with the caller's own lock.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "base/plinth/lib/core/exn.hpp"

namespace plinth_extended::Rw_mutex {

// `Readers`: a released writer hands over to waiting readers first, and readers never wait for
// a writer that has not got the lock. `Writers`: a waiting writer holds back new readers, and a
// released writer hands over to the next writer first. `NoPref`: everybody waits on one
// condition; whoever takes the mutex first after a wake-up goes.
enum class pref { Readers, Writers, NoPref };

namespace detail {
struct state {
    explicit state(pref p) : preference(p) {}
    const pref preference;
    // A plain mutex: it never leaves this module, and the error-checking one would halve the
    // speed of an uncontended read.
    std::mutex mutex;
    // Under `NoPref` readers and writers both wait on `readers_cond`, and the waiting counts
    // stay 0.
    std::condition_variable readers_cond;
    std::condition_variable writers_cond;
    int64_t holders = 0;
    int64_t waiting_readers = 0;
    int64_t waiting_writers = 0;
};
}  // namespace detail

// A lock; copies refer to the same one.
class t {
public:
    explicit t(std::shared_ptr<detail::state> s) : s_(std::move(s)) {}
    detail::state& get() const noexcept { return *s_; }

private:
    std::shared_ptr<detail::state> s_;
};

// A free lock.
t create(pref p);
void r_lock(const t& rw);
void r_unlock(const t& rw);
void w_lock(const t& rw);
void w_unlock(const t& rw);
// Take a hold without blocking, when the preference allows it now: a read hold while no writer
// holds the lock (under `Writers` also while none waits); the write hold while the lock is free
// (under `Readers` also while no reader waits).
bool try_r_lock(const t& rw);
bool try_w_lock(const t& rw);

namespace detail {
template <typename F>
decltype(auto) wrap(const t& rw, void (*lock)(const t&), void (*unlock)(const t&), F&& f) {
    lock(rw);
    return plinth::Exn::protect(std::forward<F>(f), [&] { unlock(rw); });
}
template <typename F>
auto try_wrap(const t& rw, bool (*try_lock)(const t&), void (*unlock)(const t&), F&& f)
    -> std::optional<std::invoke_result_t<F>> {
    if (!try_lock(rw)) {
        return std::nullopt;
    }
    return plinth::Exn::protect(std::forward<F>(f), [&] { unlock(rw); });
}
template <typename F>
bool btry_wrap(const t& rw, bool (*try_lock)(const t&), void (*unlock)(const t&), F&& f) {
    if (!try_lock(rw)) {
        return false;
    }
    plinth::Exn::protect(std::forward<F>(f), [&] { unlock(rw); });
    return true;
}

// The lock's counts, read under its mutex; for tests that wait until a thread blocks.
struct counts {
    int64_t holders;
    int64_t waiting_readers;
    int64_t waiting_writers;
};
counts counts_of(const t& rw);
}  // namespace detail

// Run `f` holding the lock and release it whether `f` returns or raises; `f`'s exception goes
// on unchanged. The try forms never call `f` when the hold is not available; `btry_` ones say
// whether `f` ran. One set for the read hold (`r`), one for the write hold (`w`).
#define PLINTH_EXTENDED_RW_WRAPS(h)                                                                \
    template <typename F>                                                                          \
    decltype(auto) wrap_##h##_lock(const t& rw, F&& f) {                                           \
        return detail::wrap(rw, h##_lock, h##_unlock, std::forward<F>(f));                         \
    }                                                                                              \
    template <typename F>                                                                          \
    auto try_wrap_##h##_lock(const t& rw, F&& f) {                                                 \
        return detail::try_wrap(rw, try_##h##_lock, h##_unlock, std::forward<F>(f));               \
    }                                                                                              \
    template <typename F>                                                                          \
    bool btry_wrap_##h##_lock(const t& rw, F&& f) {                                                \
        return detail::btry_wrap(rw, try_##h##_lock, h##_unlock, std::forward<F>(f));              \
    }
PLINTH_EXTENDED_RW_WRAPS(r)
PLINTH_EXTENDED_RW_WRAPS(w)
#undef PLINTH_EXTENDED_RW_WRAPS

}  // namespace plinth_extended::Rw_mutex
