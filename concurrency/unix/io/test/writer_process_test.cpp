/*
 * Runs writers under the full scheduler, each scenario in a child process that reports its result
 * through its exit status. A scenario's first job sets up descriptors and callbacks and returns; a
 * later callback calls end_child with one status for success and another for failure, and the
 * parent compares it with the expected one. Timers are reached by moving clock_offset forward,
 * which the scheduler sees through fake_now. The printing and shutdown tests instead send output
 * to a file that the parent reads once the child has exited.
 */
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "concurrency/kernel/core/clock.hpp"
#include "concurrency/kernel/core/scheduler.hpp"
#include "concurrency/unix/io/nimbic_print.hpp"
#include "concurrency/unix/io/writer.hpp"
#include "concurrency/unix/scheduler/fd.hpp"
#include "concurrency/unix/scheduler/sexp_failure.hpp"
#include "concurrency/unix/scheduler/shutdown.hpp"
#include "concurrency/unix/scheduler/test/writer_test_util.hpp"

namespace nimbic {
namespace {

using plinth::unit;
using test::contents;
using test::end_child;

// The scheduler's clock runs ahead of the real one by `clock_offset`, which the scenarios
// move forward to reach timers without waiting for them.
double clock_offset = 0;
// Adding to the offset makes every timer up to the new time due at once, while real time still
// moves the clock on between jumps.
plinth::Time::t fake_now() {
    return plinth::Time::now() + clock_offset;
}
// The delay is measured on the scheduler's clock, so a jump of clock_offset also brings `f`
// forward.
void after_a_moment(std::function<void()> f) {
    Deferred::upon(Clock::after(0.01), [f = std::move(f)](unit) { f(); });
}

std::pair<int, int> make_pipe() {
    int ends[2];
    if (::pipe(ends) != 0) {
        // No test expects status 90, so a failed pipe call shows up as a failed scenario.
        end_child(90);
    }
    return {ends[0], ends[1]};
}
Raw_fd::t fd_of(Raw_fd::Kind::t kind, int fd) {
    return Fd::create(kind, plinth::Plinth_unix::File_descr::of_int(fd),
                      plinth::Info::of_string("test"));
}
bool is_unix_error(const std::exception_ptr& e, int code) {
    try {
        // The monitor wraps what it reports, so the original exception is taken out before its
        // type is tested.
        std::rethrow_exception(Monitor::extract_exn(e));
    } catch (const plinth::Plinth_unix::Unix_error& u) {
        return u.error() == code;
    } catch (...) {
    }
    return false;
}

// Reads `fd` to its end on a thread of its own.
struct Drainer {
    explicit Drainer(int fd)
        : thread([this, fd] {
              char chunk[65536];
              ssize_t n;
              // The loop ends when read returns 0, which needs every write end of the pipe to be
              // closed, or on a read error.
              while ((n = ::read(fd, chunk, sizeof chunk)) > 0) {
                  got.append(chunk, static_cast<size_t>(n));
              }
          }) {}
    // Declared before `thread`, because members are built in this order and the thread appends to
    // `got` as soon as it starts. Other threads may read `got` only after joining.
    std::string got;
    std::thread thread;
};

// The letters repeat every 23 bytes, 'a' to 'w'. A lost or doubled block of 65536 bytes shifts the
// text by 65536 % 23 = 9 letters, so a comparison notices it, which a single repeated letter would
// not allow.
std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        s[i] = static_cast<char>('a' + i % 23);
    }
    return s;
}

struct Writer_scenario {
    const char* name;
    std::function<void()> first_job;
    // The exit status that means success; any other status fails the scenario.
    int status;
};

// Each entry runs in its own child, so statuses only need to differ within one entry.
const Writer_scenario scenarios[] = {
    {"a reader that left is reported to the writer's monitor, not by a signal",
     [] {
         auto [r, wfd] = make_pipe();
         ::close(r);
         Writer::t w = Writer::create(fd_of(Raw_fd::Kind::Fifo{}, wfd));
         // The handler is attached before the first write, so the error cannot arrive unobserved.
         Nimbic_stream::iter(Monitor::errors(Writer::monitor(w)), [w](const std::exception_ptr& e) {
             bool left = Deferred::is_determined(Writer::consumer_left(w));
             Writer::write(w, "dropped");
             // The dropped text is still counted: 1 byte for "x" and 7 for "dropped" make 8
             // received, while nothing is left to write.
             bool dropped = Writer::bytes_to_write(w) == 0 && w->bytes_received == 8;
             end_child(is_unix_error(e, EPIPE) && left && dropped ? 30 : 31);
         });
         Writer::write(w, "x");
     },
     30},
    {"a reader that left raises nothing when the writer is told so",
     [] {
         auto [r, wfd] = make_pipe();
         ::close(r);
         Writer::t w = Writer::create(fd_of(Raw_fd::Kind::Fifo{}, wfd),
                                      {.raise_when_consumer_leaves = false});
         Writer::write(w, "x");
         // With raising turned off, consumer_left is the only notice. The state is checked a
         // moment later, when the writer must have stopped for good.
         Deferred::upon(Writer::consumer_left(w), [w](unit) {
             after_a_moment(
                 [w] { end_child(Writer::detail::is_stopped_permanently(w) ? 32 : 33); });
         });
     },
     32},
    {"a full pipe takes the rest as its reader drains it",
     [] {
         auto [r, wfd] = make_pipe();
         auto drainer = std::make_shared<Drainer>(r);
         Writer::t w = Writer::create(fd_of(Raw_fd::Kind::Fifo{}, wfd));
         // More than a pipe holds by default on Linux, so the data can only go out in several
         // writes as the drainer makes room.
         const std::string data = pattern(300'000);
         Writer::write(w, data);
         Deferred::upon(Writer::flushed(w), [w, wfd, drainer, data](unit) {
             ::close(wfd);
             // The write end is closed just before this join. Otherwise the drainer would keep
             // waiting for more data and the join would never return.
             drainer->thread.join();
             end_child(drainer->got == data && Writer::bytes_written(w) == 300'000 ? 34 : 35);
         });
     },
     34},
    {"a regular file is written on a helper thread",
     [] {
         char path[] = "/tmp/writer_file_XXXXXX";
         // The name is removed right after creation; the file lives on until its descriptor is
         // closed, so nothing has to be cleaned up.
         int fd = ::mkstemp(path);
         ::unlink(path);
         Writer::t w = Writer::create(fd_of(Raw_fd::Kind::File{}, fd));
         // The counter is compared with its earlier value, so only the 9 bytes of "on a file" have
         // to be accounted for.
         int64_t before = Io_stats::get(Writer::io_stats(), Raw_fd::Kind::File{});
         Writer::write(w, "on a file");
         Deferred::upon(Writer::flushed(w), [fd, before](unit) {
             char got[16] = {};
             // Reads from offset 0 explicitly, because the write has moved the descriptor's own
             // position to the end of the text.
             ssize_t n = ::pread(fd, got, sizeof got, 0);
             bool counted = Io_stats::get(Writer::io_stats(), Raw_fd::Kind::File{}) == before + 9;
             end_child(n == 9 && std::string(got) == "on a file" && counted ? 36 : 37);
         });
     },
     36},
    {"a close flushes, closes the descriptor once and then refuses writes",
     [] {
         auto [r, wfd] = make_pipe();
         Raw_fd::t fd = fd_of(Raw_fd::Kind::Fifo{}, wfd);
         Writer::t w = Writer::create(fd);
         Writer::write(w, "abc");
         Deferred::t<unit> first = Writer::close(w);
         // Closing again must hand back the very same deferred, not start a second close.
         Deferred::t<unit> second = Writer::close(w);
         // Accepted although close was called: the writer is still flushing, so "d" follows "abc"
         // and the reader finds 4 bytes.
         Writer::write(w, "d");
         bool same = first.raw == second.raw;
         Deferred::upon(first, [w, r, fd, same](unit) {
             char got[8] = {};
             ssize_t n = ::read(r, got, sizeof got);
             bool refused = false;
             try {
                 // Once the close has completed, the same call must throw.
                 Writer::write(w, "e");
             } catch (const plinth::Info::Exn& e) {
                 refused = parenlib::Sexp::to_string(plinth::Info::sexp_of_t(e.info()))
                               .starts_with("(\"attempt to use closed writer\"");
             }
             end_child(same && n == 4 && std::string(got) == "abcd" && Raw_fd::is_closed(fd) &&
                               refused
                           ? 38
                           : 39);
         });
     },
     38},
    {"a close waits for the pipes feeding the writer",
     [] {
         auto [r, wfd] = make_pipe();
         Writer::t w = Writer::create(fd_of(Raw_fd::Kind::Fifo{}, wfd));
         Pipe::Writer::t<std::string> p = Writer::pipe(w);
         // Both strings are still in the pipe when the close is requested, so finding all 3 bytes
         // shows that close waited for the pipe to be emptied into the writer.
         Pipe::write_without_pushback(p, std::string("ab"));
         Pipe::write_without_pushback(p, std::string("c"));
         Deferred::upon(Writer::close(w), [r](unit) {
             char got[8] = {};
             ssize_t n = ::read(r, got, sizeof got);
             end_child(n == 3 && std::string(got) == "abc" ? 47 : 48);
         });
     },
     47},
    {"a socket whose peer does not read is closed after 5 seconds with data unwritten",
     [] {
         int ends[2];
         ::socketpair(AF_UNIX, SOCK_STREAM, 0, ends);
         Raw_fd::t fd = fd_of(Raw_fd::Kind::Socket{Raw_fd::Kind::socket_state::Active}, ends[0]);
         Writer::t w = Writer::create(fd);
         // More than the socket's buffers take while nobody reads the other end, so the flush
         // cannot finish.
         Writer::write(w, pattern(4'000'000));
         Deferred::t<unit> closed = Writer::close(w);
         // Together with the timer below this brackets the timeout. The clock jumps to about 4
         // seconds, the check at 4.5 must find the close still pending, and a further jump of 1
         // leads to about 5.5, past the 5 second limit.
         after_a_moment([] { clock_offset += 4; });
         Deferred::upon(closed, [w, fd](unit) {
             end_child(Writer::bytes_to_write(w) > 0 && Raw_fd::is_closed(fd) ? 40 : 41);
         });
         Deferred::upon(Clock::after(4.5), [closed](unit) {
             if (Deferred::is_determined(closed)) {
                 // The close gave up before its 5 seconds were over.
                 end_child(42);
             }
             clock_offset += 1;
         });
     },
     40},
    {"data older than the limit is reported each second while it waits",
     [] {
         auto [r, wfd] = make_pipe();
         Writer::t w = Writer::create(fd_of(Raw_fd::Kind::Fifo{}, wfd));
         // Nothing reads the pipe, so part of the data stays in the writer and grows old.
         Writer::write(w, pattern(200'000));
         auto reports = std::make_shared<int>(0);
         Nimbic_stream::iter(Monitor::errors(Writer::monitor(w)), [w, reports](
                                                                      const std::exception_ptr& e) {
             if (!test::describe_exn(e).starts_with("(\"writer buffer has data older than\"(2m(")) {
                 end_child(43);
             }
             // One report could be a single event; the second shows that reporting goes on. Each
             // report moves the clock by another second so that the next one falls due.
             if (++*reports == 2) {
                 end_child(44);
             }
             clock_offset += 1;
         });
         after_a_moment([] {
             // The clock moves in two steps, 1.5 seconds and then 120, which add up to more than
             // the 2m named in the report.
             clock_offset += 1.5;
             after_a_moment([] { clock_offset += 120; });
         });
     },
     44},
    {"a periodic writer waits its span between writes",
     [] {
         auto [r, wfd] = make_pipe();
         auto drainer = std::make_shared<Drainer>(r);
         // The age limit is off because the jumps of 60 seconds below would soon exceed two
         // minutes and raise an error about old data.
         Writer::t w = Writer::create(
             fd_of(Raw_fd::Kind::Fifo{}, wfd),
             {.syscall = Writer::Periodic{60.0}, .buffer_age_limit = Writer::Unlimited{}});
         Writer::write(w, pattern(200'000));
         // The callback holds the drainer only to keep it alive: destroying a std::thread that has
         // not been joined terminates the process.
         Deferred::upon(Writer::flushed(w), [drainer](unit) { end_child(45); });
         after_a_moment([w] {
             // The drainer keeps the pipe empty, so only the 60 second span can be holding back
             // the rest. Everything written by now would mean the span was ignored.
             if (Writer::bytes_written(w) == 200'000) {
                 end_child(46);
             }
             // Each tick lets one more period pass until the flush completes.
             Clock::every(0.01, [] { clock_offset += 60; });
         });
     },
     45},
    {"a periodic writer's NaN span is refused by the clock, in the writer's monitor",
     [] {
         auto [r, wfd] = make_pipe();
         Writer::t w = Writer::create(
             fd_of(Raw_fd::Kind::Fifo{}, wfd),
             {.syscall = Writer::Periodic{std::nan("")}, .buffer_age_limit = Writer::Unlimited{}});
         // The refused time must surface here, in the writer's own monitor, with the clock's
         // message.
         Nimbic_stream::iter(Monitor::errors(Writer::monitor(w)), [](const std::exception_ptr& e) {
             end_child(test::describe_exn(e) == "\"Clock_event.at got NaN time\"" ? 47 : 48);
         });
         // More than the pipe holds: the first write leaves the rest for the next period.
         Writer::write(w, pattern(200'000));
         (void)r;
     },
     47},
};

struct Writer_in_process : testing::Test {
    // In this style the child runs the test binary afresh instead of continuing from a fork, so it
    // starts with its own unchanged globals and without threads left over from the parent.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(Writer_in_process, WritesFlushesClosesAndReportsFailures) {
    for (const Writer_scenario& c : scenarios) {
        EXPECT_EXIT(
            {
                Wall_clock::set(fake_now);
                Unix_scheduler::go_main(c.first_job);
            },
            testing::ExitedWithCode(c.status), "")
            << c.name;
    }
}

// A file named after the test process, which its death-test children find too.
std::string shared_file(const char* name, bool in_child) {
    // The child uses its parent's id and the parent its own, so both arrive at the same path.
    return testing::TempDir() + "writer_" + name + "_" +
           std::to_string(in_child ? ::getppid() : ::getpid());
}
// All targets share one open file and so one file position, which keeps output through 1 and 2
// from overwriting each other. Call it before the standard writers are first used, since whether
// they are one writer depends on where 1 and 2 lead.
void redirect(const std::string& path, std::initializer_list<int> targets) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (int t : targets) {
        ::dup2(fd, t);
    }
    ::close(fd);
}

TEST_F(Writer_in_process, ShutdownFlushesOpenWriters) {
    EXPECT_EXIT(
        {
            std::string path = shared_file("shutdown", true);
            int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            Unix_scheduler::go_main([fd] {
                Writer::t w = Writer::create(fd_of(Raw_fd::Kind::File{}, fd));
                Writer::write(w, pattern(500'000));
                // Called with the data still unwritten and no flush requested, so the file is
                // complete only if shutdown itself flushes.
                Shutdown::shutdown(0);
            });
        },
        testing::ExitedWithCode(0), "");
    std::string path = shared_file("shutdown", false);
    EXPECT_EQ(contents(path), pattern(500'000));
    std::remove(path.c_str());
}

TEST_F(Writer_in_process, PrintingToOneFileKeepsOneOrder) {
    EXPECT_EXIT(
        {
            redirect(shared_file("print", true), {1, 2});
            Unix_scheduler::go_main([] {
                // Both descriptors lead to one file, so both names must give one writer; two
                // separate buffers could not keep the order of the calls.
                if (Writer::stdout_() != Writer::stderr_()) {
                    end_child(50);
                }
                using namespace Nimbic_print;
                print_string("a");
                eprintf("%s", "b");
                // The flush directive writes nothing here.
                printf("c%d%!", 1);
                // Qualified: unqualified, a format alone ties with the C library's.
                Nimbic_print::printf("%%");
                print_char(' ');
                print_int(-42);
                // These values cover the float format: a whole number keeps a bare point, as in
                // "1.", and at most 12 significant digits are printed, so 123456789012345 becomes
                // 1.23456789012e+14.
                for (double x : {1.0, 0.1, 1e20, 123456789012345.0, 0.5}) {
                    print_char(' ');
                    print_float(x);
                }
                print_endline("");
                prerr_endline("x");
                prerr_int(7);
                prerr_float(2.5);
                prerr_char('!');
                print_newline();
                prerr_string("y");
                prerr_newline();
                // Ends without a newline or a flush, so the last "z" depends on the shutdown
                // below.
                fprintf(Writer::stdout_(), "%s", "z");
                Shutdown::shutdown(0);
            });
        },
        testing::ExitedWithCode(0), "");
    std::string path = shared_file("print", false);
    EXPECT_EQ(contents(path), "abc1% -42 1. 0.1 1e+20 1.23456789012e+14 0.5\nx\n72.5!\ny\nz");
    std::remove(path.c_str());
}

TEST_F(Writer_in_process, AnUncaughtErrorFirstWritesWhatTheStandardWritersHold) {
    EXPECT_EXIT(
        {
            redirect(shared_file("uncaught", true), {1});
            Unix_scheduler::go_main([] {
                // Only descriptor 1 was redirected, so this goes to the file while "marker " goes
                // to the error stream that the death test matches.
                Nimbic_print::print_string("kept");
                Nimbic_print::eprintf("%s", "marker ");
                // The pattern wants "marker " ahead of the error text, so the held output has to
                // be written before the report.
                throw parenlib::Failure("stop here");
            });
        },
        testing::ExitedWithCode(1), "^marker (.|\n)*stop here");
    std::string path = shared_file("uncaught", false);
    EXPECT_EQ(contents(path), "kept");
    std::remove(path.c_str());
}

TEST_F(Writer_in_process, StandardOutputAndErrorOnDifferentFilesHaveTwoWriters) {
    EXPECT_EXIT(
        {
            redirect(shared_file("two", true), {1});
            redirect("/dev/null", {2});
            Unix_scheduler::go_main(
                [] { end_child(Writer::stdout_() != Writer::stderr_() ? 51 : 52); });
        },
        testing::ExitedWithCode(51), "");
    std::remove(shared_file("two", false).c_str());
}

}  // namespace
}  // namespace nimbic
