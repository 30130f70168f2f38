#pragma once

// The base library's mutexes: always error-checking (relocking by the holder and unlocking by
// another thread are errors, not deadlocks), with scoped locking, condition signalling and
// waits with an absolute deadline on the real-time clock.

#include <atomic>
#include <exception>
#include <memory>
#include <thread>
#include <utility>

#include <pthread.h>

#include "base/plinth/lib/core/exn.hpp"

namespace plinth::Mutex0 {

namespace detail {
struct mutex {
    pthread_mutex_t m;
    std::atomic<std::thread::id> owner{};
    mutex();
    ~mutex();
};
struct condition {
    pthread_cond_t c;
    condition();
    ~condition();
};
}  // namespace detail

// A handle to one mutex; copies share it.
class t {
public:
    explicit t(std::shared_ptr<detail::mutex> m) : m_(std::move(m)) {}
    detail::mutex& get() const noexcept { return *m_; }
    bool operator==(const t& o) const noexcept { return m_ == o.m_; }
    auto operator<=>(const t& o) const noexcept { return &m_->m <=> &o.m_->m; }

private:
    std::shared_ptr<detail::mutex> m_;
};

// A condition variable; copies share it.
class condition {
public:
    condition() : c_(std::make_shared<detail::condition>()) {}
    detail::condition& get() const noexcept { return *c_; }

private:
    std::shared_ptr<detail::condition> c_;
};

// Sys_error "Mutex.create_error_checking: ..." when the system refuses.
t create();
// Sys_error "Mutex.lock: ...", "Mutex.try_lock: ...", "Mutex.unlock: ..." on errors.
void lock(const t& m);
bool try_lock(const t& m);
void unlock(const t& m);
inline bool equal(const t& a, const t& b) {
    return a == b;
}
inline bool phys_equal(const t& a, const t& b) {
    return a == b;
}
// Whether the calling thread holds `m`; never blocks.
bool am_holding_mutex(const t& m);

// Runs `f` holding `m`. When `f` raises and the unlock fails too, raises Exn.Finally.
template <typename F>
decltype(auto) critical_section(const t& m, F&& f) {
    lock(m);
    return Exn::protect(std::forward<F>(f), [&] { unlock(m); });
}
// A function running `f` inside one mutex made now.
template <typename F>
auto synchronize(F f) {
    return [m = create(), f = std::move(f)](auto&&... xs) -> decltype(auto) {
        return critical_section(
            m, [&]() -> decltype(auto) { return f(std::forward<decltype(xs)>(xs)...); });
    };
}
void signal(const condition& c);
void broadcast(const condition& c);
// With `m` held, waits on `c` until woken; `m` is held again on return. Sys_error
// "Condition.wait: ..." on errors.
void condition_wait(const condition& c, const t& m);
namespace detail {
// Runs `f` holding `m`, then `notify(c)` before the mutex is released.
template <typename F>
decltype(auto) update_then(const t& m, const Mutex0::condition& c,
                           void (*notify)(const Mutex0::condition&), F&& f) {
    return critical_section(m, [&]() -> decltype(auto) {
        struct after {
            const Mutex0::condition& c;
            void (*notify)(const Mutex0::condition&);
            ~after() { notify(c); }
        } notify_after{c, notify};
        return f();
    });
}
}  // namespace detail
template <typename F>
decltype(auto) update_signal(const t& m, const condition& c, F&& f) {
    return detail::update_then(m, c, signal, std::forward<F>(f));
}
template <typename F>
decltype(auto) update_broadcast(const t& m, const condition& c, F&& f) {
    return detail::update_then(m, c, broadcast, std::forward<F>(f));
}

// Takes `m` unless `deadline` (seconds since the epoch) passes first; Sys_error
// "Mutex.timedlock: ..." on errors.
bool unix_mutex_timedlock(const t& m, double deadline);
// With `m` held, waits on `c` until woken (true) or the deadline (false); `m` is held again
// on return. Sys_error "Condition.timedwait: ..." on errors.
bool unix_condition_timedwait(const condition& c, const t& m, double deadline);

}  // namespace plinth::Mutex0
