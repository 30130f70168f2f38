// Ids, pids, signal numbers and priorities at the limits of the library's integers: each call
// refuses what the system's type cannot hold, and nothing changes. The rows that could change
// or signal the test process run in a forked child.

#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/os/io/test/in_child.hpp"
#include "base/plinth/lib/os/io/test/limit_values.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/plinth/lib/os/process/signal.hpp"
#include "base/plinth/lib/os/process/unix_process.hpp"
#include "base/plinth/lib/os/process/unix_system_info.hpp"
#include "base/plinth/lib/os/process/unix_users.hpp"
#include "base/plinth/lib/os/process/unix_wait.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth::Plinth_unix::process_limits_test {
namespace {

using test::raised;

using namespace plinth::test::limits;

// Values past every system id type; 2^32 + 65534 would be nobody's id and 2^32 - 1 is the
// system's own "no id".
const std::vector<int64_t> beyond_ids{two_32,      two_32 + 65534, two_32 - 1, -1,
                                      -two_31 - 1, two_62 - 1,     -two_62};

// Values past `int`; 2^32 - 1 would be -1.
const std::vector<int64_t> beyond_int{two_31,      two_32 - 1, two_32 + 1,
                                      -two_31 - 1, two_62 - 1, -two_62};

// Builds the argument text expected in an error whose call reports a labelled value:
// `record("uid", -1)` gives `((uid -1))`.
std::string record(const char* label, int64_t v) {
    return "((" + std::string(label) + " " + std::to_string(v) + "))";
}

// The first row whose answer differs, as "call v: got", or "ok".
struct checked {
    // Kept as text because the checks run in a forked child, where a failed gtest expectation
    // would not reach the parent's results. The child hands back this string instead.
    std::string first_difference = "ok";
    void expect(const std::string& call, int64_t v, const std::string& got,
                const std::string& wanted) {
        // Later differences are dropped, since the first may have changed the process and so
        // caused them.
        if (got != wanted && first_difference == "ok") {
            first_difference = call + " " + std::to_string(v) + ": " + got;
        }
    }
};

TEST(UsersLimitsTest, IdsTheSystemCannotHoldChangeNothing) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root: only there could a wrapped id change the process's ids";
    }
    EXPECT_EQ(test::in_child([] {
                  checked c;
                  // With a size of 0 `getgroups` only returns the count, which sizes the vector
                  // that the second call fills.
                  std::vector<gid_t> groups(::getgroups(0, nullptr));
                  ::getgroups(static_cast<int>(groups.size()), groups.data());
                  for (int64_t v : beyond_ids) {
                      // Unqualified calls here are the library's and those with `::` are the
                      // system's. Cast to 32 bits, 2^32 would become 0 and 2^32 + 65534 would
                      // become 65534, an id root could really switch to.
                      c.expect("setuid", v, raised([v] { setuid(v); }),
                               invalid("setuid", record("uid", v)));
                      c.expect("setgid", v, raised([v] { setgid(v); }),
                               invalid("setgid", record("gid", v)));
                      // 2^32 - 1 fits a 32-bit `gid_t`, so it is left out of the rows expected to
                      // be refused as out of range; -1 stays in.
                      if (v != two_32 - 1) {
                          c.expect("initgroups", v, raised([v] { initgroups("nobody", v); }),
                                   invalid("initgroups", std::to_string(v)));
                      }
                  }
                  std::vector<gid_t> after(::getgroups(0, nullptr));
                  ::getgroups(static_cast<int>(after.size()), after.data());
                  // Tested before the recorded differences, so a real change of ids is reported
                  // ahead of a wrong error text.
                  if (::getuid() != 0 || ::geteuid() != 0 || ::getgid() != 0 || after != groups) {
                      return std::string("ids changed");
                  }
                  return c.first_difference;
              }),
              "ok");
}

TEST(UsersLimitsTest, LookUpsOfIdsTheSystemCannotHoldFindNothing) {
    // A user that exists, so that a `getgrouplist` error below comes from the group id and not
    // from the name.
    const std::string me = Passwd::getbyuid_exn(::getuid()).name;
    for (int64_t v : beyond_ids) {
        // A wrapped 2^32 would be id 0 and find root's entry.
        EXPECT_EQ(Passwd::getbyuid(v), std::nullopt) << v;
        EXPECT_EQ(Group::getbygid(v), std::nullopt) << v;
        // The exception must carry the number as given, not its 32-bit remainder.
        EXPECT_EQ(raised([v] { Passwd::getbyuid_exn(v); }),
                  "(plinth_unix.Passwd.Getbyuid " + std::to_string(v) + ")");
        EXPECT_EQ(raised([v] { Group::getbygid_exn(v); }),
                  "(plinth_unix.Group.Getbygid " + std::to_string(v) + ")");
        if (v != two_32 - 1) {
            EXPECT_EQ(raised([&me, v] { getgrouplist(me, v); }),
                      invalid("getgrouplist", std::to_string(v)));
        }
    }
}

TEST(SignalLimitsTest, PidsAndNumbersTheSystemCannotHoldSignalNoOne) {
    // Rows whose cast would reach the caller's group or every process send the null signal,
    // which delivers nothing whatever it reaches.
    EXPECT_EQ(
        test::in_child([] {
            sigset_t usr1;
            sigemptyset(&usr1);
            sigaddset(&usr1, SIGUSR1);
            // Blocked, a SIGUSR1 that got through by mistake stays pending, where the check at the
            // end can see it. Unblocked, its default action would end the child before it could
            // report.
            sigprocmask(SIG_BLOCK, &usr1, nullptr);
            checked c;
            const int64_t self = ::getpid();
            const std::string unavailable = "(Invalid_argument\"Sys.signal: unavailable signal\")";
            // 2^32 + SIGUSR1 cast to `int` is SIGUSR1 itself: `send` would leave it pending and
            // `signal` would change its behaviour.
            for (int64_t n : {two_32 + SIGUSR1, -two_31 - 1, two_62 - 1, -two_62}) {
                const Signal::t s = Signal::of_runtime_int(n);
                c.expect("send", n,
                         raised([s, self] { Signal::send(s, Signal::Pid_target{self}); }),
                         unavailable);
                c.expect("signal", n, raised([s] { Signal::signal(s, Signal::Ignore{}); }),
                         unavailable);
            }
            // Turns the result into text, the form `checked` compares.
            auto send = [](Signal::t s, const Signal::pid_spec& to) {
                return Signal::send(s, to) == Signal::send_result::No_such_process
                           ? std::string("No_such_process")
                           : std::string("Ok");
            };
            // The low 32 bits are this process's own pid, so a cast would deliver SIGUSR1 here.
            c.expect("send usr1 to", two_32 + self,
                     send(Signal::sigusr1, Signal::Pid_target{two_32 + self}), "No_such_process");
            // As a pid, 2^32 would wrap to 0, the caller's group, and 2^32 - 1 to -1, every
            // process. A group is negated for `kill`, so group -1 would turn into pid 1.
            for (int64_t v : beyond_ids) {
                c.expect("send to pid", v, send(Signal::sigzero, Signal::Pid_target{v}),
                         "No_such_process");
                c.expect("send to group", v, send(Signal::sigzero, Signal::Group{v}),
                         "No_such_process");
            }
            // 0 fits `pid_t`, but `kill` reads it as the caller's group, so it must not pass as a
            // single process.
            c.expect("send to pid", 0, send(Signal::sigzero, Signal::Pid_target{0}),
                     "No_such_process");
            sigset_t pending;
            sigpending(&pending);
            struct sigaction now {};
            // With a null new action `sigaction` only reads the current one.
            sigaction(SIGUSR1, nullptr, &now);
            if (sigismember(&pending, SIGUSR1) == 1 || now.sa_handler != SIG_DFL) {
                return std::string("SIGUSR1 delivered or its behaviour changed");
            }
            return c.first_difference;
        }),
        "ok");
}

TEST(WaitLimitsTest, PidsTheSystemCannotHoldReapNoChild) {
    const pid_t child = ::fork();
    // `_exit` skips the exit handlers and buffered output inherited from the test program. The
    // status 7 identifies this child at the end.
    if (child == 0) {
        ::_exit(7);
    }
    ASSERT_GT(child, 0);
    siginfo_t info{};
    // Waits until the child has ended, and WNOWAIT leaves it to be reaped. From here on a
    // non-blocking wait that wrongly matches it would take it at once, instead of finding it still
    // running.
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
    const int64_t group = ::getpgrp();
    // Each target would match the child if cast or passed on: 2^32 + child wraps to its pid, pid
    // -1 means any child, pid 0 and group 0 mean the caller's group, which the child inherited.
    for (const wait_on& w :
         std::vector<wait_on>{Wait_on::Pid{two_32 + child}, Wait_on::Pid{two_62 - 1},
                              Wait_on::Pid{0}, Wait_on::Pid{-1}, Wait_on::Group{two_32 + group},
                              Wait_on::Group{-two_62}, Wait_on::Group{0}}) {
        try {
            wait_nohang(w);
            ADD_FAILURE() << "no error for " << parenlib::Sexp::to_string(sexp_of_wait_on(w));
        } catch (const Unix_error& e) {
            // ECHILD although a child is waiting: the target names none of this process's
            // children.
            EXPECT_EQ(error_of(e).name(), std::string("ECHILD"));
            EXPECT_EQ(e.function(), "waitpid");
        } catch (...) {
            // The bare `throw` raises the caught exception again inside `raised`, which gives its
            // text for the failure message.
            ADD_FAILURE() << raised([] { throw; });
        }
    }
    int status = 0;
    // Returns the child's pid only if none of the waits above took it; otherwise the system
    // answers -1.
    ASSERT_EQ(::waitpid(child, &status, WNOHANG), child) << "the child was reaped";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7);
}

TEST(PriorityLimitsTest, IncrementsAndPrioritiesTheSystemCannotHoldChangeNothing) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root: only there could a wrapped value raise the priority";
    }
    EXPECT_EQ(test::in_child([] {
                  checked c;
                  // Read in the child before any call, since the test may have been started with a
                  // nice value other than 0.
                  const int nice_before = ::getpriority(PRIO_PROCESS, 0);
                  const int64_t self = ::getpid();
                  using Scheduler::Policy::t;
                  // Cast to `int`, 2^32 - 1 would be an increment of -1, which root may apply, and
                  // 2^32 + 1 an increment of 1.
                  for (int64_t v : beyond_int) {
                      c.expect("nice", v, raised([v] { nice(v); }),
                               invalid("nice", record("priority", v)));
                  }
                  for (int64_t v : beyond_int) {
                      // 2^32 + 1 would wrap to 1, a valid priority for the Fifo policy, and the
                      // child would become a real-time process.
                      c.expect("Scheduler.set", v, raised([v] { Scheduler::set(t::Fifo, v); }),
                               invalid("sched_setscheduler", std::to_string(v)));
                  }
                  // 2^32 + self would wrap to this process and -2^62 to 0, which the scheduler
                  // calls also take as the caller. Both must be answered as a process that does
                  // not exist.
                  for (int64_t pid : {two_32 + self, two_31, -two_31 - 1, two_62 - 1, -two_62}) {
                      c.expect(
                          "Scheduler.set ~pid", pid,
                          raised([pid] { Scheduler::set(t::Other, 0, {.pid = pid}); }),
                          error_text("No such process", "sched_getparam", std::to_string(pid)));
                  }
                  // The policy is compared with SCHED_OTHER, which the child inherits when the
                  // test runs under the normal policy. The message gives the values found, to tell
                  // which call took effect.
                  if (::getpriority(PRIO_PROCESS, 0) != nice_before ||
                      ::sched_getscheduler(0) != SCHED_OTHER) {
                      return "priority changed: nice " + std::to_string(nice_before) + " to " +
                             std::to_string(::getpriority(PRIO_PROCESS, 0)) + ", policy " +
                             std::to_string(::sched_getscheduler(0));
                  }
                  return c.first_difference;
              }),
              "ok");
}

}  // namespace
}  // namespace plinth::Plinth_unix::process_limits_test
