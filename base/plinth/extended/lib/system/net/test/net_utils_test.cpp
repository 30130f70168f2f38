/*
 * Checks connecting with a time-out over loopback, through the Net_utils calls and through
 * Tcp::with_connection, in three situations: a refused connection, a handshake that stays
 * unanswered and a connection that succeeds. Two fixtures play the far end, a listener whose
 * accept queue can be filled and a port that is bound but not listening. Most tests compare the
 * process's count of open descriptors before and after the call. The fixture's own sockets are in
 * that count, so it has to be built, and its queue filled, before the first count is taken.
 */
#include "base/plinth/extended/lib/system/net/net_utils.hpp"

#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>

#include "base/plinth/extended/lib/system/net/tcp.hpp"
#include "base/plinth/extended/lib/system/process/fd_leak_check.hpp"
#include "base/plinth/lib/os/files/unix_select.hpp"
#include "base/plinth/lib/os/io/unix_channels.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/plinth/lib/os/net/unix_socket_options.hpp"
#include "base/plinth/lib/os/net/unix_sockets.hpp"

namespace {

namespace Nu = plinth_extended::Net_utils;
namespace Tcp = plinth_extended::Tcp;
namespace Unix = plinth::Plinth_unix;

Unix::sockaddr net_utils_loopback(int64_t port) {
    return Unix::ADDR_INET{Unix::Inet_addr::localhost(), port};
}

// A listener on 127.0.0.1 and an ephemeral port; closed with the fixture.
struct NetUtilsListener {
    Unix::File_descr::t fd = Nu::tcp_socket();
    int64_t port = 0;
    // Client sockets made by fill_backlog, the one that timed out included; the destructor closes
    // them.
    std::vector<Unix::File_descr::t> queued;
    explicit NetUtilsListener(int64_t backlog = 8) {
        // Port 0 makes the kernel choose a free port, so the number has to be read back from the
        // bound socket.
        Unix::bind(fd, net_utils_loopback(0));
        Unix::listen(fd, backlog);
        port = Nu::port_of_sockaddr(Unix::getsockname(fd));
    }
    // Connections that nobody accepts until the accept queue is full: from then on the
    // listener drops the handshakes.
    void fill_backlog() {
        // How many connections the kernel queues is not exactly the backlog asked for (Linux still
        // queues one at 0), so the loop connects until an attempt stalls instead of counting.
        // Sixteen attempts are only an upper bound.
        for (int i = 0; i < 16; ++i) {
            const Unix::File_descr::t c = Nu::tcp_socket();
            // Stored before the connect, so that the destructor closes it also when the attempt
            // times out or throws.
            queued.push_back(c);
            // False means no handshake within 0.2 s, which is taken as the sign of a full queue.
            if (!Nu::connect_tmout(c, net_utils_loopback(port), Unix::After{0.2})) {
                return;
            }
        }
        // Without a full queue the time-out tests would simply connect, so the set-up fails here
        // instead.
        throw std::runtime_error("the listener never dropped a handshake");
    }
    ~NetUtilsListener() {
        for (Unix::File_descr::t c : queued) {
            Unix::close(c);
        }
        Unix::close(fd);
    }
};

// A port nobody listens on: bound, never listening.
struct NetUtilsClosedPort {
    Unix::File_descr::t fd = Nu::tcp_socket();
    int64_t port;
    NetUtilsClosedPort() {
        // Holding the bind for the life of the fixture keeps the kernel from handing this port to
        // another socket that might listen on it.
        Unix::bind(fd, net_utils_loopback(0));
        port = Nu::port_of_sockaddr(Unix::getsockname(fd));
    }
    ~NetUtilsClosedPort() { Unix::close(fd); }
};

// A failing fcntl answers -1, which has all bits set, so a bad descriptor counts as not blocking
// and fails the expectation.
bool net_utils_is_blocking(Unix::File_descr::t fd) {
    return (::fcntl(Unix::File_descr::to_int(fd), F_GETFL) & O_NONBLOCK) == 0;
}

TEST(NetUtils, AddressParts) {
    const Unix::sockaddr inet = net_utils_loopback(80);
    const Unix::sockaddr local = Unix::ADDR_UNIX{"/tmp/sock"};
    EXPECT_EQ(Nu::string_of_sockaddr(inet), "127.0.0.1");
    EXPECT_EQ(Nu::string_of_sockaddr(local), "/tmp/sock");
    EXPECT_EQ(Nu::port_of_sockaddr(inet), 80);
    EXPECT_EQ(Nu::inet_addr_of_sockaddr(inet), Unix::Inet_addr::localhost());
    // Each of these calls needs an internet address, and its message is compared whole, so the
    // text in front of the colon must be the name of the function that was called.
    struct {
        const char* message;
        std::function<void()> call;
    } const unix_cases[] = {
        {"port_of_sockaddr: ADDR_UNIX", [&] { Nu::port_of_sockaddr(local); }},
        {"inet_addr_of_sockaddr: ADDR_UNIX", [&] { Nu::inet_addr_of_sockaddr(local); }},
        {"h_name_of_sockaddr: ADDR_UNIX", [&] { Nu::h_name_of_sockaddr(local); }},
        {"h_name_or_string_of_sockaddr: ADDR_UNIX",
         [&] { Nu::h_name_or_string_of_sockaddr(local); }},
    };
    for (const auto& c : unix_cases) {
        try {
            c.call();
            ADD_FAILURE() << c.message;
        } catch (const parenlib::Failure& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
}

TEST(NetUtils, ConnectRefusedNamesTheConnect) {
    NetUtilsClosedPort closed;
    const int64_t before = plinth_extended::Fd_leak_check::get_num_open_fds();
    try {
        // The 5 s are not meant to run out: loopback refuses at once, and the refusal must surface
        // as the kernel's error and not as a time-out.
        Nu::open_fd_connection_tmout(Unix::After{5.0}, 1.0, 1.0, net_utils_loopback(closed.port));
        ADD_FAILURE() << "connected";
    } catch (const Unix::Unix_error& e) {
        EXPECT_EQ(e.error(), ECONNREFUSED);
        EXPECT_EQ(e.function(), "connect");
        // The argument is empty here, while Tcp::with_connection puts the host and port in it.
        EXPECT_EQ(e.argument(), "");
    }
    EXPECT_EQ(plinth_extended::Fd_leak_check::get_num_open_fds(), before);
}

TEST(NetUtils, TimeoutAgainstAFullBacklogLeavesNoDescriptor) {
    NetUtilsListener listener(0);
    listener.fill_backlog();
    // Taken after fill_backlog, whose sockets stay open until the fixture ends and so appear in
    // both counts.
    const int64_t before = plinth_extended::Fd_leak_check::get_num_open_fds();
    EXPECT_THROW(
        Nu::open_connection_tmout(Unix::After{0.2}, 1.0, 1.0, net_utils_loopback(listener.port)),
        Nu::Timeout);
    EXPECT_EQ(plinth_extended::Fd_leak_check::get_num_open_fds(), before);
}

TEST(NetUtils, ConnectedSocketIsBlockingWithItsTimeouts) {
    NetUtilsListener listener;
    // Nobody accepts in this test: the kernel completes the handshake for the listener's queue,
    // which is enough for connect to succeed. The two time-outs differ so that a swap of receive
    // and send would show.
    const Unix::File_descr::t fd =
        Nu::open_fd_connection_tmout(Unix::Never{}, 1.5, 2.5, net_utils_loopback(listener.port));
    EXPECT_TRUE(net_utils_is_blocking(fd));
    EXPECT_DOUBLE_EQ(Unix::getsockopt_float(fd, Unix::socket_float_option::SO_RCVTIMEO_), 1.5);
    EXPECT_DOUBLE_EQ(Unix::getsockopt_float(fd, Unix::socket_float_option::SO_SNDTIMEO_), 2.5);
    Unix::close(fd);

    auto [in, out] =
        Nu::open_connection_tmout(Unix::After{5.0}, 1.0, 1.0, net_utils_loopback(listener.port));
    // Holds for the socket's own port, which the kernel chose, and would fail for the port of the
    // peer.
    EXPECT_NE(Nu::port_of_in_channel(in), listener.port);
    // Replaces the 1.0 s given at opening, and is read back from the descriptor under the output
    // channel.
    Nu::set_out_channel_timeout(out, 0.5);
    EXPECT_DOUBLE_EQ(Unix::getsockopt_float(Unix::fd_of_out_channel(out),
                                            Unix::socket_float_option::SO_SNDTIMEO_),
                     0.5);
    plinth::In_channel::close(in);
    plinth::Out_channel::close(out);
}

TEST(Tcp, RefusedNamesHostAndPort) {
    NetUtilsClosedPort closed;
    const int64_t before = plinth_extended::Fd_leak_check::get_num_open_fds();
    try {
        Tcp::with_connection("127.0.0.1", closed.port, [](auto&, auto&) { return 0; });
        ADD_FAILURE() << "connected";
    } catch (const Unix::Unix_error& e) {
        EXPECT_EQ(e.error(), ECONNREFUSED);
        EXPECT_EQ(e.function(), "connect");
        EXPECT_EQ(e.argument(), "127.0.0.1:" + std::to_string(closed.port));
    }
    EXPECT_EQ(plinth_extended::Fd_leak_check::get_num_open_fds(), before);
}

TEST(Tcp, TimeoutAgainstAFullBacklog) {
    NetUtilsListener listener(0);
    listener.fill_backlog();
    const int64_t before = plinth_extended::Fd_leak_check::get_num_open_fds();
    // Stays false only if the function is not run at all when no connection was made.
    bool called = false;
    EXPECT_THROW(Tcp::with_connection("127.0.0.1", listener.port,
                                      [&](auto&, auto&) { called = true; },
                                      {.timeout = plinth::Span::of_sec(0.2)}),
                 Tcp::Connect_timeout);
    EXPECT_FALSE(called);
    EXPECT_EQ(plinth_extended::Fd_leak_check::get_num_open_fds(), before);
}

TEST(Tcp, ChannelsTalkToThePeerAndCloseOnEveryPath) {
    NetUtilsListener listener;
    const int64_t before = plinth_extended::Fd_leak_check::get_num_open_fds();
    const std::string got = Tcp::with_connection(
        "127.0.0.1", listener.port,
        [&](const plinth::In_channel::t& in, const plinth::Out_channel::t& out) {
            EXPECT_TRUE(net_utils_is_blocking(Unix::fd_of_in_channel(in)));
            // Accepting on the same thread works because the connection already waits in the
            // listener's queue when the function starts.
            auto [peer, addr] = Unix::accept(listener.fd);
            plinth::Out_channel::output_string(out, "ping\n");
            // Without the flush the five bytes could stay in the channel's buffer, and the read on
            // the peer below would block for good.
            plinth::Out_channel::flush(out);
            std::string buf(5, '\0');
            EXPECT_EQ(Unix::read(peer, buf, {}), 5);
            Unix::write(peer, "pong\n", {});
            Unix::close(peer);
            // The read kept its newline and input_line drops the one it meets, so "ping\n" and
            // "pong" join to "ping\npong".
            return buf + plinth::In_channel::input_line(in).value_or("none");
        });
    EXPECT_EQ(got, "ping\npong");
    EXPECT_EQ(plinth_extended::Fd_leak_check::get_num_open_fds(), before);
    // The second round leaves by an exception, which must reach the caller unchanged and still
    // close both descriptors.
    EXPECT_THROW(Tcp::with_connection("127.0.0.1", listener.port,
                                      [](auto&, auto&) -> int { throw std::logic_error("x"); }),
                 std::logic_error);
    EXPECT_EQ(plinth_extended::Fd_leak_check::get_num_open_fds(), before);
}

// The peer resets the connection while the function's bytes wait in the output channel, so
// the closing flush fails: it used to leave the output channel's descriptor open.
TEST(Tcp, APeerThatResetsLeavesNoDescriptor) {
    NetUtilsListener listener;
    struct row {
        const char* name;
        bool raises;
    };
    // Both rows use the same listener; each round accepts its own connection, so nothing is left
    // in the queue for the next.
    for (const row r : {row{"returns", false}, row{"raises", true}}) {
        SCOPED_TRACE(r.name);
        const int64_t before = plinth_extended::Fd_leak_check::get_num_open_fds();
        auto f = [&](const plinth::In_channel::t& in, const plinth::Out_channel::t& out) {
            auto [peer, addr] = Unix::accept(listener.fd);
            // With a linger time of 0 the close sends a reset in place of the orderly end of
            // stream.
            Unix::setsockopt_optint(peer, Unix::socket_optint_option::SO_LINGER_, 0);
            Unix::close(peer);
            // The reset has arrived once the socket reads as ready; nothing is read, so the
            // flush is the first call to meet it.
            const Unix::File_descr::t fd = Unix::fd_of_in_channel(in);
            EXPECT_EQ(Unix::select({fd}, {}, {}, Unix::After{30.0}).read.size(), 1U);
            // Left unflushed on purpose, so that the write happens only when with_connection
            // closes the output channel.
            plinth::Out_channel::output_string(out, "unflushed");
            if (r.raises) {
                throw std::logic_error("raised");
            }
            return 1;
        };
        if (r.raises) {
            // The function's own exception has to come out, not the error of the flush that fails
            // during the close.
            EXPECT_THROW(Tcp::with_connection("127.0.0.1", listener.port, f), std::logic_error);
        } else {
            // The function's result has to survive the failed flush as well.
            EXPECT_EQ(Tcp::with_connection("127.0.0.1", listener.port, f), 1);
        }
        EXPECT_EQ(plinth_extended::Fd_leak_check::get_num_open_fds(), before);
    }
}

}  // namespace
