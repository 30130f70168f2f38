/*
 * Runs the file calls on real files, locks and pipes in a temporary directory and compares the
 * text each step yields with the expected one. The steps of the long table share that directory,
 * and one of them opens a file that the step before it creates, so their order matters. A forked
 * process holds a lock on part of `f`, because record locks do not conflict within one process.
 * The tests of refused pairs run each case in a child process, since they change the descriptor
 * limit and use up descriptor numbers; there a chain of callbacks has to end the process with code
 * 0.
 */
#include "concurrency/unix/syscalls/unix_files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/plinth/lib/os/plinth_unix.hpp"
#include "base/sexp/core/test/conv_test_util.hpp"
#include "concurrency/kernel/core/clock.hpp"
#include "concurrency/unix/scheduler/test/child_cases.hpp"
#include "concurrency/unix/scheduler/test/scheduler_steps.hpp"
#include "concurrency/unix/syscalls/socket.hpp"
#include "concurrency/unix/syscalls/unix_paths.hpp"
#include "concurrency/unix/syscalls/unix_stat.hpp"

namespace nimbic {
namespace {

namespace Unix = plinth::Plinth_unix;
namespace U = Unix_syscalls;
namespace Sexp = parenlib::Sexp;
using plinth::unit;
using test::shown;
using test::shown_unit;
using U::open_flag;

// Uses the machine form of the S-expression, so that an expected text can spell the kind as a
// plain word such as `File` or `Fifo`.
std::string kind_of(const Fd::t& fd) {
    return Sexp::to_string_mach(Fd::Kind::sexp_of_t(Fd::kind(fd)));
}
std::string info_of(const Fd::t& fd) {
    return plinth::Info::to_string_hum(Fd::info(fd));
}
std::string yes_no(bool b) {
    return b ? "true" : "false";
}
// The message of a failure carrying a value: the head of its S-expression.
std::string message_of(const std::exception_ptr& e) {
    Sexp::t s = Sexp_failure::sexp_of_exn(Monitor::extract_exn(e));
    // An atom is its own message. A list must be non-empty and start with an atom, as in `(message
    // value)`, because front() is taken without a check.
    return s.is_atom() ? s.text() : s.items().front().text();
}
// For calls that throw in place: gives `returned` or the message of whatever f threw, so a missing
// failure shows up in the compared text.
std::string message_now(const std::function<void()>& f) {
    try {
        f();
        return "returned";
    } catch (...) {
        return message_of(std::current_exception());
    }
}
// The counterpart of message_now for calls that answer later. try_with turns a failure into an
// error result, so one mapped function sees both outcomes. T occurs in no parameter and cannot be
// deduced, which is why callers name it.
template <typename T, typename F>
Deferred::t<std::string> message_later(F f) {
    return Deferred::map(Monitor::try_with(std::move(f)), [](const auto& r) {
        return r.is_ok() ? std::string("returned") : message_of(r.error_value());
    });
}

// A fresh directory with a 10-byte file `f`, locked from its 4th byte on by another process,
// and a named pipe `fifo`.
struct Unix_files : testing::Test {
    void SetUp() override {
        dir = Unix::mkdtemp(testing::TempDir() + "unix_files.");
        Unix::with_close(
            Unix::openfile(in("f"), {Unix::open_flag::O_WRONLY_, Unix::open_flag::O_CREAT_}),
            [](Unix::File_descr::t d) { Unix::write(d, "0123456789"); });
        Unix::mkfifo(in("fifo"), 0600);
        // Carries one byte from the child once it has asked for its lock and got it. Without this
        // wait a step could try the region before it is locked.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        holder = ::fork();
        if (holder == 0) {
            // Gone with its parent, and off the pipes a death test waits on.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            // An exclusive lockf needs a descriptor open for writing. Length 0 stretches the lock
            // from the offset, byte 4, to the end of the file however far it grows, so bytes 0 to
            // 3 stay free for the steps.
            int d = ::open(in("f").c_str(), O_RDWR);
            ::lseek(d, 4, SEEK_SET);
            ::lockf(d, F_LOCK, 0);
            (void)!::write(ready[1], "x", 1);
            ::pause();
            // pause() keeps the process, and with it the lock, alive until TearDown kills it.
            // Should it return, _Exit leaves without running the exit handlers inherited from the
            // test process.
            std::_Exit(0);
        }
        char c;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        ::close(ready[1]);
    }
    // Killing the holder also releases its lock, and waitpid collects it so that no zombie is left
    // behind after a test.
    void TearDown() override {
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
        Unix::system("rm -rf " + dir);
    }
    std::string in(const std::string& name) const { return dir + "/" + name; }
    std::string dir;
    pid_t holder = -1;
};

TEST_F(Unix_files, OpensLocksSeeksAndCloses) {
    // This copy and the local `in` hide the fixture's members of the same use, so the steps
    // capture plain values instead of a pointer to the fixture.
    const std::string d = dir;
    auto in = [d](const std::string& n) { return d + "/" + n; };
    auto open_f = [in] { return U::openfile(in("f"), {open_flag::Rdwr}); };
    test::expect_steps({
        {"openfile of a named pipe makes a File record",
         [=] {
             // On Linux, opening a named pipe for reading and writing does not wait for a peer, so
             // this step cannot hang. The expected kind is `File` although the path is a pipe.
             return Deferred::bind(U::openfile(in("fifo"), {open_flag::Rdwr}), [](const Fd::t& fd) {
                 std::string seen = kind_of(fd) + " " + info_of(fd);
                 return Deferred::map(Fd::close(fd), [seen](unit) { return seen; });
             });
         },
         "File " + in("fifo")},
        {"openfile without an access flag",
         [=] {
             // With an empty list there is neither Rdonly, Wronly nor Rdwr, so no access mode
             // follows. The expected failure quotes the flags and is not a system error.
             return shown<Fd::t>([=] { return U::openfile(in("f"), {}); },
                                 [](const Fd::t&) { return std::string("opened"); });
         },
         "raised: (Failure\"Unix.openfile: no read or write flag specified in mode: ()\")"},
        {"openfile of a missing file",
         [=] {
             return shown<Fd::t>([=] { return U::openfile(in("missing"), {open_flag::Rdonly}); },
                                 [](const Fd::t&) { return std::string("opened"); });
         },
         "raised: Unix_error ENOENT open"},
        {"openfile creates with its permission",
         [=] {
             // The umask would take bits away from the requested permission, so it is cleared
             // first. The answer is printed in decimal: 0604 is 6 * 64 + 4 = 388.
             Unix::umask(0);
             return Deferred::bind(
                 U::openfile(in("new"), {open_flag::Wronly, open_flag::Creat}, {.perm = 0604}),
                 [=](const Fd::t& fd) {
                     return Deferred::bind(U::fstat(fd), [fd](const U::Stats::t& s) {
                         return Deferred::map(Fd::close(fd),
                                              [s](unit) { return std::to_string(s.perm); });
                     });
                 });
         },
         "388"},
        {"lseek to the end gives the size; ftruncate and fstat agree",
         [=] {
             return Deferred::bind(open_f(), [](const Fd::t& fd) {
                 // Moving 0 bytes from the end answers the offset reached, which is the size, 10.
                 // ftruncate then cuts the file to 3 bytes, the size fstat has to report.
                 return Deferred::bind(U::lseek(fd, 0, U::seek_origin::End), [fd](int64_t end) {
                     return Deferred::bind(U::ftruncate(fd, 3), [fd, end](unit) {
                         return Deferred::bind(U::fstat(fd), [fd, end](const U::Stats::t& s) {
                             // These two calls add nothing to the text. They only have to succeed,
                             // since a failure would break the chain before it answers.
                             return Deferred::bind(U::fsync(fd), [fd, end, s](unit) {
                                 return Deferred::bind(U::fdatasync(fd), [fd, end, s](unit) {
                                     return Deferred::map(Fd::close(fd), [end, s](unit) {
                                         return std::to_string(end) + " " + std::to_string(s.size);
                                     });
                                 });
                             });
                         });
                     });
                 });
             });
         },
         "10 3"},
        {"truncate and sync",
         [=] {
             // Sets the length to 8 whether that shrinks or grows the file, so this step does not
             // depend on the size an earlier one left.
             return Deferred::bind(U::truncate(in("f"), 8), [=](unit) {
                 return Deferred::bind(U::sync(), [=](unit) {
                     return Deferred::map(U::stat(in("f")), [](const U::Stats::t& s) {
                         return std::to_string(s.size);
                     });
                 });
             });
         },
         "8"},
        {"record locks against another process's lock",
         [=] {
             // Lock regions start at the current offset. At 0 a length of 4 covers bytes 0 to 3,
             // which the other process left free; after the seek to 4 the default region meets its
             // lock, and both calls have to answer false instead of raising or waiting.
             return Deferred::bind(open_f(), [](const Fd::t& fd) {
                 std::string seen =
                     "free " + yes_no(U::try_lockf(fd, U::lock_mode::Write, {.len = 4}));
                 // True although this process has just locked the region: a process's own record
                 // locks do not stand in its way.
                 seen += " held-here " + yes_no(U::test_lockf(fd, {.len = 4}));
                 // Has to come before the seek, because the region is counted from the offset: at
                 // 4 the same length would mean bytes 4 to 7.
                 U::unlockf(fd, {.len = 4});
                 return Deferred::bind(U::lseek(fd, 4, U::seek_origin::Set), [fd, seen](int64_t) {
                     std::string more =
                         seen + " taken " + yes_no(U::try_lockf(fd, U::lock_mode::Read));
                     more += " test " + yes_no(U::test_lockf(fd));
                     return Deferred::map(Fd::close(fd), [more](unit) { return more; });
                 });
             });
         },
         "free true held-here true taken false test false"},
        {"lockf of a free region",
         [=] {
             return shown_unit([=] {
                 // lockf waits until its region is free, so it gets only bytes 0 and 1. A region
                 // reaching byte 4 would wait for the holder, which keeps its lock until TearDown.
                 return Deferred::bind(open_f(), [](const Fd::t& fd) {
                     return Deferred::bind(U::lockf(fd, U::lock_mode::Write, {.len = 2}),
                                           [fd](unit) { return Fd::close(fd); });
                 });
             });
         },
         "ok"},
        {"calls on a closed record make no system call",
         [=] {
             // The expected texts are the layer's own messages and not EBADF, which shows that the
             // record's state is looked at before its number is used. That matters because the
             // system may already have given the number to another file.
             return Deferred::bind(open_f(), [](const Fd::t& fd) {
                 return Deferred::bind(Fd::close(fd), [fd](unit) {
                     // The first two calls throw in place and the two below are read through a
                     // deferred result; the four messages are joined in call order.
                     std::string now = message_now([fd] { U::unlockf(fd); }) + " / " +
                                       message_now([fd] { U::set_close_on_exec(fd); });
                     return Deferred::bind(
                         message_later<U::Stats::t>([fd] { return U::fstat(fd); }),
                         [fd, now](const std::string& stat) {
                             return Deferred::map(
                                 message_later<unit>([fd] { return U::fchmod(fd, 0600); }),
                                 [now, stat](const std::string& chmod) {
                                     return now + " / " + stat + " / " + chmod;
                                 });
                         });
                 });
             });
         },
         "already closed / already closed / Fd.syscall_in_thread_exn of a closed fd / "
         "Fd.syscall_in_thread_exn of a closed fd"},
        {"with_file under a write lock: f's failure unlocks, closes and reaches the caller",
         [=] {
             // Keeps the record that f was given, so its state can be read after with_file has
             // ended. It is shared because one lambda writes it and another, run later, reads it.
             auto opened = std::make_shared<Fd::t>();
             return Deferred::map(
                 shown_unit([=] {
                     return U::with_file(in("g"), {open_flag::Rdwr, open_flag::Creat},
                                         [opened](const Fd::t& fd) -> Deferred::t<unit> {
                                             *opened = fd;
                                             // Leaves f directly, before f has made any deferred
                                             // value. It still has to arrive as the failure of
                                             // with_file's own answer.
                                             throw parenlib::Failure("inside");
                                         },
                                         {.exclusive = U::lock_mode::Write});
                 }),
                 [opened](const std::string& r) {
                     // An empty record would mean that f was never called, and it counts as not
                     // closed.
                     return r + " closed " + yes_no(*opened && Fd::is_closed(*opened));
                 });
         },
         "raised: (Failure inside) closed true"},
        {"with_file gives f's answer",
         [=] {
             // There is no Creat here, so the file `g` must exist already; the step before makes
             // it. Trunc leaves it empty, hence the size 0.
             return U::with_file(in("g"), {open_flag::Wronly, open_flag::Trunc},
                                 [](const Fd::t& fd) {
                                     return Deferred::map(U::fstat(fd), [](const U::Stats::t& s) {
                                         return std::to_string(s.size);
                                     });
                                 },
                                 {.exclusive = U::lock_mode::Write});
         },
         "0"},
        {"pipe ends tag the info",
         [] {
             return Deferred::bind(
                 U::pipe(plinth::Info::of_string("p")), [](const U::pipe_ends& p) {
                     // The text is finished before either end is closed, because the numbers are
                     // read from the open records.
                     std::string seen = kind_of(p.reader) + " " + info_of(p.reader) + " / " +
                                        kind_of(p.writer) + " " + info_of(p.writer) + " / " +
                                        yes_no(Fd::to_int_exn(p.writer) > Fd::to_int_exn(p.reader));
                     return Deferred::bind(Fd::close(p.reader), [p, seen](unit) {
                         return Deferred::map(Fd::close(p.writer), [seen](unit) { return seen; });
                     });
                 });
         },
         "Fifo reader: p / Fifo writer: p / true"},
        {"close-on-exec set and cleared at once",
         [=] {
             return Deferred::bind(open_f(), [](const Fd::t& fd) {
                 // Raw fcntl asks the kernel for the flag, so the check does not rely on the calls
                 // being tested. Clearing comes first and setting second, so both changes are seen
                 // whatever the flag was after opening.
                 int d = static_cast<int>(Fd::to_int_exn(fd));
                 U::clear_close_on_exec(fd);
                 std::string seen = yes_no(::fcntl(d, F_GETFD) & FD_CLOEXEC);
                 U::set_close_on_exec(fd);
                 seen += " " + yes_no(::fcntl(d, F_GETFD) & FD_CLOEXEC);
                 return Deferred::map(Fd::close(fd), [seen](unit) { return seen; });
             });
         },
         "false true"},
        {"mkstemp names a new file and opens it",
         [=] {
             return Deferred::bind(
                 U::mkstemp(in("tmp.")), [=](const std::pair<std::string, Fd::t>& made) {
                     // The name must be the prefix plus six generated characters, and the record's
                     // info must be that same full path.
                     std::string seen = yes_no(made.first.starts_with(in("tmp.")) &&
                                               made.first.size() == in("tmp.").size() + 6) +
                                        " " + kind_of(made.second) + " " +
                                        yes_no(info_of(made.second) == made.first);
                     return Deferred::map(Fd::close(made.second), [seen](unit) { return seen; });
                 });
         },
         "true File true"},
    });
}

// A pipe or socket pair whose one end cannot be recorded leaves no other end open behind it: the
// system gives the pair the lowest free numbers, the first end's (a pipe's read end) first.
struct Pipe_case {
    // Added to the failure output together with the maker's name, to tell the four combinations
    // apart.
    const char* name;
    // Arranges the refusal; answers the number the surviving end will have.
    std::function<int()> arrange;
};

// Ends the child once the descriptor is closed, which a helper thread does; fails when it is
// still open after `tries` looks, a hundredth of a second apart.
void end_once_closed(int d, int tries) {
    // Asked before the count is checked, so the look made with `tries` at 0 can still succeed.
    // Only EBADF proves the number is free; another error of fcntl would not.
    if (::fcntl(d, F_GETFD) == -1 && errno == EBADF) {
        test::end_child(true);
    }
    test::check(tries > 0, "the other end is closed");
    // Schedules the next look instead of sleeping, as a sleep in this callback would hold up the
    // scheduler.
    Deferred::upon(Clock::after(0.01), [d, tries](unit) { end_once_closed(d, tries - 1); });
}

TEST(UnixPair, AnEndThatCannotBeRecordedLeavesTheOtherClosed) {
    // Each child starts the test program afresh instead of being a bare fork, so it does not
    // inherit a process that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Pipe_case cases[] = {
        {"first end over a number a stale record still claims",
         [] {
             // Registers a record for this number and then frees the number without telling the
             // record. Recording a new descriptor under it is what the scheduler then refuses.
             const int stale = ::open("/dev/null", O_RDONLY);
             (void)Fd::create(Fd::Kind::File{}, Unix::File_descr::of_int(stale),
                              plinth::Info::of_string("stale"));
             // Closed behind the record's back, so the pipe's read end gets its number.
             ::close(stale);
             // Finds the two numbers the pair will get. `again` takes the stale number and `after`
             // the next free one, and closing both frees them: if they are 7 and 8, the first end
             // becomes 7 and is refused, so 8 is the one that must be closed.
             const int again = ::open("/dev/null", O_RDONLY);
             const int after = ::open("/dev/null", O_RDONLY);
             ::close(after);
             ::close(again);
             return after;
         }},
        {"second end beyond the scheduler's table",
         [] {
             rlimit r{};
             ::getrlimit(RLIMIT_NOFILE, &r);
             // The scheduler made its table while the limit was 100. Raising the limit now lets
             // the system hand out numbers past the table's end, provided the hard limit is at
             // least 2000.
             r.rlim_cur = 2000;
             ::setrlimit(RLIMIT_NOFILE, &r);
             const int table = static_cast<int>(
                 Fd_by_descr::num_file_descrs(Unix_scheduler::the_one_and_only(false).fd_by_descr));
             // Every number below the table's last taken, that one free.
             for (int d = ::open("/dev/null", O_RDONLY); d < table - 1; d = ::dup(d)) {
             }
             ::close(table - 1);
             // With a table of 1024 entries the first end would get 1023, which fits, and the
             // second 1024 or more, which does not. The survivor is therefore the first end.
             return table - 1;
         }},
    };
    // Each makes its pair and drops it; a refusal is its error.
    const std::pair<const char*, std::function<Deferred::t<unit>()>> makers[] = {
        {"pipe",
         [] {
             return Deferred::map(U::pipe(plinth::Info::of_string("p")),
                                  [](const U::pipe_ends&) { return unit{}; });
         }},
        {"socketpair",
         [] {
             (void)U::socketpair();
             // A refusal leaves this function as an exception, before this line. The try_with
             // around the maker turns it into the same error result as a failure of the deferred
             // pipe.
             return Deferred::unit_();
         }},
    };
    // Every maker meets every arrangement, each time in a new child, because an arrangement leaves
    // the process's descriptors and limit changed.
    for (const auto& [maker, make] : makers) {
        for (const Pipe_case& c : cases) {
            EXPECT_EXIT(
                {
                    // The scheduler's table then has its least size.
                    rlimit r{};
                    ::getrlimit(RLIMIT_NOFILE, &r);
                    r.rlim_cur = 100;
                    ::setrlimit(RLIMIT_NOFILE, &r);
                    Unix_scheduler::go_main([&c, &make] {
                        // Runs inside the scheduler, whose table the arrangements rely on. No
                        // descriptor may be opened between here and the making of the pair, or
                        // `other` would no longer be the surviving end's number.
                        const int other = c.arrange();
                        Deferred::upon(Monitor::try_with(make), [other](const auto& made) {
                            test::check(made.is_error(), "the pair is refused");
                            // The record and the descriptor are checked separately: the record
                            // must be gone or no longer open at once, while the number itself may
                            // take a while to be released.
                            std::optional<Fd::t> left = Fd_by_descr::find(
                                Unix_scheduler::the_one_and_only(false).fd_by_descr,
                                Unix::File_descr::of_int(other));
                            test::check(!left.has_value() || !Fd::is_open(*left),
                                        "no open record of the other end");
                            // 6000 looks a hundredth of a second apart allow about a minute before
                            // the case fails.
                            end_once_closed(other, 6000);
                        });
                    });
                },
                testing::ExitedWithCode(0), "")
                << maker << ": " << c.name;
        }
    }
}

// Unlike the layer's octal form, permissions here are decimal atoms.
TEST(UnixFilePerm, IsADecimalAtom) {
    // 0644 is 6 * 64 + 4 * 8 + 4 = 420. The same digits are read back as decimal, and an atom that
    // is no number is refused.
    EXPECT_EQ(Sexp::to_string_mach(U::sexp_of_file_perm(0644)), "420");
    EXPECT_EQ(U::file_perm_of_sexp(Sexp::atom("420")), 0644);
    EXPECT_TRUE(parenlib::test::catch_conv([] { U::file_perm_of_sexp(Sexp::atom("rw")); }).raised);
}

}  // namespace
}  // namespace nimbic
