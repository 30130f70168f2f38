#pragma once

// Socket addresses in the platform's form, for the layer's calls that pass them.

#include <sys/socket.h>

#include "base/plinth/lib/os/net/unix_sockets.hpp"

namespace plinth::Plinth_unix::detail {

struct platform_addr {
    sockaddr_storage storage{};
    socklen_t len = 0;
    ::sockaddr* get() { return reinterpret_cast<::sockaddr*>(&storage); }
};

// A path too long for a local address raises ENAMETOOLONG, a port outside 0 .. 65535 EINVAL,
// each under the name of the `call` that was to pass the address.
platform_addr to_platform(const sockaddr& a, const char* call);
// An empty address is an unnamed local one; a family other than local, IPv4 and IPv6 raises
// EAFNOSUPPORT under the name of the `call` that received the address.
sockaddr of_platform(const ::sockaddr* a, socklen_t len, const char* call);

}  // namespace plinth::Plinth_unix::detail
