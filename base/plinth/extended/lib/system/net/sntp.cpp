/*
 * Measures how far the local clock is from a time server's with one UDP request. query runs the
 * exchange and turns exceptions into an Error value, so callers get an offset, a time-out or an
 * error as a result. The exchange sends a stamped request, then reads datagrams until one passes
 * the checks or the deadline is reached. Four times, two local and two from the server, give the
 * offset.
 */
#include "base/plinth/extended/lib/system/net/sntp.hpp"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#include <poll.h>

#include "base/plinth/extended/lib/system/net/net_utils.hpp"
#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/os/files/unix_time.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/plinth/lib/os/net/unix_sockets.hpp"

namespace plinth_extended::Sntp {

namespace Unix = plinth::Plinth_unix;

namespace {

using packet = std::array<unsigned char, detail::packet_size>;

// Byte positions of three adjacent 8-byte stamps in the packet. A server copies the request's
// transmit stamp into the originate field of its reply, which ties a reply to its request.
constexpr int originate_at = 24;
constexpr int receive_at = 32;
constexpr int transmit_at = 40;
// Leap indicator 0, version 4, mode 3 (client).
constexpr unsigned char client_request = 0x23;
constexpr unsigned char server_mode = 4;

// Assembles the bytes in network order whatever the host's own order. They are widened before
// shifting because a byte promoted to int could overflow when shifted by 24.
uint32_t read_be32(const unsigned char* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void write_be32(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// A datagram, or none when the deadline passed first.
std::optional<std::pair<std::string, Unix::sockaddr>> receive_until(Unix::File_descr::t fd,
                                                                    double deadline) {
    for (;;) {
        pollfd p{Unix::File_descr::to_int(fd), POLLIN, 0};
        // The wait is worked out again on each pass, so an interrupted poll does not extend the
        // deadline. Once it has passed the wait is 0, which still picks up a datagram that has
        // already arrived.
        const int n = ::poll(&p, 1, Net_utils::detail::poll_ms(deadline - Unix::gettimeofday()));
        if (n == -1) {
            if (errno == EINTR) {
                continue;
            }
            Unix::raise_errno("poll");
        }
        if (n == 0) {
            return std::nullopt;
        }
        // One byte more than a packet: a longer datagram is no less acceptable.
        std::string buf(detail::packet_size + 1, '\0');
        auto [len, from] = Unix::recvfrom(fd, buf, 0, static_cast<int64_t>(buf.size()), {});
        buf.resize(static_cast<size_t>(len));
        return std::pair{std::move(buf), std::move(from)};
    }
}

bool acceptable(const std::string& reply, const Unix::sockaddr& from, const Unix::sockaddr& server,
                const packet& request) {
    // The length is tested before the first byte and the stamp are read, so the order of these
    // conditions matters. The low three bits of the first byte hold the mode: 0x24 & 7 is 4, a
    // server. The stamps are compared as bytes, which avoids rounding through a double.
    return from == server && reply.size() >= detail::packet_size &&
           (static_cast<unsigned char>(reply[0]) & 7) == server_mode &&
           std::memcmp(reply.data() + originate_at, request.data() + transmit_at, 8) == 0;
}

result one_exchange(const std::string& host, const query_options& o) {
    const Unix::sockaddr server = Unix::get_sockaddr(host, o.port);
    const Unix::File_descr::t fd =
        Unix::socket(Unix::socket_domain::PF_INET_, Unix::socket_type::SOCK_DGRAM_, 0);
    // The address was resolved before the socket was opened, so a failed look-up leaves nothing to
    // close. From here on the socket is closed on return and on an exception alike.
    return plinth::Exn::protectx(
        [&](Unix::File_descr::t sock) -> result {
            packet request{};
            request[0] = client_request;
            const double t1 = Unix::gettimeofday();
            // The same t1 goes into the packet and into the final calculation; the rest of the
            // packet stays zero apart from the first byte.
            detail::write_stamp(request.data() + transmit_at, t1);
            Unix::sendto(
                sock,
                std::string_view(reinterpret_cast<const char*>(request.data()), request.size()), 0,
                detail::packet_size, {}, server);
            // One deadline covers the whole exchange, counted from t1, so datagrams that are
            // turned down do not buy more time.
            const double deadline = t1 + plinth::Span::to_sec(o.timeout);
            for (;;) {
                auto got = receive_until(sock, deadline);
                // Taken straight after the wait, so that the checks below do not add to the
                // measured arrival time.
                const double t4 = Unix::gettimeofday();
                if (!got) {
                    return Timeout{};
                }
                const auto& [reply, from] = *got;
                if (!acceptable(reply, from, server, request)) {
                    continue;
                }
                const auto* r = reinterpret_cast<const unsigned char*>(reply.data());
                const double t2 = detail::read_stamp(r + receive_at);
                const double t3 = detail::read_stamp(r + transmit_at);
                // Local midpoint minus server midpoint, positive when the local clock is ahead.
                // With t1 = 100.0, t4 = 100.2 and t2 = t3 = 95.1 the result is 100.1 - 95.1 = 5 s.
                // Equal delays in both directions cancel out.
                return Offset{plinth::Span::of_sec((t1 + t4) / 2 - (t2 + t3) / 2)};
            }
        },
        fd, [](Unix::File_descr::t sock) { Unix::close(sock); });
}

}  // namespace

result query(const std::string& host, query_options o) {
    try {
        return one_exchange(host, o);
    } catch (...) {
        return Error{std::current_exception()};
    }
}

namespace detail {

// A stamp is 32 bits of whole seconds followed by 32 bits of fraction, in units of 1/2^32 s: half
// a second is stored as 0x80000000.
void write_stamp(unsigned char* out, double t) {
    const double x = t + ntp_epoch_offset;
    const double whole = std::floor(x);
    // Going through 64 bits makes seconds beyond 32 bits wrap around; converting such a double
    // straight to uint32_t would be undefined.
    write_be32(out, static_cast<uint32_t>(static_cast<uint64_t>(whole)));
    write_be32(out + 4, static_cast<uint32_t>((x - whole) * 4294967296.0));
}

double read_stamp(const unsigned char* in) {
    // The division is done in double, so the fraction survives, and subtracting the epoch offset
    // undoes the shift made when writing.
    return read_be32(in) + read_be32(in + 4) / 4294967296.0 - ntp_epoch_offset;
}

}  // namespace detail

}  // namespace plinth_extended::Sntp
