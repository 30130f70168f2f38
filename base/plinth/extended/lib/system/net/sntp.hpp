#pragma once

// How far the local clock is off, by one Simple Network Time Protocol exchange over UDP: one
// request, one reply awaited up to a time-out, the four time stamps turned into an offset.
// Blocks its thread; each query has its own packet, so queries may run at once.

#include <cstdint>
#include <exception>
#include <string>
#include <variant>

#include "base/plinth/lib/time/span.hpp"

namespace plinth_extended::Sntp {

// How far the local clock is ahead of the server's; negative when it is behind.
struct Offset {
    plinth::Span::t span;
};
// No acceptable reply within the time-out.
struct Timeout {};
// The query failed with this exception (a name that does not resolve, a socket error).
struct Error {
    std::exception_ptr exn;
};
using result = std::variant<Offset, Timeout, Error>;

struct query_options {
    plinth::Span::t timeout = plinth::Span::of_sec(5.0);
    int64_t port = 123;
};
// Only a reply from the queried address and port, at least 48 bytes long, in server mode,
// whose originate time stamp is the request's transmit time stamp counts; anything else is
// ignored while the wait goes on.
result query(const std::string& host, query_options o = {});

namespace detail {
constexpr int packet_size = 48;
// Seconds from 1900 to 1970.
constexpr double ntp_epoch_offset = 2208988800.0;
// The 8-byte big-endian time stamp of `t` (seconds since 1970) at `out`, and back.
void write_stamp(unsigned char* out, double t);
double read_stamp(const unsigned char* in);
}  // namespace detail

}  // namespace plinth_extended::Sntp
