/*
 * Starts commands and children and collects how they ended. Waiting for a child ties up no helper
 * thread: a wait tries the non-blocking call once, and if nothing has ended it is parked and tried
 * again on each child-status signal. Two such waiters exist, one for ends and one that reports
 * stops as well, each with its own handler and list. The waitpid functions narrow the first to one
 * pid.
 */
#include "concurrency/unix/syscalls/unix_processes.hpp"

#include <deque>
#include <exception>
#include <functional>

#include "base/plinth/lib/core/result.hpp"
#include "base/plinth/lib/os/process/unix_exit_status.hpp"
#include "concurrency/kernel/core/clock.hpp"
#include "concurrency/kernel/core/ivar.hpp"
#include "concurrency/unix/scheduler/sexp_failure.hpp"
#include "concurrency/unix/scheduler/signal.hpp"
#include "concurrency/unix/syscalls/unix_syscall_jobs.hpp"

namespace nimbic::Unix_syscalls {

namespace Sexp = parenlib::Sexp;

namespace {

// The waits for children of one non-blocking wait function, each polled again on every
// child-status signal.
template <typename Status>
class waiter {
public:
    using reaped = std::pair<Pid::t, Status>;
    using nohang_fn = std::optional<reaped> (*)(const wait_on&);

    explicit waiter(nohang_fn nohang) : nohang_(nohang) {}

    Deferred::t<reaped> wait(const wait_on& on) {
        // Installed before the first try, so a child that ends after it is caught by the
        // signal its ending sends.
        if (!handler_installed_) {
            // Done once per waiter. The handler holds `this`, so a waiter must stay where it is
            // after its first wait.
            handler_installed_ = true;
            Signal::handle({plinth::Signal::sigchld}, [this](Signal::t) { poll_pending(); });
        }
        // An exception from this first try goes straight to the caller; one from a later try
        // reaches it through the Ivar.
        if (std::optional<reaped> r = nohang_(on)) {
            return Deferred::return_(std::move(*r));
        }
        Ivar::t<outcome> done = Ivar::create<outcome>();
        pending_.push_front({on, done});
        return Deferred::map(Ivar::read(done),
                             [](const outcome& o) { return plinth::Result::ok_exn(o); });
    }

private:
    using outcome = plinth::Result::t<reaped, std::exception_ptr>;
    struct pending_wait {
        wait_on on;
        Ivar::t<outcome> done;
    };

    // Entries still waiting end up in the reverse of their previous order.
    void poll_pending() {
        std::deque<pending_wait> still_waiting;
        // One signal can stand for several ended children, so every entry is tried, each under its
        // own try so that one failure does not cost the others their answer.
        for (pending_wait& p : pending_) {
            try {
                if (std::optional<reaped> r = nohang_(p.on)) {
                    Ivar::fill(p.done, outcome(plinth::Result::Ok(std::move(*r))));
                } else {
                    // Waits 1, 2, 3 are listed 3, 2, 1, and a poll that settles none leaves 1, 2,
                    // 3. Where several could take the same child, the first in the list gets it.
                    still_waiting.push_front(std::move(p));
                }
            } catch (...) {
                Ivar::fill(p.done, outcome(plinth::Result::Error(std::current_exception())));
            }
        }
        // An entry added to pending_ during the loop would be lost here, so filling an Ivar must
        // not lead back into wait at once.
        pending_ = std::move(still_waiting);
    }

    nohang_fn nohang_;
    bool handler_installed_ = false;
    std::deque<pending_wait> pending_;
};

// Never destroyed: pending waits are kernel objects, let go only under the scheduler lock.
waiter<Exit_or_signal::t>& exit_waiter() {
    static auto* w = new waiter<Exit_or_signal::t>(wait_nohang);
    return *w;
}
waiter<Exit_or_signal_or_stop::t>& untraced_waiter() {
    static auto* w = new waiter<Exit_or_signal_or_stop::t>(wait_nohang_untraced);
    return *w;
}

}  // namespace

Deferred::t<Exit_or_signal::t> system(const std::string& command) {
    return Jobs::named("system", plinth::Plinth_unix::system, command);
}

Deferred::t<unit> system_exn(const std::string& command) {
    return Deferred::map(system(command), [command](const Exit_or_signal::t& status) {
        // A bad status comes back from system as a value: for the command "exit 3" it is this test
        // that makes the failure.
        if (status.is_error()) {
            Sexp_failure::raise("system failed", Sexp::list({Sexp::atom(command),
                                                             Exit_or_signal::sexp_of_t(status)}));
        }
        return unit{};
    });
}

Deferred::t<unit> this_process_became_child_of_init(became_child_of_init_options o) {
    Ivar::t<unit> adopted = Ivar::create<unit>();
    Clock::every(o.poll_delay,
                 [adopted] {
                     // An Ivar can be filled only once, so a tick that still runs after the fill
                     // must do nothing. The parent must be 1 exactly: an orphan handed to another
                     // process, as Linux allows with a subreaper, keeps this waiting.
                     if (Ivar::is_empty(adopted) && getppid_exn() == 1) {
                         Ivar::fill(adopted, unit{});
                     }
                 },
                 {.stop = Ivar::read(adopted)});
    return Ivar::read(adopted);
}

Deferred::t<Pid::t> fork_exec(const std::string& prog, const std::vector<std::string>& args,
                              plinth::Plinth_unix::exec_options o) {
    return Jobs::unnamed(plinth::Plinth_unix::fork_exec, prog, args, o);
}

Deferred::t<std::pair<Pid::t, Exit_or_signal::t>> wait(const wait_on& on) {
    return exit_waiter().wait(on);
}

// A child's end can be collected just once, so waiting for the same child here and through wait
// gives its status to only one of them.
Deferred::t<std::pair<Pid::t, Exit_or_signal_or_stop::t>> wait_untraced(const wait_on& on) {
    return untraced_waiter().wait(on);
}

Deferred::t<Exit_or_signal::t> waitpid(Pid::t pid) {
    return Deferred::map(wait(Wait_on::Pid{pid}),
                         [pid](const std::pair<Pid::t, Exit_or_signal::t>& r) {
                             // A wait on one pid must answer for that pid; passing on any other
                             // would report a different child's status as this one's.
                             if (r.first != pid) {
                                 throw parenlib::Assert_failure("unix_processes", __LINE__, 0);
                             }
                             return r.second;
                         });
}

Deferred::t<unit> waitpid_exn(Pid::t pid) {
    return Deferred::map(waitpid(pid), [pid](const Exit_or_signal::t& status) {
        if (status.is_error()) {
            Sexp_failure::raise(
                "child process didn't exit with status zero",
                Sexp::list({Sexp::list({Sexp::atom("Child_pid"), Pid::sexp_of_t(pid)}),
                            Exit_or_signal::sexp_of_t(status)}));
        }
        return unit{};
    });
}

}  // namespace nimbic::Unix_syscalls
