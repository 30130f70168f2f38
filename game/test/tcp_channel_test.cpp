// Line channels over a connection: lines in and out, the bound on a line, the protocol log,
// and a peer that hangs up.

#include "game/tcp_channel.hpp"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/plinth/lib/core/info.hpp"
#include "base/plinth/lib/core/plinth_printf.hpp"
#include "concurrency/kernel/core/clock.hpp"
#include "concurrency/kernel/core/monitor.hpp"
#include "concurrency/unix/scheduler/fd.hpp"
#include "concurrency/unix/scheduler/nimbic_scheduler.hpp"

namespace varadezoz_aro {
namespace {

namespace Deferred = nimbic::Deferred;
using plinth::unit;

// Ends the test's child process from inside a callback. `_Exit` runs no destructors or exit
// handlers, so threads and the scheduler cannot hold it up, but it does not flush streams either;
// hence the flush by hand.
[[noreturn]] void end_child(bool ok, const char* what) {
    if (!ok) {
        plinth::Plinth_printf::eprintf("does not hold: %s\n", what);
    }
    std::fflush(stderr);
    std::_Exit(ok ? 0 : 1);
}

// Stops at the first newline, not at end of stream: the channel's end stays open, and waiting for
// it to close would block forever.
std::string read_all(int fd) {
    std::string out;
    char buf[256];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) {
        out.append(buf, static_cast<size_t>(n));
        if (out.find('\n') != std::string::npos) {
            break;
        }
    }
    return out;
}

// Sends lines until one fails, at most `left` more.
void send_until_refused(const Line_channel::t& ch, int left) {
    Deferred::upon(ch.send("more"), [ch, left](bool sent) {
        if (!sent) {
            end_child(true, "");
        }
        if (left == 0) {
            end_child(false, "a write to a peer that left fails");
        }
        Deferred::upon(nimbic::Clock::after(0.01),
                       [ch, left](const unit&) { send_until_refused(ch, left - 1); });
    });
}

// Plays one conversation over a socket pair, the channel on one end and plain reads and writes on
// the other. The steps are nested callbacks, so each starts only when the one before it is
// decided, and the process leaves through `end_child`.
[[noreturn]] void exchange() {
    nimbic::Nimbic_scheduler::go_main([] {
        int fds[2];
        ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
        int peer = fds[1];
        nimbic::Fd::t fd = nimbic::Fd::create(
            nimbic::Fd::Kind::Socket{nimbic::Fd::Kind::socket_state::Active},
            plinth::Plinth_unix::File_descr::of_int(fds[0]), plinth::Info::of_string("pair"));
        nimbic::Reader::t r = nimbic::Reader::create(fd);
        nimbic::Writer::t w = nimbic::Writer::create(fd);
        // The process id keeps test processes that run at the same time from writing to one log.
        const std::string log_path =
            testing::TempDir() + "channel." + std::to_string(::getpid()) + ".log";
        Deferred::upon(nimbic::Writer::open_file(log_path), [=](const nimbic::Writer::t& log) {
            // The bound is 8 bytes: "hello" fits with 5 and "123456789" is one too long. Both
            // arrive in a single write of 6 + 10 = 16 bytes, so the channel also has to keep the
            // second line for the next receive.
            Line_channel::t ch = Line_channel::of_connection(
                r, w, Line_channel::log{log, [](const std::string&) {}}, 8);
            ::write(peer, "hello\n123456789\n", 16);
            Deferred::upon(ch.receive(), [=](const Line_channel::received& first) {
                const auto* line = std::get_if<Line_channel::Line>(&first);
                if (line == nullptr || line->text != "hello") {
                    end_child(false, "the first line");
                }
                Deferred::upon(ch.receive(), [=](const Line_channel::received& second) {
                    if (!std::holds_alternative<Line_channel::Too_long>(second)) {
                        end_child(false, "a line past the bound");
                    }
                    // The log is read as soon as the send is decided, so the line has to be in the
                    // file by then and not in a buffer.
                    Deferred::upon(ch.send("(time 0)"), [=](bool sent) {
                        std::ifstream in(log_path);
                        std::string logged;
                        std::getline(in, logged);
                        // The order of the checks matters: a failed send is caught first, because
                        // `read_all` would otherwise wait for a line that may not come.
                        if (!sent || read_all(peer) != "(time 0)\n" || logged != "(time 0)") {
                            end_child(false, "a line goes out, then to the log");
                        }
                        ::close(peer);
                        // With the peer closed, a send has to report false instead of ending the
                        // process by a signal.
                        send_until_refused(ch, 100);
                    });
                });
            });
        });
    });
}

TEST(Tcp_channel, LinesBoundLogAndHangUp) {
    // In this style the child process starts the test program afresh instead of going on from a
    // fork, which suits a body that starts a scheduler and its threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exchange(), testing::ExitedWithCode(0), "");
}

// A connection's writer over one end of a socket pair; the other end.
std::pair<nimbic::Writer::t, int> pair_writer() {
    int fds[2];
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
    nimbic::Fd::t fd = nimbic::Fd::create(
        nimbic::Fd::Kind::Socket{nimbic::Fd::Kind::socket_state::Active},
        plinth::Plinth_unix::File_descr::of_int(fds[0]), plinth::Info::of_string("pair"));
    return {nimbic::Writer::create(fd), fds[1]};
}

// Sends `n` numbered lines one after the other, then `done`.
void send_lines(const Line_channel::t& ch, int i, int n, const std::function<void()>& done) {
    if (i == n) {
        done();
        return;
    }
    Deferred::upon(ch.send(std::to_string(i)), [=](bool sent) {
        if (!sent) {
            end_child(false, "every line reaches the peer");
        }
        send_lines(ch, i + 1, n, done);
    });
}

struct failing_log {
    const char* name;
    std::string path;
    rlim_t size_limit;
    std::string why;
};

// Lines through a channel whose log is `l.path` under a file size limit.
[[noreturn]] void through_failing_log(const failing_log& l) {
    ::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
    // process. The limit holds for the whole process, so this may run only in a child of its own.
    rlimit limit{l.size_limit, l.size_limit};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    nimbic::Nimbic_scheduler::go_main([l] {
        auto [w, peer] = pair_writer();
        // The peer's bytes are read and dropped so that the socket never fills and stalls a send.
        // The thread blocks in `read`, so it is detached and ends with the process.
        std::thread([peer] {
            char buf[4096];
            while (::read(peer, buf, sizeof buf) > 0) {
            }
        }).detach();
        // The callbacks are copied, so the list is shared through a pointer; a list captured by
        // value would leave the final check with an empty copy.
        auto reasons = std::make_shared<std::vector<std::string>>();
        Deferred::upon(nimbic::Writer::open_file(l.path), [=](const nimbic::Writer::t& log) {
            Line_channel::t ch = Line_channel::of_connection(
                nimbic::Reader::create(nimbic::Writer::fd(w)), w,
                Line_channel::log{log,
                                  [reasons](const std::string& why) { reasons->push_back(why); }},
                8);
            // The numbers 0 to 199 with their newlines come to 20 + 270 + 400 = 690 bytes, well
            // past the limit of 100, so the log fails partway and many lines follow without it.
            send_lines(ch, 0, 200, [=] {
                // Comparing the whole list checks the count as well as the text: a second report
                // for a later line would make it longer.
                end_child(*reasons == std::vector<std::string>{l.why} &&
                              nimbic::Writer::is_closed(log),
                          "the log is dropped once, with its reason");
            });
        });
    });
}

// A log that fails, at its first write or later (a file size limit), is dropped with its
// reason once; the lines go on reaching the peer.
TEST(Tcp_channel, ALogThatFailsIsDroppedOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string file = testing::TempDir() + "channel_limit." + std::to_string(::getpid());
    // The device refuses the first write, while the file accepts some lines before it reaches its
    // limit, so both an early and a late failure are covered.
    const failing_log rows[] = {
        {"a full device", "/dev/full", RLIM_INFINITY, "No space left on device"},
        {"a file past its size limit", file, 100, "File too large"},
    };
    for (const failing_log& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EXIT(through_failing_log(r), testing::ExitedWithCode(0), "");
    }
    std::remove(file.c_str());
}

// Each write waits on its writer's flush, its reader's leaving and its errors; once it is
// decided, none of them keeps anything of it.
TEST(Tcp_channel, AWriteLeavesNothingOnItsWriter) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(nimbic::Nimbic_scheduler::go_main([] {
                    auto [w, peer] = pair_writer();
                    std::thread([peer] {
                        char buf[4096];
                        while (::read(peer, buf, sizeof buf) > 0) {
                        }
                    }).detach();
                    Line_channel::t ch = Line_channel::of_connection(
                        nimbic::Reader::create(nimbic::Writer::fd(w)), w, std::nullopt, 8);
                    // A thousand sends over one writer make a leak plain: one handler left by each
                    // would give a count near 1000 and not 0.
                    send_lines(ch, 0, 1000, [w] {
                        // Adds up the handlers still waiting for the reader to leave and those
                        // waiting for the writer's errors. It runs after the last send is decided,
                        // when none should remain.
                        int64_t kept =
                            nimbic::Writer::consumer_left(w).raw->squash()->handler_count() +
                            nimbic::Monitor::errors(nimbic::Writer::monitor(w))
                                .raw->squash()
                                ->handler_count();
                        end_child(kept == 0, "no handler is left on the writer");
                    });
                }),
                testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace varadezoz_aro
