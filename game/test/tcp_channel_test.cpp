// Line channels over a connection: lines in and out, the bound on a line, the protocol log,
// and a peer that hangs up.

#include "game/tcp_channel.hpp"

#include <cstdio>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/plinth/lib/core/info.hpp"
#include "base/plinth/lib/core/plinth_printf.hpp"
#include "concurrency/kernel/core/clock.hpp"
#include "concurrency/unix/scheduler/fd.hpp"
#include "concurrency/unix/scheduler/nimbic_scheduler.hpp"

namespace varadezoz_aro {
namespace {

namespace Deferred = nimbic::Deferred;
using plinth::unit;

[[noreturn]] void end_child(bool ok, const char* what) {
    if (!ok) {
        plinth::Plinth_printf::eprintf("does not hold: %s\n", what);
    }
    std::fflush(stderr);
    std::_Exit(ok ? 0 : 1);
}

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
        const std::string log_path =
            testing::TempDir() + "channel." + std::to_string(::getpid()) + ".log";
        Deferred::upon(nimbic::Writer::open_file(log_path), [=](const nimbic::Writer::t& log) {
            Line_channel::t ch = Line_channel::of_connection(r, w, log, 8);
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
                    Deferred::upon(ch.send("(time 0)"), [=](bool sent) {
                        std::ifstream in(log_path);
                        std::string logged;
                        std::getline(in, logged);
                        if (!sent || read_all(peer) != "(time 0)\n" || logged != "(time 0)") {
                            end_child(false, "a line goes out, then to the log");
                        }
                        ::close(peer);
                        send_until_refused(ch, 100);
                    });
                });
            });
        });
    });
}

TEST(Tcp_channel, LinesBoundLogAndHangUp) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exchange(), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace varadezoz_aro
