// The SNTP client's handling of replies, against a server on the loopback interface that
// answers each request with the input's datagrams: the input cut at each "\n--\n" line, each
// piece sent as one datagram, its originate time stamp first set to the request's transmit
// stamp when bit 3 of the piece's first byte is set; then a well-formed reply. The query must end
// with an offset from the first acceptable datagram (at least 48 bytes, server mode, the request's
// stamp as its originate stamp), never an error or a time-out: the offset is the one the
// datagram's stamps give, within the time the exchange took.
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "base/plinth/extended/lib/system/net/sntp.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

namespace Sntp = plinth_extended::Sntp;

double sntp_reply_now() {
    timeval tv{};
    ::gettimeofday(&tv, nullptr);
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
}

// The loopback server: its port, and the datagrams for the next request.
struct sntp_reply_server {
    int fd = -1;
    int port = 0;
    std::mutex m;
    std::vector<std::string> replies;
    // Whether the first acceptable reply is replies[i], and which i.
    std::optional<std::size_t> accepted;

    sntp_reply_server() {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        fuzz::require(fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                          ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0,
                      "the loopback server binds");
        port = ntohs(a.sin_port);
        std::thread([this] { serve(); }).detach();
    }

    void serve() {
        for (;;) {
            unsigned char request[64];
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = ::recvfrom(fd, request, sizeof request, 0,
                                         reinterpret_cast<sockaddr*>(&from), &len);
            if (n < Sntp::detail::packet_size) {
                continue;
            }
            std::lock_guard lock(m);
            for (std::string r : replies) {
                if (!r.empty() && (r[0] & 0x08) != 0 && r.size() >= 32) {
                    std::memcpy(r.data() + 24, request + 40, 8);
                }
                ::sendto(fd, r.data(), r.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
            }
        }
    }
};

sntp_reply_server& sntp_reply_the_server() {
    static sntp_reply_server* s = new sntp_reply_server();
    return *s;
}

bool sntp_reply_acceptable(const std::string& r) {
    return r.size() >= Sntp::detail::packet_size && (r[0] & 0x08) != 0 &&
           (static_cast<unsigned char>(r[0]) & 7) == 4;
}

}  // namespace

CHOMPLET_FUZZ_TARGET(sntp_reply) {
    sntp_reply_server& server = sntp_reply_the_server();
    std::vector<std::string> replies;
    for (std::string_view rest = input;;) {
        const std::size_t end = rest.find("\n--\n");
        replies.emplace_back(rest.substr(0, std::min(end, rest.size())).substr(0, 512));
        if (end == std::string_view::npos || replies.size() == 8) {
            break;
        }
        rest.remove_prefix(end + 4);
    }
    std::string good(Sntp::detail::packet_size, '\0');
    good[0] = 0x2c;
    replies.push_back(good);
    std::size_t first = 0;
    while (!sntp_reply_acceptable(replies[first])) {
        ++first;
    }
    {
        std::lock_guard lock(server.m);
        server.replies = replies;
    }
    const double before = sntp_reply_now();
    const Sntp::result r =
        Sntp::query("127.0.0.1", {.timeout = plinth::Span::of_sec(30.0), .port = server.port});
    const double after = sntp_reply_now();
    const auto* offset = std::get_if<Sntp::Offset>(&r);
    fuzz::require(offset != nullptr, "a query answered in time gives an offset");
    const auto* d = reinterpret_cast<const unsigned char*>(replies[first].data());
    const double t2 = Sntp::detail::read_stamp(d + 32);
    const double t3 = Sntp::detail::read_stamp(d + 40);
    const double got = plinth::Span::to_sec(offset->span);
    fuzz::require(std::isfinite(got) && got >= before - (t2 + t3) / 2 - 1e-3 &&
                      got <= after - (t2 + t3) / 2 + 1e-3,
                  "the offset is the acceptable reply's");
}
