/*
 * Runs Sntp::query against small UDP servers on loopback and checks the offset, the request's
 * bytes and which replies are passed over. Since the query blocks its thread, SntpServer answers
 * from a thread of its own: it takes one request, stores it and lets the test's callback send the
 * replies. The stored request may be read by the test only after join().
 */
#include "base/plinth/extended/lib/system/net/sntp.hpp"

#include <array>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/system/net/net_utils.hpp"
#include "base/plinth/extended/lib/system/process/fd_leak_check.hpp"
#include "base/plinth/lib/os/files/unix_time.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/plinth/lib/os/net/unix_sockets.hpp"

namespace {

namespace Sntp = plinth_extended::Sntp;
namespace Unix = plinth::Plinth_unix;

Unix::File_descr::t sntp_udp_socket() {
    const Unix::File_descr::t fd =
        Unix::socket(Unix::socket_domain::PF_INET_, Unix::socket_type::SOCK_DGRAM_, 0);
    // Bound before any query starts, so a request that arrives before the server's thread is ready
    // waits in the socket.
    Unix::bind(fd, Unix::ADDR_INET{Unix::Inet_addr::localhost(), 0});
    return fd;
}

int64_t sntp_port_of(Unix::File_descr::t fd) {
    return plinth_extended::Net_utils::port_of_sockaddr(Unix::getsockname(fd));
}

// A reply to `request` from a server whose clock is `behind` seconds behind the local one.
std::string sntp_reply(const std::string& request, double behind) {
    std::string r(Sntp::detail::packet_size, '\0');
    r[0] = 0x24;  // version 4, server mode
    // The request's transmit stamp (bytes 40 to 47) comes back as the originate stamp (24 to 31),
    // by which the query knows its own reply.
    r.replace(24, 8, request, 40, 8);
    std::array<unsigned char, 8> stamp{};
    Sntp::detail::write_stamp(stamp.data(), Unix::gettimeofday() - behind);
    // Receive and transmit stamps are equal, as from a server that spends no time on the request.
    r.replace(32, 8, reinterpret_cast<const char*>(stamp.data()), 8);
    r.replace(40, 8, reinterpret_cast<const char*>(stamp.data()), 8);
    return r;
}

// A server on 127.0.0.1 that takes one request and answers with what `answer` sends from the
// server's socket (and, for forgeries, from another one).
struct SntpServer {
    Unix::File_descr::t fd = sntp_udp_socket();
    Unix::File_descr::t other = sntp_udp_socket();
    int64_t port = sntp_port_of(fd);
    std::string request;
    // Declared last because the thread starts during construction and uses the members above,
    // which must exist by then.
    std::thread thread;
    explicit SntpServer(std::function<void(SntpServer&, const Unix::sockaddr& client)> answer)
        : thread([this, answer = std::move(answer)] {
              // Larger than the 48 bytes expected, so that a longer request would show in its size
              // and not be cut to fit.
              std::string buf(100, '\0');
              auto [len, client] = Unix::recvfrom(fd, buf, 0, 100, {});
              request = buf.substr(0, static_cast<size_t>(len));
              answer(*this, client);
          }) {}
    void send(Unix::File_descr::t from, const std::string& datagram, const Unix::sockaddr& to) {
        Unix::sendto(from, datagram, 0, static_cast<int64_t>(datagram.size()), {}, to);
    }
    // The request and the answers are the thread's until then.
    void join() {
        if (thread.joinable()) {
            thread.join();
        }
    }
    // The thread uses both sockets, so it must end before they are closed. It ends only after one
    // datagram has come, so each server needs a query.
    ~SntpServer() {
        join();
        Unix::close(fd);
        Unix::close(other);
    }
};

double sntp_offset_sec(const Sntp::result& r) {
    if (const auto* o = std::get_if<Sntp::Offset>(&r)) {
        return plinth::Span::to_sec(o->span);
    }
    ADD_FAILURE() << "no offset, result " << r.index();
    // The failure is already recorded; 0 is also far from the 10 s expected.
    return 0;
}

// A query of a server 10 s behind: the offset, exact but for where the server's stamp falls
// within the round trip, so within half of it of 10 s, however long a loaded machine makes it.
// The time-out only ends a hung test.
void expect_ten_seconds_behind(int64_t port) {
    // Measured around the whole call, so it is no shorter than the exchange itself. If the request
    // leaves at 100.0, the server's stamp falls at 100.3 and the reply arrives at 100.4, the
    // midpoint is 100.2 and the offset 9.9: off by 0.1, within half of 0.4.
    const double before = Unix::gettimeofday();
    const double offset = sntp_offset_sec(
        Sntp::query("127.0.0.1", {.timeout = plinth::Span::of_sec(60.0), .port = port}));
    const double round_trip = Unix::gettimeofday() - before;
    // 1e-5 s: the rounding of stamps near 2^32 s since 1900.
    EXPECT_NEAR(offset, 10.0, round_trip / 2 + 1e-5);
}

TEST(SntpThreads, OffsetOfAServerTenSecondsBehind) {
    const int64_t before = plinth_extended::Fd_leak_check::get_num_open_fds();
    std::string request;
    {
        SntpServer server([&](SntpServer& s, const Unix::sockaddr& client) {
            s.send(s.fd, sntp_reply(s.request, 10.0), client);
        });
        expect_ten_seconds_behind(server.port);
        server.join();
        // Copied out so that it outlives the server, whose two sockets must be closed before the
        // descriptors are counted again.
        request = server.request;
    }
    ASSERT_EQ(request.size(), 48u);
    // Version 4, client mode. The next 39 bytes are zero, and the last 8 hold the transmit stamp.
    EXPECT_EQ(request[0], 0x23);
    EXPECT_EQ(request.substr(1, 39), std::string(39, '\0'));
    EXPECT_EQ(plinth_extended::Fd_leak_check::get_num_open_fds(), before);
}

TEST(SntpThreads, ForgedShortStaleAndClientModeRepliesAreIgnored) {
    SntpServer server([](SntpServer& s, const Unix::sockaddr& client) {
        const std::string good = sntp_reply(s.request, 10.0);
        // The replies to be ignored claim a server 100 s ahead, so accepting any of them would
        // give about -100 and not 10.
        std::string stale = sntp_reply(s.request, -100.0);
        // Byte 31 is the last of the originate stamp; one changed bit must be enough for a
        // refusal.
        stale[31] = static_cast<char>(stale[31] ^ 1);
        std::string client_mode = sntp_reply(s.request, -100.0);
        client_mode[0] = 0x23;
        s.send(s.other, sntp_reply(s.request, -100.0), client);
        // One byte short of a full packet, and correct in the bytes it has.
        s.send(s.fd, sntp_reply(s.request, -100.0).substr(0, 47), client);
        s.send(s.fd, stale, client);
        s.send(s.fd, client_mode, client);
        // Sent last, so the query has to pass over the four others and keep waiting.
        s.send(s.fd, good, client);
    });
    expect_ten_seconds_behind(server.port);
}

TEST(SntpThreads, OnlyUnacceptableRepliesIsATimeout) {
    SntpServer server([](SntpServer& s, const Unix::sockaddr& client) {
        s.send(s.other, sntp_reply(s.request, 10.0), client);
    });
    const Sntp::result r =
        Sntp::query("127.0.0.1", {.timeout = plinth::Span::of_sec(0.3), .port = server.port});
    EXPECT_TRUE(std::holds_alternative<Sntp::Timeout>(r));
}

TEST(Sntp, NobodyListeningAndUnresolvableName) {
    // Open but never read: the request is taken in and nothing comes back, so the wait runs out.
    const Unix::File_descr::t silent = sntp_udp_socket();
    const int64_t before = plinth_extended::Fd_leak_check::get_num_open_fds();
    EXPECT_TRUE(std::holds_alternative<Sntp::Timeout>(Sntp::query(
        "127.0.0.1", {.timeout = plinth::Span::of_sec(0.2), .port = sntp_port_of(silent)})));
    // The .invalid domain is reserved and does not resolve.
    const Sntp::result r = Sntp::query("no-such-host.invalid");
    ASSERT_TRUE(std::holds_alternative<Sntp::Error>(r));
    EXPECT_THROW(std::rethrow_exception(std::get<Sntp::Error>(r).exn),
                 Unix::Inet_addr::Get_inet_addr);
    EXPECT_EQ(plinth_extended::Fd_leak_check::get_num_open_fds(), before);
    Unix::close(silent);
}

TEST(Sntp, TimeStampsRoundTrip) {
    std::array<unsigned char, 8> stamp{};
    Sntp::detail::write_stamp(stamp.data(), 0.5);
    // 1970 is 2208988800 s after 1900, or 0x83aa7e80, and half a second is 0x80000000 of the 2^32
    // parts of the fraction.
    EXPECT_EQ(stamp, (std::array<unsigned char, 8>{0x83, 0xaa, 0x7e, 0x80, 0x80, 0, 0, 0}));
    EXPECT_DOUBLE_EQ(Sntp::detail::read_stamp(stamp.data()), 0.5);
}

}  // namespace
