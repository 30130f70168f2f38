/*
 * Exercises client connections and the forking server over loopback. A forked child runs the
 * server, which never returns, while the test process connects, talks to it and finally kills it.
 * The other tests cover the failures: a refused connection must leave no descriptor open, and a
 * port in use must stop the server with an error naming the address.
 */
#include "base/plinth/lib/os/net/unix_connections.hpp"

#include <csignal>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/plinth/lib/os/io/test/unix_test_support.hpp"
#include "base/plinth/lib/os/io/unix_channels.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/plinth/lib/os/net/unix_socket_options.hpp"

namespace plinth::Plinth_unix {
namespace {

sockaddr loopback(int64_t port) {
    return ADDR_INET{Inet_addr::of_string("127.0.0.1"), port};
}

// A loopback port that was free a moment ago.
int64_t free_port() {
    const File_descr::t s = socket(socket_domain::PF_INET_, socket_type::SOCK_STREAM_, 0);
    // Port 0 lets the system choose a free port, which `getsockname` then reads back.
    bind(s, loopback(0));
    const int64_t port = std::get<ADDR_INET>(getsockname(s)).port;
    close(s);
    return port;
}

int open_descriptors() {
    int n = 0;
    for (int fd = 0; fd < 1024; ++fd) {
        // F_GETFD fails on a number that is not open, so each open descriptor below 1024 adds one.
        n += ::fcntl(fd, F_GETFD) != -1;
    }
    return n;
}

TEST(ConnectionsTest, RefusedConnectionsLeaveNothingOpen) {
    const int before = open_descriptors();
    EXPECT_EQ(test::unix_error_of([] { open_connection(loopback(1)); }),
              "(Unix.Unix_error\"Connection refused\"connect\"((addr (ADDR_INET 127.0.0.1 1)))\")");
    EXPECT_EQ(open_descriptors(), before);
}

TEST(ConnectionsTest, AServerAnswersEachConnectionInItsOwnProcess) {
    const int64_t port = free_port();
    const pid_t server = ::fork();
    if (server == 0) {
        try {
            establish_server(
                [](const In_channel::t& in, const Out_channel::t& out) {
                    // The loop ends at end of file, which arrives when the client shuts down its
                    // sending side.
                    while (std::optional<std::string> line = In_channel::input_line(in)) {
                        Out_channel::output_lines(out, {"got " + *line});
                    }
                },
                loopback(port));
        } catch (...) {
            // A server that cannot start must not go on running the tests.
        }
        ::_exit(1);
    }
    // The server listens once its process has started, which a loaded machine may hold back
    // for long: up to a minute of tries.
    std::optional<std::pair<In_channel::t, Out_channel::t>> conn;
    // 30,000 tries with a pause of 2 ms each make the 60 seconds.
    for (int tries = 0; !conn && tries < 30'000; ++tries) {
        try {
            conn = open_connection(loopback(port));
        } catch (const Unix_error&) {
            ::usleep(2000);
        }
    }
    ASSERT_TRUE(conn.has_value());
    auto [in, out] = *conn;
    // Only ends the read of a hung server's answer.
    set_in_channel_timeout(in, 60.5);
    EXPECT_EQ(getsockopt_float(fd_of_in_channel(in), socket_float_option::SO_RCVTIMEO_), 60.5);
    Out_channel::output_lines(out, {"a", "b"});
    // The lines have to leave the buffer before the sending side is shut down, since nothing can
    // be sent after that.
    Out_channel::flush(out);
    // Gives the server its end of file. Its process then flushes and exits, which closes the
    // connection and lets `input_lines` below finish.
    shutdown_connection(in);
    EXPECT_EQ(In_channel::input_lines(in), (std::vector<std::string>{"got a", "got b"}));
    In_channel::close(in);
    Out_channel::close(out);
    ::kill(server, SIGKILL);
    ::waitpid(server, nullptr, 0);

    EXPECT_THROW(set_out_channel_timeout(out, 1.0), parenlib::Sys_error);
}

TEST(ConnectionsTest, ABusyPortStopsTheServer) {
    const File_descr::t s = socket(socket_domain::PF_INET_, socket_type::SOCK_STREAM_, 0);
    bind(s, loopback(0));
    // `establish_server` sets SO_REUSEADDR, but a socket that is already listening still makes its
    // `bind` fail on Linux.
    listen(s, 1);
    const sockaddr taken = getsockname(s);
    const std::string port = std::to_string(std::get<ADDR_INET>(taken).port);
    EXPECT_EQ(test::unix_error_of([&] { establish_server([](auto&, auto&) {}, taken); }),
              "(Unix.Unix_error\"Address already in use\"bind\"((addr (ADDR_INET 127.0.0.1 " +
                  port + ")))\")");
    close(s);
}

}  // namespace
}  // namespace plinth::Plinth_unix
