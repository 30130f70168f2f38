/*
 * Turns the blocking lock-file calls into deferred results by running them on helper threads, and
 * builds on the plain try one variant that fails on refusal and one that keeps retrying.
 */
#include "concurrency/extra/files/lock_file.hpp"

#include "base/plinth/lib/core/error.hpp"
#include "base/sexp/core/conv.hpp"
#include "concurrency/kernel/core/clock.hpp"
#include "concurrency/unix/scheduler/in_thread.hpp"

namespace nimbic::Lock_file {

namespace {

constexpr plinth::Span::t retry_delay = 1.0;

}  // namespace

Deferred::t<bool> create(const std::string& path, create_options o) {
    // Path and options are captured by value, since the closure runs on another thread and may
    // outlive the caller's arguments.
    return In_thread::run([path, o] { return plinth::Lock_file::create(path, o); });
}

Deferred::t<unit> create_exn(const std::string& path, create_options o) {
    return Deferred::map(Lock_file::create(path, o), [path](bool taken) {
        if (!taken) {
            plinth::Error::failwiths("Lock_file.create", path, parenlib::Conv::sexp_of_string);
        }
        return unit{};
    });
}

Deferred::t<unit> waiting_create(const std::string& path, create_options o) {
    using Step = Deferred::repeat_or_finished<unit, unit>;
    // Each round is one try, and a refusal waits on the clock before the next. If tries take no
    // time, a lock freed after 1.5 s is taken by the third try, at 2 s.
    return Deferred::repeat_until_finished<unit, unit>(unit{}, [path, o](unit) {
        return Deferred::bind(Lock_file::create(path, o), [](bool taken) {
            if (taken) {
                return Deferred::return_(Step(Deferred::Finished<unit>{unit{}}));
            }
            return Deferred::map(Clock::after(retry_delay),
                                 [](unit) { return Step(Deferred::Repeat<unit>{unit{}}); });
        });
    });
}

Deferred::t<bool> is_locked(const std::string& path) {
    return In_thread::run([path] { return plinth::Lock_file::is_locked(path); });
}

}  // namespace nimbic::Lock_file
