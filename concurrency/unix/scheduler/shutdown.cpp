#include "concurrency/unix/scheduler/shutdown.hpp"

#include <cstdio>
#include <deque>
#include <vector>

#include "base/plinth/lib/core/process_exit.hpp"
#include "base/sexp/core/conv.hpp"
#include "concurrency/kernel/core/clock.hpp"
#include "concurrency/kernel/core/monitor.hpp"
#include "concurrency/unix/scheduler/sexp_failure.hpp"
#include "concurrency/unix/scheduler/unix_scheduler.hpp"

namespace nimbic::Shutdown {

namespace {

constexpr plinth::Span::t default_force = 10.0;

// Both cells live on the scheduler thread, under the lock. Oldest first; a deque, since a
// handler may register another while it runs, and appending must not move the one running.
std::deque<std::function<Deferred::t<unit>()>>& handlers() {
    static std::deque<std::function<Deferred::t<unit>()>> hs;
    return hs;
}

shutting_down_t& state() {
    static shutting_down_t s = No{};
    return s;
}

// A handler that raises instead of returning its deferred hands the exception to the caller's
// monitor and counts as done, so the other handlers still run and the exit still comes.
Deferred::t<unit> run_handler(const std::function<Deferred::t<unit>()>& h) {
    try {
        return h();
    } catch (...) {
        Monitor::send_exn(Monitor::current(), std::current_exception());
        return Deferred::unit_();
    }
}

// A helper thread handing back a result runs a cycle itself; exiting there would destroy the
// process's globals under the running main loop, so the exit moves to the scheduler's thread.
void exit_from_the_scheduler_thread(int status) {
    if (Unix_scheduler::is_running()) {
        Unix_scheduler::t& s = Unix_scheduler::the_one_and_only(false);
        if (!Unix_scheduler::i_am_the_scheduler(s)) {
            Unix_scheduler::post_finalizer(s, Unix_scheduler::current_execution_context(s),
                                           [status] { plinth::Process_exit::exit(status); });
            return;
        }
    }
    plinth::Process_exit::exit(status);
}

}  // namespace

void at_shutdown(std::function<Deferred::t<unit>()> f) {
    handlers().push_back(std::move(f));
}

shutting_down_t shutting_down() {
    return state();
}

void shutdown(int64_t status, options o) {
    Deferred::t<unit> force = o.force ? *o.force : Clock::after(default_force);
    if (const auto* yes = std::get_if<Yes>(&state())) {
        if (status == yes->status || status == 0) {
            return;
        }
        if (yes->status != 0) {
            Sexp_failure::raise("shutdown with inconsistent status",
                                parenlib::Sexp::list({parenlib::Conv::sexp_of_int64(status),
                                                      parenlib::Conv::sexp_of_int64(yes->status)}));
        }
        state() = Yes{status};
        return;
    }
    state() = Yes{status};
    std::vector<Deferred::t<unit>> running;
    // Those registered before this point only.
    const auto& hs = handlers();
    for (size_t i = hs.size(); i > 0; --i) {
        running.push_back(run_handler(hs[i - 1]));
    }
    Deferred::upon(Deferred::List::all_unit(std::move(running)), [](unit) {
        exit_from_the_scheduler_thread(static_cast<int>(std::get<Yes>(state()).status));
    });
    Deferred::upon(force, [](unit) {
        std::fputs("Shutdown forced.\n", stderr);
        exit_from_the_scheduler_thread(1);
    });
}

void shutdown_and_raise(int64_t status, options o) {
    shutdown(status, std::move(o));
    throw Raw_monitor::Shutdown();
}

}  // namespace nimbic::Shutdown
