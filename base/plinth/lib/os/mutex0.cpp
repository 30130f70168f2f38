/*
 * Wraps POSIX mutexes and condition variables, turning error codes into exceptions and recording
 * which thread holds each mutex. The owner is set after the mutex is taken and cleared before it
 * is released, also around a condition wait; am_holding_mutex just compares it with the caller's
 * id. The timed calls convert their deadline first and return false on a timeout instead of
 * throwing.
 */
#include "base/plinth/lib/os/mutex0.hpp"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <new>
#include <optional>
#include <string>

#include "base/plinth/lib/os/files/unix_stubs.hpp"

namespace plinth::Mutex0 {

namespace {

// The pthread calls return their error code instead of setting errno, so the result itself is
// passed in.
void check(int r, const char* what) {
    if (r == ENOMEM) {
        throw std::bad_alloc();
    }
    if (r != 0) {
        throw parenlib::Sys_error(std::string(what) + ": " + std::strerror(r));
    }
}

// The deadline as the system's absolute time; nothing for one later than any time the system
// names, which is no limit. One before the epoch has passed, as the epoch has. NaN names no
// time and is refused as the system refuses a malformed time.
std::optional<timespec> deadline_of(double deadline, const char* what) {
    if (std::isnan(deadline)) {
        check(EINVAL, what);
    }
    // Zero, negative times and minus infinity all become the epoch, a deadline already past.
    if (!(deadline > 0.0)) {
        return timespec{0, 0};
    }
    return Plinth_unix::Stubs::split_seconds<timespec>(deadline, 1'000'000'000);
}

void take(const t& m) {
    m.get().owner = std::this_thread::get_id();
}

}  // namespace

detail::mutex::mutex() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ERRORCHECK);
    int r = pthread_mutex_init(&m, &attr);
    pthread_mutexattr_destroy(&attr);
    // Checked only after the attributes are destroyed, because check may throw.
    check(r, "Mutex.create_error_checking");
}
detail::mutex::~mutex() {
    pthread_mutex_destroy(&m);
}
detail::condition::condition() {
    check(pthread_cond_init(&c, nullptr), "Condition.create");
}
detail::condition::~condition() {
    pthread_cond_destroy(&c);
}

t create() {
    return t(std::make_shared<detail::mutex>());
}

void lock(const t& m) {
    check(pthread_mutex_lock(&m.get().m), "Mutex.lock");
    take(m);
}

bool try_lock(const t& m) {
    int r = pthread_mutex_trylock(&m.get().m);
    if (r == EBUSY) {
        return false;
    }
    check(r, "Mutex.try_lock");
    take(m);
    return true;
}

void unlock(const t& m) {
    // Cleared before the release: afterwards another thread may already have locked the mutex and
    // stored its own id, which a late clear would wipe out.
    std::thread::id was = m.get().owner.exchange(std::thread::id());
    int r = pthread_mutex_unlock(&m.get().m);
    if (r != 0) {
        m.get().owner = was;
    }
    check(r, "Mutex.unlock");
}

bool am_holding_mutex(const t& m) {
    // A free mutex holds the default id, which equals no running thread's, so the answer is then
    // false.
    return m.get().owner.load() == std::this_thread::get_id();
}

void signal(const condition& c) {
    check(pthread_cond_signal(&c.get().c), "Condition.signal");
}
void broadcast(const condition& c) {
    check(pthread_cond_broadcast(&c.get().c), "Condition.broadcast");
}

bool unix_mutex_timedlock(const t& m, double deadline) {
    const std::optional<timespec> ts = deadline_of(deadline, "Mutex.timedlock");
    // A free mutex is taken at once, even when the deadline has passed; only a busy one leads to a
    // wait.
    int r = pthread_mutex_trylock(&m.get().m);
    if (r == EBUSY) {
        r = ts ? pthread_mutex_timedlock(&m.get().m, &*ts) : pthread_mutex_lock(&m.get().m);
        if (r == ETIMEDOUT) {
            return false;
        }
    }
    check(r, "Mutex.timedlock");
    take(m);
    return true;
}

void condition_wait(const condition& c, const t& m) {
    // The wait releases the mutex, so this thread must not count as its holder meanwhile. POSIX
    // allows spurious wakeups, so callers should recheck their condition.
    m.get().owner = std::thread::id();
    int r = pthread_cond_wait(&c.get().c, &m.get().m);
    take(m);
    check(r, "Condition.wait");
}

bool unix_condition_timedwait(const condition& c, const t& m, double deadline) {
    const std::optional<timespec> ts = deadline_of(deadline, "Condition.timedwait");
    m.get().owner = std::thread::id();
    int r = ts ? pthread_cond_timedwait(&c.get().c, &m.get().m, &*ts)
               : pthread_cond_wait(&c.get().c, &m.get().m);
    // A timed-out wait also reacquires the mutex, so the owner is recorded before the timeout is
    // reported.
    take(m);
    if (r == ETIMEDOUT) {
        return false;
    }
    check(r, "Condition.timedwait");
    return true;
}

}  // namespace plinth::Mutex0
