/*
 * Runs real programs through P::run and P::kill and checks how they end, what the output tails
 * keep, and how time-outs, callbacks and signals are handled. Most tests do their work inside
 * in_child and bring back one string, so that results and exceptions are compared in the same way.
 * The tail buffer and the status texts are tested without starting a program. The last test runs
 * in the test process itself, because the signal settings it compares belong to that process.
 */
#include "base/plinth/extended/lib/system/process/process.hpp"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "base/plinth/extended/lib/system/process/extended_unix_spawn.hpp"
#include "base/plinth/extended/lib/system/process/shell_base.hpp"
#include "base/plinth/extended/lib/system/process/test/child_test_support.hpp"
#include "base/plinth/lib/os/io/test/signal_storm.hpp"
#include "base/sexp/core/format.hpp"
#include "base/sexp/core/printer.hpp"

namespace {

namespace P = plinth_extended::Process;
using plinth_extended::test::in_child;

// The status's text (a time-out without its span, which varies), then the two tails.
std::string run_observed(const std::string& prog, const std::vector<std::string>& args,
                         const P::run_options& o) {
    const P::Run_result::t r = P::run(prog, args, o);
    const std::string status = std::holds_alternative<P::Status::Timeout>(r.status)
                                   ? std::string("timed out")
                                   : P::Status::to_string(r.status);
    // The tails are quoted and escaped, so newlines and the leading dots can be matched exactly.
    return parenlib::format("%s out=%S err=%S", status, r.stdout_tail, r.stderr_tail);
}

// The default search list as the not-found failure names it.
std::string search_path() {
    // Taken from get_path at run time, so the expected failure follows whatever list is in use.
    std::string joined;
    for (const std::string& dir : plinth_extended::Shell_base::get_path()) {
        joined += (joined.empty() ? "" : ":") + dir;
    }
    return joined;
}

struct Process_run_case {
    const char* name;
    std::string prog;
    std::vector<std::string> args;
    P::run_options options;
    // Either the text from run_observed or, after the word raised, the exception as in_child
    // reports it.
    std::string expected;
};

TEST(ProcessRun, Cases) {
    const double inf = std::numeric_limits<double>::infinity();
    // With a tail of 8, the 13 bytes 0123456789abc leave the last eight, 56789abc, after three
    // dots. Exactly 8 bytes get the dots too, although nothing was dropped, and 7 do not. The
    // 300000 bytes of input are more than a Linux pipe holds by default, so they can go over only
    // while the program reads. The huge and infinite time-outs must behave as a long wait and not
    // wrap round into the past, whereas minus infinity has passed before even a quick program
    // counts as finished.
    const std::vector<Process_run_case> cases = {
        {"no output: empty tails", "true", {}, {}, R"(exited with code 0 out="" err="")"},
        {"the exit code", "false", {}, {}, R"(exited with code 1 out="" err="")"},
        {"more than the tail: \"...\" and the last bytes",
         "printf",
         {"0123456789abc"},
         {.tail_len = 8},
         R"(exited with code 0 out="...56789abc" err="")"},
        {"exactly the tail",
         "printf",
         {"01234567"},
         {.tail_len = 8},
         R"(exited with code 0 out="...01234567" err="")"},
        {"less than the tail",
         "printf",
         {"0123456"},
         {.tail_len = 8},
         R"(exited with code 0 out="0123456" err="")"},
        {"standard error",
         "sh",
         {"-c", "echo e >&2"},
         {},
         R"(exited with code 0 out="" err="e\n")"},
        {"empty input closes stdin at once", "cat", {}, {}, R"(exited with code 0 out="" err="")"},
        {"the input", "cat", {}, {.input = "hello"}, R"(exited with code 0 out="hello" err="")"},
        {"input larger than a pipe, echoed while it is written",
         "sh",
         {"-c", "cat | wc -c"},
         {.input = std::string(300000, 'x')},
         R"(exited with code 0 out="300000\n" err="")"},
        {"stdin kept open: the time-out ends it",
         "cat",
         {},
         {.timeout = 0.2, .keep_open = true},
         R"(timed out out="" err="")"},
        {"killed by a signal",
         "sh",
         {"-c", "kill -9 $$"},
         {},
         R"(died after receiving sigkill (signal number 9) out="" err="")"},
        {"the working directory",
         "pwd",
         {},
         {.working_dir = "/"},
         R"(exited with code 0 out="/\n" err="")"},
        {"the environment",
         "/usr/bin/env",
         {},
         {.env = plinth::Plinth_unix::Env::Replace{{{"A", "1"}}}},
         R"(exited with code 0 out="A=1\n" err="")"},
        {"a program the search does not find",
         "no-such-program-process-test",
         {},
         {.use_extra_path = false},
         "raised Failure: executable no-such-program-process-test not found in $PATH (" +
             search_path() + ")"},
        {"a path that is not executable",
         "/etc/passwd",
         {},
         {},
         "raised Failure: fork_exec: Process not found /etc/passwd"},
        {"a NaN time-out is refused before the child starts",
         "true",
         {},
         {.timeout = std::nan("")},
         R"(raised (Invalid_argument"Process.run: timeout is nan"))"},
        {"an endless time-out",
         "true",
         {},
         {.timeout = inf},
         R"(exited with code 0 out="" err="")"},
        {"a time-out of 4.7e15 s",
         "true",
         {},
         {.timeout = 4.7e15},
         R"(exited with code 0 out="" err="")"},
        {"a time-out of 1e300 s",
         "true",
         {},
         {.timeout = 1e300},
         R"(exited with code 0 out="" err="")"},
        {"a time-out of -inf has passed",
         "true",
         {},
         {.timeout = -inf},
         R"(timed out out="" err="")"},
    };
    for (const Process_run_case& c : cases) {
        EXPECT_EQ(in_child([&] { return run_observed(c.prog, c.args, c.options); }), c.expected)
            << c.name;
    }
}

// What the program wrote before its time-out is kept. A starved machine may reach the
// time-out before the program wrote anything; the run is then tried with a longer one. The
// program never ends by itself.
TEST(ProcessRun, AProgramPastTheTimeOutIsKilledWithWhatItWrote) {
    EXPECT_EQ(in_child([] {
                  for (double timeout = 0.5;; timeout *= 2) {
                      // The exec makes cat take the shell's place. The kill then hits the process
                      // that holds the output pipe; a separate cat could outlive its shell and
                      // keep the pipe open. The open input leaves cat waiting until the time-out.
                      const std::string r = run_observed("sh", {"-c", "echo started; exec cat"},
                                                         {.timeout = timeout, .keep_open = true});
                      // Another round follows only a time-out with both tails empty, with limits
                      // of 0.5, 1, 2 seconds and so on. Any other result, right or wrong, is
                      // returned and compared.
                      if (r != R"(timed out out="" err="")") {
                          return r;
                      }
                  }
              }),
              R"(timed out out="started\n" err="")");
}

// A signal every millisecond does not keep a run past its time-out: an interrupted wait
// waits only for what is left of its step, and the clock is looked at after each. The program
// alone would sleep 20 s; it is killed and reaped.
TEST(ProcessRun, ASignalStormDoesNotHoldBackTheTimeOut) {
    EXPECT_EQ(in_child([] {
                  // The storm lasts as long as this object, which covers the whole run below.
                  const plinth::test::Signal_storm storm;
                  const auto start = std::chrono::steady_clock::now();
                  const P::Run_result::t r = P::run("/bin/sleep", {"20"}, {.timeout = 0.5});
                  const std::chrono::duration<double> took =
                      std::chrono::steady_clock::now() - start;
                  const auto* timeout = std::get_if<P::Status::Timeout>(&r.status);
                  // A run that ended in another way returns its status text, which then shows up
                  // in the failed comparison.
                  if (timeout == nullptr) {
                      return P::Status::to_string(r.status);
                  }
                  // Ten seconds is half of what the program would sleep: a slow machine stays
                  // below it, but a run that waited for the program would not. The reported span
                  // must also reach the 0.5 s asked for, so that the time-out did not come early.
                  return took.count() < 10 && timeout->span >= 0.5
                             ? std::string("timed out")
                             : parenlib::format("timed out after %f s (%s)", took.count(),
                                                P::Status::to_string(r.status));
              }),
              "timed out");
}

TEST(ProcessRun, CallbackThatRaisesStopsTheChild) {
    EXPECT_EQ(in_child([] {
                  int chunks = 0;
                  // The program writes without end and does not stop by itself. The third chunk
                  // raises, and the exception must come out of the run unchanged instead of being
                  // lost in the callback.
                  return run_observed("yes", {}, {.stdoutf = [&](std::string_view) {
                                          if (++chunks == 3) {
                                              throw parenlib::Failure("enough");
                                          }
                                      }});
              }),
              "raised Failure: enough");
}

TEST(ProcessRun, ChunksReachTheCallbacksInOrder) {
    EXPECT_EQ(in_child([] {
                  std::string out;
                  std::string err;
                  // The numbers 1 to 5000 with their newlines make 23893 bytes, which may be cut
                  // into chunks at any point. The callbacks therefore append, and just the joined
                  // text is compared.
                  P::run("sh", {"-c", "seq 1 5000; echo done >&2"},
                         {.stdoutf = [&](std::string_view c) { out.append(c); },
                          .stderrf = [&](std::string_view c) { err.append(c); }});
                  std::string expected;
                  for (int i = 1; i <= 5000; ++i) {
                      expected += std::to_string(i) + "\n";
                  }
                  // A short verdict stands in for standard output, so that a mismatch does not
                  // fill the failure message with thousands of lines.
                  return std::string(out == expected ? "out complete" : "out differs") +
                         " err=" + err;
              }),
              "out complete err=done\n");
}

TEST(ProcessKill, ChildAndUnreapedZombie) {
    EXPECT_EQ(in_child([] {
                  const plinth::Pid::t pid =
                      plinth_extended::Extended_unix::fork_exec("sleep", {"600"});
                  // The minute only ends a hung test.
                  P::kill(pid, {.is_child = true, .wait_for = 60.0});
                  return std::string("killed and reaped");
              }),
              "killed and reaped");
    EXPECT_EQ(in_child([] {
                  // This program ends at once or is ended by the kill; in both cases it stays a
                  // zombie until its parent collects it.
                  const plinth::Pid::t pid = plinth_extended::Extended_unix::fork_exec("true", {});
                  std::string text;
                  try {
                      // Without is_child the process is not collected here. Signal 0 still
                      // succeeds on a zombie, so it looks alive until the 0.2 s are over and the
                      // call fails.
                      P::kill(pid, {.wait_for = 0.2});
                      text = "no failure";
                  } catch (...) {
                      text = plinth_extended::test::current_exception_text();
                  }
                  ::waitpid(static_cast<pid_t>(pid), nullptr, 0);
                  // The pid differs from run to run, so the expected message is put together here.
                  // Any other text is returned as it is, to be seen in the failure.
                  return text == parenlib::format("Failure: Process.kill failed to kill %d (or the "
                                                  "process wasn't collected by its parent)",
                                                  pid)
                             ? std::string("the zombie answers signal 0")
                             : text;
              }),
              "the zombie answers signal 0");
}

// The grace period at the limits of a float: NaN is refused before any signal is sent; a far
// one waits for the child to go. (One that has passed gives up at once, unless the child is
// already gone: which of the two a machine sees is not a verdict.)
TEST(ProcessKill, GracePeriodsAtTheLimits) {
    struct Kill_case {
        plinth::Span::t wait_for;
        std::string expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The three far values are more seconds than a wait could ever use. Each must serve as a long
    // wait, not overflow into a deadline that has already passed, which would give the text
    // failed.
    const std::vector<Kill_case> cases = {
        {std::nan(""), "Invalid_argument \"Process.kill: wait_for is nan\", still running"},
        {inf, "killed and reaped"},
        {4.7e15, "killed and reaped"},
        {1e300, "killed and reaped"},
    };
    for (const Kill_case& c : cases) {
        EXPECT_EQ(in_child([&] {
                      const plinth::Pid::t pid =
                          plinth_extended::Extended_unix::fork_exec("sleep", {"10"});
                      std::string text = "killed and reaped";
                      try {
                          P::kill(pid, {.is_child = true, .wait_for = c.wait_for});
                      } catch (const parenlib::Invalid_argument& e) {
                          // With WNOHANG, waitpid gives 0 for a child that has not ended yet.
                          // After the refusal, the sleeping program must still be there.
                          const bool running =
                              ::waitpid(static_cast<pid_t>(pid), nullptr, WNOHANG) == 0;
                          text = "Invalid_argument \"" + e.message() + "\", " +
                                 (running ? "still running" : "gone");
                      } catch (const parenlib::Failure&) {
                          // The grace period ran out before the child was seen to be gone.
                          text = "failed";
                      }
                      ::kill(static_cast<pid_t>(pid), SIGKILL);
                      ::waitpid(static_cast<pid_t>(pid), nullptr, 0);
                      return text;
                  }),
                  c.expected)
            << c.wait_for;
    }
}

// A child that ignores SIGTERM is stopped by the SIGKILL that follows. A loaded machine may
// end the killed child only after the second wait, and `kill` then fails: what ended the
// child is the verdict.
TEST(ProcessKill, EscalatesToSigkill) {
    EXPECT_EQ(in_child([] {
                  int out[2];
                  if (::pipe2(out, O_CLOEXEC) == -1) {
                      return std::string("pipe failed");
                  }
                  // The shell ignores SIGTERM, and an ignored signal stays ignored across exec, so
                  // the sleep that replaces the shell ignores it too. The word ready is printed
                  // after the trap is set, which lets the test wait until the signal can no longer
                  // end the child.
                  const plinth::Pid::t pid = plinth_extended::Extended_unix::fork_exec(
                      "sh", {"-c", "trap '' TERM; echo ready; exec sleep 600"},
                      {.stdout_ = plinth::Plinth_unix::File_descr::of_int(out[1])});
                  ::close(out[1]);
                  char ready[6] = {};
                  // The word and its newline are six bytes. A shorter read, such as 0 when the
                  // shell ended early, means that the trap cannot be relied on.
                  if (::read(out[0], ready, sizeof ready) != sizeof ready) {
                      return std::string("not ready");
                  }
                  ::close(out[0]);
                  try {
                      P::kill(pid, {.is_child = true});
                  } catch (const parenlib::Failure&) {
                      int status = 0;
                      // The failed kill may have left the child uncollected, so its status is
                      // fetched here. The wait blocks until the child is gone and starts again
                      // when a signal interrupts it.
                      while (::waitpid(static_cast<pid_t>(pid), &status, 0) == -1 &&
                             errno == EINTR) {
                      }
                      // Just an end by SIGKILL counts; an ordinary exit or another signal would
                      // mean that the escalation did not do its work.
                      if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) {
                          return std::string("not killed");
                      }
                  }
                  return std::string("stopped");
              }),
              "stopped");
}

TEST(ProcessTailBuffer, Chunks) {
    struct Tail_case {
        std::vector<std::string> chunks;
        std::string expected;
    };
    // The buffer holds 4 bytes, and the dots appear once that many have arrived: abc has none,
    // abcd has them although it is complete. From abc and de the last four are bcde. In the row
    // with defgh one chunk is larger than the buffer, so efgh remains, and the i then pushes out
    // the e.
    const std::vector<Tail_case> cases = {
        {{}, ""},
        {{"ab"}, "ab"},
        {{"a", "b", "c"}, "abc"},
        {{"abcd"}, "...abcd"},
        {{"abcdef"}, "...cdef"},
        {{"abc", "de"}, "...bcde"},
        {{"abc", "defgh", "i"}, "...fghi"},
        {{"ab", "cd", "ef"}, "...cdef"},
    };
    for (const Tail_case& c : cases) {
        P::Tail_buffer::t tail = P::Tail_buffer::create(4);
        for (const std::string& chunk : c.chunks) {
            P::Tail_buffer::add(tail, chunk);
        }
        EXPECT_EQ(P::Tail_buffer::contents(tail), c.expected) << ::testing::PrintToString(c.chunks);
    }
}

TEST(ProcessStatus, TextsAndForms) {
    struct Status_case {
        P::Status::t status;
        std::string text;
        std::string sexp;
    };
    // The span is given in seconds, so 0.5 is printed as 500ms in both forms.
    const std::vector<Status_case> cases = {
        {P::Status::Exited{3}, "exited with code 3", "(Exited 3)"},
        {P::Status::Signaled{plinth::Signal::sigkill},
         "died after receiving sigkill (signal number 9)", "(Signaled sigkill)"},
        {P::Status::Timeout{0.5}, "Timed out (ran for 500ms)", "(Timeout 500ms)"},
    };
    for (const Status_case& c : cases) {
        EXPECT_EQ(P::Status::to_string(c.status), c.text);
        EXPECT_EQ(parenlib::Sexp::to_string_hum(P::Status::sexp_of_t(c.status)), c.sexp);
    }
}

// Children that close their input early make the runner's writes fail with EPIPE on two
// threads at once; the process lives on and its SIGPIPE disposition is left as it was.
TEST(ProcessRunThreads, ChildrenClosingTheirInputEarly) {
    // The disposition belongs to the whole process, so it is read before the threads start and
    // again after they have ended.
    struct sigaction before {};
    ::sigaction(SIGPIPE, nullptr, &before);
    // One mebibyte is more than a pipe holds by default, so head takes its byte and exits with
    // much of the input still unwritten.
    const std::string input(1 << 20, 'x');
    // Sized before the threads start and never resized, so each thread can append to its own
    // string without a lock.
    std::vector<std::string> results(2);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i) {
        // The index is copied because the loop goes on changing it. The rest is captured by
        // reference and stays alive until the joins below.
        threads.emplace_back([&, i] {
            for (int k = 0; k < 5; ++k) {
                const P::Run_result::t r = P::run("head", {"-c", "1"}, {.input = input});
                // The broken write must not count as a failure of the run: the program's own exit
                // code and its one byte of output are still reported.
                results[i] += P::Status::to_string(r.status) + " " + r.stdout_tail + ";";
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    struct sigaction after {};
    ::sigaction(SIGPIPE, nullptr, &after);
    const std::string each = "exited with code 0 x;";
    for (const std::string& r : results) {
        EXPECT_EQ(r, each + each + each + each + each);
    }
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    // With a null new set, the call below changes nothing and just reads the mask of the calling
    // thread.
    sigset_t mask;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    // SIGPIPE must not be left blocked in this thread, which has outlived the two that did the
    // runs.
    EXPECT_FALSE(sigismember(&mask, SIGPIPE));
}

}  // namespace
