/*
 * Starts children by fork_exec, fork and system, and checks how the waiting functions report their
 * ends and stops. Failed execs are tried in the test process itself, where the error can be
 * caught. Tests on the ProcessTest fixture must reap each child they start, since its teardown
 * fails if one is left, and it would otherwise be picked up by a wait for any child. The final
 * test covers just the textual forms of wait targets and flags.
 */
#include "base/plinth/lib/os/process/unix_process.hpp"

#include <csignal>
#include <fstream>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/os/io/test/unix_test_support.hpp"
#include "base/plinth/lib/os/io/unix_channels.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/plinth/lib/os/process/unix_wait.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"

namespace plinth::Plinth_unix {
namespace {

using parenlib::Sexp::of_string;
using parenlib::Sexp::to_string;
using Strings = std::vector<std::string>;

std::string status_text(const Exit_or_signal::t& s) {
    return to_string(Exit_or_signal::sexp_of_t(s));
}

// Every test reaps what it starts: afterwards no child is left, ended or running.
class ProcessTest : public test::Scratch_dir {
protected:
    void TearDown() override {
        // A child still running would make this return nothing, and an ended one would be
        // returned. Only with no child at all does the call fail as expected here.
        EXPECT_EQ(test::unix_error_of([] { wait_nohang(Wait_on::Any{}); }),
                  "(Unix.Unix_error\"No child processes\"waitpid\"((mode (WNOHANG)) (pid "
                  "-1))\")");
        test::Scratch_dir::TearDown();
    }
};

TEST_F(ProcessTest, ChildrenRunAndEndAsTheirProgramsSay) {
    // A script without "#!": a search runs it with the shell, a plain exec refuses it.
    std::ofstream(path("script")) << "exit $1\n";
    // The temporary stream above is closed at the end of its statement, so the script is complete
    // by now. Without the execute bit the kernel would refuse to run it.
    ASSERT_EQ(::chmod(path("script").c_str(), 0755), 0);
    struct row {
        std::string prog;
        Strings args;
        exec_options options;
        std::string status;
    };
    // The argument lists include the program's own name first, since fork_exec adds none. In the
    // script rows "script" is therefore $0 and the digit is $1, which becomes the exit code:
    // {"script", "5"} ends with 5.
    const std::vector<row> rows = {
        {"/bin/true", {"true"}, {.use_path = false}, "(Ok())"},
        {"false", {"false"}, {}, "(Error(Exit_non_zero 1))"},
        {"sh", {"sh", "-c", "exit 3"}, {}, "(Error(Exit_non_zero 3))"},
        {"sh", {"sh", "-c", "kill -9 $$"}, {}, "(Error(Signal sigkill))"},
        {"nosuch-program", {"nosuch-program"}, {}, "(Error(Exit_non_zero 127))"},
        {"/bin/nosuch", {"nosuch"}, {.use_path = false}, "(Error(Exit_non_zero 127))"},
        // The environment replaces the parent's: X is set, HOME is not.
        {"/bin/sh",
         {"sh", "-c", "test \"$X\" = y && test -z \"$HOME\""},
         {.use_path = false, .env = Strings{"X=y"}},
         "(Ok())"},
        // The search uses the PATH of the given environment.
        {"true", {"true"}, {.env = Strings{"PATH=/nonexistent"}}, "(Error(Exit_non_zero 127))"},
        {"sh",
         {"sh", "-c", "exit $N"},
         {.env = Strings{"PATH=/usr/bin:/bin", "N=9"}},
         "(Error(Exit_non_zero 9))"},
        {path("script"), {"script", "5"}, {}, "(Error(Exit_non_zero 5))"},
        {"script", {"script", "6"}, {.env = Strings{"PATH=" + dir()}}, "(Error(Exit_non_zero 6))"},
        {path("script"), {"script", "5"}, {.use_path = false}, "(Error(Exit_non_zero 127))"},
    };
    for (const row& r : rows) {
        // This returns a child even when the program cannot be run; the failure appears as exit
        // code 127 in the wait.
        const Pid::t child = fork_exec(r.prog, r.args, r.options);
        EXPECT_EQ(status_text(waitpid(child)), r.status) << r.prog;
    }
}

TEST_F(ProcessTest, FailedExecsCarryTheirArguments) {
    // A successful exec would replace the test program, so each call in this test must be one that
    // fails.
    EXPECT_EQ(test::unix_error_of([] { exec("nosuch", {"nosuch"}); }),
              "(Unix.Unix_error\"No such file or directory\"execvp\"((prog nosuch) (args "
              "(nosuch)))\")");
    // The system call named in the error follows the options: execve for no search with an
    // environment. The environment is listed only when one was given.
    EXPECT_EQ(test::unix_error_of([] {
                  exec("/nonexistent/x", {"x", "-l"}, {.use_path = false, .env = {{"A=1"}}});
              }),
              "(Unix.Unix_error\"No such file or directory\"execve\"((prog /nonexistent/x) "
              "(args (x -l)) (env (A=1)))\")");
    // A search with its own environment is still reported as execvp, and the env entry tells the
    // two apart.
    EXPECT_EQ(test::unix_error_of([] { execvpe("nosuch", {"nosuch"}, {"PATH=/nonexistent"}); }),
              "(Unix.Unix_error\"No such file or directory\"execvp\"((prog nosuch) (args "
              "(nosuch)) (env (PATH=/nonexistent)))\")");
    // The path exists but is a directory, which cannot be executed, so the error is about
    // permission and not about a missing file.
    EXPECT_EQ(test::unix_error_of([] { execv("/", {"x"}); }),
              "(Unix.Unix_error\"Permission denied\"execv\"((prog /) (args "
              "(x)))\")");
}

TEST_F(ProcessTest, WaitsSeeStopsOnlyWhenAsked) {
    // Thirty seconds keep the child alive through the checks; the kill below ends it early.
    const Pid::t child = fork_exec("sleep", {"sleep", "30"});
    EXPECT_EQ(wait_nohang(Wait_on::Any{}), std::nullopt);
    ASSERT_EQ(::kill(static_cast<pid_t>(child), SIGSTOP), 0);
    // Blocks until the stop has taken effect, so the checks below do not race with the signal.
    const auto stopped = wait_untraced(Wait_on::Pid{child});
    EXPECT_EQ(stopped.first, child);
    EXPECT_EQ(to_string(Exit_or_signal_or_stop::sexp_of_t(stopped.second)),
              "(Error(Stop sigstop))");
    // A stopped child has not ended, so a wait that did not ask for stops has nothing to report.
    EXPECT_EQ(wait_nohang(Wait_on::Pid{child}), std::nullopt);
    // SIGKILL also ends a stopped process, with no need to continue it first.
    ASSERT_EQ(::kill(static_cast<pid_t>(child), SIGKILL), 0);
    // The child inherited this process's group, so waiting for the group finds it.
    const auto [pid, status] = wait(Wait_on::My_group{});
    EXPECT_EQ(pid, child);
    EXPECT_EQ(status_text(status), "(Error(Signal sigkill))");
}

TEST_F(ProcessTest, NoHangWaitsReportEndedChildren) {
    const Pid::t child = fork_exec("/bin/sh", {"sh", "-c", "exit 4"}, {.use_path = false});
    std::optional<std::pair<Pid::t, Exit_or_signal_or_stop::t>> r;
    // An empty result means that the child is still running, so the loop polls every millisecond
    // until it has ended.
    while (!(r = wait_nohang_untraced(Wait_on::Group{Pid::of_int(::getpgrp())}))) {
        ::usleep(1000);
    }
    EXPECT_EQ(r->first, child);
    // The result prints as an optional value: a list holding one pair of pid and status, or the
    // empty list for none.
    EXPECT_EQ(to_string(sexp_of_waitpid_result(r)),
              "((" + std::to_string(child) + "(Error(Exit_non_zero 4))))");
    EXPECT_EQ(to_string(sexp_of_waitpid_result(std::nullopt)), "()");
}

TEST_F(ProcessTest, WaitpidExnInsistsOnSuccess) {
    waitpid_exn(fork_exec("/bin/true", {"true"}));
    const Pid::t child = fork_exec("sh", {"sh", "-c", "exit 3"});
    // The failing wait has still reaped the child, so the teardown finds none left.
    EXPECT_EQ(test::raised([child] { waitpid_exn(child); }),
              "(\"child process didn't exit with status zero\"((Child_pid " +
                  std::to_string(child) + ")(Error(Exit_non_zero 3))))");
    // Process 1 is not a child of the test, so there is nothing to wait for.
    EXPECT_EQ(test::unix_error_of([] { waitpid(Pid::init); }),
              "(Unix.Unix_error\"No child processes\"waitpid\"((mode ()) (pid 1))\")");
}

TEST_F(ProcessTest, ShellCommands) {
    EXPECT_EQ(status_text(system("exit 5")), "(Error(Exit_non_zero 5))");
    EXPECT_EQ(status_text(system("true")), "(Ok())");
    // The shell starts and reports the missing command with 127, so system itself does not raise.
    EXPECT_EQ(status_text(system("nosuch-command-here 2>/dev/null")), "(Error(Exit_non_zero 127))");
}

TEST_F(ProcessTest, ExitImmediatelyDropsBufferedOutput) {
    auto [r, w] = pipe();
    const fork_result f = fork();
    if (std::holds_alternative<In_the_child>(f)) {
        const Out_channel::t oc = out_channel_of_fd(w);
        Out_channel::output_string(oc, "never flushed");
        // Ends the child without flushing oc. It also keeps the child from running on into the
        // rest of the test program.
        exit_immediately(4);
    }
    // The parent's copy of the write end must go, or the read below would never reach end of file.
    close(w);
    const Pid::t child = std::get<In_the_parent>(f).child;
    EXPECT_EQ(status_text(waitpid(child)), "(Error(Exit_non_zero 4))");
    const In_channel::t ic = in_channel_of_fd(r);
    // A pipe keeps written data after its writer has ended, so an empty result shows that the text
    // never left the child's buffer.
    EXPECT_EQ(In_channel::input_all(ic), "");
    In_channel::close(ic);
}

TEST_F(ProcessTest, ProcessQueries) {
    EXPECT_EQ(getppid(), std::optional<Pid::t>(::getppid()));
    EXPECT_EQ(getppid_exn(), ::getppid());
    errno = 0;
    const int before = ::nice(0);
    // Adding 0 changes nothing and returns the current niceness, so both calls must agree.
    EXPECT_EQ(nice(0), before);
    EXPECT_EQ(test::raised([] {
                  Fork_returned_negative_result e(-3);
                  throw e;
              }),
              "(plinth_unix.Fork_returned_negative_result -3)");
}

TEST(WaitFormsTest, TargetsAndFlags) {
    EXPECT_EQ(to_string(sexp_of_wait_on(Wait_on::Pid{42})), "(Pid 42)");
    EXPECT_EQ(to_string(sexp_of_wait_on(Wait_on::My_group{})), "My_group");
    for (const char* s : {"Any", "My_group", "(Group 7)", "(Pid 42)"}) {
        // Printing what was read must give back the same text, with or without an argument.
        EXPECT_EQ(to_string(sexp_of_wait_on(wait_on_of_sexp(of_string(s)))), s);
    }
    // The tag must match exactly here, whereas wait_flag_of_sexp below accepts a lower-case first
    // letter.
    EXPECT_EQ(test::of_sexp_message([] { wait_on_of_sexp(of_string("(pid 42)")); }),
              "plinth_unix.wait_on_of_sexp: unexpected sum tag");
    EXPECT_EQ(test::raised([] {
                  // The number is checked while reading, so a target with pid 0 cannot be made
                  // from text.
                  wait_on_of_sexp(of_string("(Pid 0)"));
              }).find("Pid_must_be_positive") != std::string::npos,
              true);
    EXPECT_EQ(to_string(sexp_of_mode({wait_flag::WNOHANG_, wait_flag::WUNTRACED_})),
              "(WNOHANG WUNTRACED)");
    EXPECT_EQ(wait_flag_of_sexp(of_string("wUNTRACED")), wait_flag::WUNTRACED_);
}

}  // namespace
}  // namespace plinth::Plinth_unix
