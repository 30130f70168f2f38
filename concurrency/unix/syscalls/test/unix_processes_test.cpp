/*
 * Starts real child processes and checks how their ends are reported. Each step pairs a function
 * that begins an asynchronous chain with the exact text the chain must produce, and
 * test::expect_steps takes the whole list. Most chains get a pid from the shell helper, hand it to
 * one of the wait calls, and turn the status into compact s-expression text. Calls that raise are
 * turned into text as well, so successes and failures are compared in the same way.
 */
#include <gtest/gtest.h>

#include "concurrency/kernel/core/clock.hpp"
#include "concurrency/unix/scheduler/test/scheduler_steps.hpp"
#include "concurrency/unix/syscalls/unix_syscalls.hpp"

namespace nimbic {
namespace {

namespace U = Unix_syscalls;
namespace Sexp = parenlib::Sexp;
using plinth::unit;
using test::shown_unit;

// The result is filled with the pid of the started shell, not with the end of the script, so
// whoever calls this must also wait for the child.
Deferred::t<U::Pid::t> shell(const std::string& script) {
    return U::fork_exec("/bin/sh", {"sh", "-c", script});
}
std::string status_text(const U::Exit_or_signal::t& s) {
    return Sexp::to_string_mach(U::Exit_or_signal::sexp_of_t(s));
}

TEST(UnixProcesses, WaitsForChildrenWithoutBlocking) {
    test::expect_steps({
        {"wait for a child that has already ended",
         [] {
             return Deferred::bind(shell("exit 4"), [](U::Pid::t pid) {
                 // The pause lets the shell exit first, so the wait must find a child that has
                 // already ended; a wait that relied only on a later SIGCHLD would hang.
                 return Deferred::bind(Clock::after(0.2), [pid](unit) {
                     return Deferred::map(U::wait(U::Wait_on::Pid{pid}), [pid](const auto& r) {
                         return std::string(r.first == pid ? "same pid " : "other pid ") +
                                status_text(r.second);
                     });
                 });
             });
         },
         "same pid (Error(Exit_non_zero 4))"},
        {"waitpid for a child that ends later",
         [] {
             return Deferred::bind(shell("sleep 0.2"), [](U::Pid::t pid) {
                 return Deferred::map(U::waitpid(pid), status_text);
             });
         },
         "(Ok())"},
        {"two children that end together",
         [] {
             return Deferred::bind(shell("sleep 0.2; exit 1"), [](U::Pid::t a) {
                 return Deferred::bind(shell("sleep 0.2; exit 2"), [a](U::Pid::t b) {
                     // Signals for children that end together can merge into one SIGCHLD, yet both
                     // waits must be filled. The different codes 1 and 2 show that each status
                     // reaches its own pid.
                     return Deferred::map(
                         Deferred::both(U::waitpid(a), U::waitpid(b)), [](const auto& r) {
                             return status_text(r.first) + " " + status_text(r.second);
                         });
                 });
             });
         },
         "(Error(Exit_non_zero 1)) (Error(Exit_non_zero 2))"},
        {"waitpid_exn of a child that exits with 2",
         [] {
             return Deferred::bind(shell("exit 2"), [](U::Pid::t pid) {
                 return Deferred::map(shown_unit([pid] { return U::waitpid_exn(pid); }),
                                      [pid](std::string r) {
                                          // The pid differs on each run, so its first occurrence
                                          // is replaced: (Child_pid 4711) becomes (Child_pid PID).
                                          // The text must contain the pid, since replace throws
                                          // when find returns npos.
                                          std::string id = std::to_string(pid);
                                          return r.replace(r.find(id), id.size(), "PID");
                                      });
             });
         },
         "raised: (\"child process didn't exit with status zero\"((Child_pid "
         "PID)(Error(Exit_non_zero 2))))"},
        {"waitpid_exn of a child that exits with 0",
         [] {
             return Deferred::bind(shell("exit 0"), [](U::Pid::t pid) {
                 return shown_unit([pid] { return U::waitpid_exn(pid); });
             });
         },
         "ok"},
        {"wait untraced",
         [] {
             // The shell expands $$ to its own pid and kills itself, so the status holds a signal
             // and no exit code.
             return Deferred::bind(shell("kill -KILL $$"), [](U::Pid::t pid) {
                 return Deferred::map(U::wait_untraced(U::Wait_on::Pid{pid}), [](const auto& r) {
                     return Sexp::to_string_mach(U::Exit_or_signal_or_stop::sexp_of_t(r.second));
                 });
             });
         },
         "(Error(Signal sigkill))"},
        {"wait with no child to wait for",
         [] {
             // ECHILD needs this process to have no child left, running or unreaped; a leftover
             // from another step would be waited for instead.
             return test::shown<std::pair<U::Pid::t, U::Exit_or_signal::t>>(
                 [] { return U::wait(U::Wait_on::Any{}); },
                 [](const auto&) { return std::string("reaped"); });
         },
         "raised: Unix_error ECHILD waitpid"},
        {"system", [] { return Deferred::map(U::system("exit 5"), status_text); },
         "(Error(Exit_non_zero 5))"},
        {"system_exn of a command that succeeds",
         [] { return shown_unit([] { return U::system_exn("true"); }); }, "ok"},
        {"system_exn of a command that fails",
         [] { return shown_unit([] { return U::system_exn("exit 3"); }); },
         "raised: (\"system failed\"(\"exit 3\"(Error(Exit_non_zero 3))))"},
        {"fork_exec of a missing program exits 127",
         [] {
             // The fork succeeds and a pid comes back, so the failed exec shows only in the exit
             // code that the wait reports.
             return Deferred::bind(U::fork_exec("/no/such/program", {"x"}), [](U::Pid::t pid) {
                 return Deferred::map(U::waitpid(pid), status_text);
             });
         },
         "(Error(Exit_non_zero 127))"},
        {"a process whose parent lives is not adopted by init",
         [] {
             Deferred::t<unit> adopted = U::this_process_became_child_of_init({.poll_delay = 0.05});
             // Waiting for adopted itself would hang while the parent lives, so the step lets
             // several poll delays of 0.05 pass and then only looks whether it is filled.
             return Deferred::map(Clock::after(0.2), [adopted](unit) {
                 return std::string(Deferred::is_determined(adopted) ? "adopted" : "waiting");
             });
         },
         "waiting"},
    });
}

}  // namespace
}  // namespace nimbic
