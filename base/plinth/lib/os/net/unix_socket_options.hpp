#pragma once

// Socket options by the type of their value, IPv4 multicast membership and interface names.

#include <cstdint>
#include <optional>
#include <string>

#include "base/plinth/lib/os/net/unix_sockets.hpp"

namespace plinth::Plinth_unix {

// Constructors carry a trailing underscore where the platform defines their names as macros;
// their S-expression names are the platform's.
enum class socket_bool_option {
    SO_DEBUG_,
    SO_BROADCAST_,
    SO_REUSEADDR_,
    SO_KEEPALIVE_,
    SO_DONTROUTE_,
    SO_OOBINLINE_,
    SO_ACCEPTCONN_,
    TCP_NODELAY_,
    IPV6_ONLY,
};
constexpr auto describe(parenlib::tag<socket_bool_option>) {
    return parenlib::enumeration<socket_bool_option>("plinth_unix.socket_bool_option", "SO_DEBUG",
                                                     "SO_BROADCAST", "SO_REUSEADDR", "SO_KEEPALIVE",
                                                     "SO_DONTROUTE", "SO_OOBINLINE",
                                                     "SO_ACCEPTCONN", "TCP_NODELAY", "IPV6_ONLY");
}
enum class socket_int_option {
    SO_SNDBUF_,
    SO_RCVBUF_,
    SO_ERROR_,
    SO_TYPE_,
    SO_RCVLOWAT_,
    SO_SNDLOWAT_
};
constexpr auto describe(parenlib::tag<socket_int_option>) {
    return parenlib::enumeration<socket_int_option>("plinth_unix.socket_int_option", "SO_SNDBUF",
                                                    "SO_RCVBUF", "SO_ERROR", "SO_TYPE",
                                                    "SO_RCVLOWAT", "SO_SNDLOWAT");
}
enum class socket_optint_option { SO_LINGER_ };
constexpr auto describe(parenlib::tag<socket_optint_option>) {
    return parenlib::enumeration<socket_optint_option>("plinth_unix.socket_optint_option",
                                                       "SO_LINGER");
}
enum class socket_float_option { SO_RCVTIMEO_, SO_SNDTIMEO_ };
constexpr auto describe(parenlib::tag<socket_float_option>) {
    return parenlib::enumeration<socket_float_option>("plinth_unix.socket_float_option",
                                                      "SO_RCVTIMEO", "SO_SNDTIMEO");
}

bool getsockopt(File_descr::t fd, socket_bool_option opt);
void setsockopt(File_descr::t fd, socket_bool_option opt, bool value);
int64_t getsockopt_int(File_descr::t fd, socket_int_option opt);
void setsockopt_int(File_descr::t fd, socket_int_option opt, int64_t value);
// SO_LINGER: none when off, else the seconds.
std::optional<int64_t> getsockopt_optint(File_descr::t fd, socket_optint_option opt);
void setsockopt_optint(File_descr::t fd, socket_optint_option opt, std::optional<int64_t> value);
// Time-outs in seconds, to the microsecond.
double getsockopt_float(File_descr::t fd, socket_float_option opt);
void setsockopt_float(File_descr::t fd, socket_float_option opt, double value);

// Joins or leaves the IPv4 multicast group of `group` on `fd`, on the interface named `ifname`
// (any interface when none).
void mcast_join(File_descr::t fd, const sockaddr& group,
                const std::optional<std::string>& ifname = std::nullopt);
void mcast_leave(File_descr::t fd, const sockaddr& group,
                 const std::optional<std::string>& ifname = std::nullopt);
std::string if_indextoname(int64_t index);

}  // namespace plinth::Plinth_unix
