#pragma once

// The binary forms of socket addresses: the 4-byte tag of the form's name, then its fields.

#include "base/plinth/lib/os/net/unix_bin.hpp"
#include "base/wirepack/lib/derived.hpp"
#include "concurrency/unix/syscalls/socket_address.hpp"

// The host and the port in their own binary forms, whatever their text form.
template <>
struct wirepack::detail::converter_form<nimbic::Socket::Address::Inet::host_port_conv,
                                        std::pair<plinth::Plinth_unix::Inet_addr::t, int64_t>> {
    using type = wirepack::Bin<std::pair<plinth::Plinth_unix::Inet_addr::t, int64_t>>;
};

namespace nimbic::Socket::Address {
using Bin_io = wirepack::Binable::S<t>;
namespace Inet {
using Bin_io = wirepack::Binable::S<t>;
}
namespace Unix {
using Bin_io = wirepack::Binable::S<t>;
}
}  // namespace nimbic::Socket::Address
