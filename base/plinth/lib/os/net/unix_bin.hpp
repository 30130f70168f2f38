#pragma once

// The binary forms of the operating-system layer's values: descriptors and internet addresses
// as the binary string of their text (read back with the numeric parser, never a look-up), and
// socket addresses as a tag byte and their fields. Socket domains, socket types and protocol
// families take theirs from their declarations.

#include "base/plinth/lib/core/binable.hpp"
#include "base/plinth/lib/os/io/file_descr.hpp"
#include "base/plinth/lib/os/net/unix_inet_addr.hpp"
#include "base/plinth/lib/os/net/unix_sockets.hpp"
#include "base/wirepack/lib/binable.hpp"
#include "base/wirepack/lib/derived.hpp"

namespace plinth::Plinth_unix::File_descr {
struct text_form {
    using t = File_descr::t;
    static t of_string(const std::string& s) { return File_descr::of_string(s); }
    static std::string to_string(t fd) { return File_descr::to_string(fd); }
};
}  // namespace plinth::Plinth_unix::File_descr

namespace plinth::Plinth_unix::Inet_addr {
struct text_form {
    using t = Inet_addr::t;
    static t of_string(const std::string& s) { return Inet_addr::of_string(s); }
    static std::string to_string(const t& a) { return Inet_addr::to_string(a); }
};
}  // namespace plinth::Plinth_unix::Inet_addr

template <>
struct wirepack::Bin<plinth::Plinth_unix::File_descr::t>
    : plinth::Binable::Of_stringable<plinth::Plinth_unix::File_descr::text_form> {};
template <>
struct wirepack::Bin<plinth::Plinth_unix::Inet_addr::t>
    : plinth::Binable::Of_stringable<plinth::Plinth_unix::Inet_addr::text_form> {};

namespace plinth::Plinth_unix {
// The types' binary modules.
namespace File_descr {
using Bin_io = wirepack::Binable::S<t>;
}
namespace Inet_addr {
using Bin_io = wirepack::Binable::S<t>;
}
namespace Protocol_family {
using Bin_io = wirepack::Binable::S<t>;
}

// Tag 0: ADDR_UNIX and the path; tag 1: ADDR_INET, the address and the port.
inline int64_t bin_size_t(const sockaddr& a) {
    if (const auto* u = std::get_if<ADDR_UNIX>(&a)) {
        return 1 + wirepack::Size::bin_size_string(u->path);
    }
    const auto& i = std::get<ADDR_INET>(a);
    return 1 + wirepack::Bin<Inet_addr::t>::size(i.addr) + wirepack::Size::bin_size_int(i.port);
}
inline wirepack::sptr bin_write_t_(wirepack::sptr p, wirepack::eptr e, const sockaddr& a) {
    p = wirepack::Encoding::write_byte(p, e, static_cast<int>(a.index()));
    if (const auto* u = std::get_if<ADDR_UNIX>(&a)) {
        return wirepack::Unsafe_write_c::bin_write_string(p, e, u->path);
    }
    const auto& i = std::get<ADDR_INET>(a);
    p = wirepack::Bin<Inet_addr::t>::write(p, e, i.addr);
    return wirepack::Unsafe_write_c::bin_write_int(p, e, i.port);
}
inline sockaddr bin_read_t_(wirepack::sptr_ptr c, wirepack::eptr e, parenlib::tag<sockaddr> = {}) {
    switch (wirepack::Encoding::read_byte(*c, e)) {
    case 0:
        return ADDR_UNIX{wirepack::Unsafe_read_c::bin_read_string(c, e)};
    case 1: {
        Inet_addr::t addr = wirepack::Bin<Inet_addr::t>::read(c, e);
        return ADDR_INET{addr, wirepack::Unsafe_read_c::bin_read_int(c, e)};
    }
    default:
        wirepack::Unsafe_read_c::raise_sum_tag("plinth_unix.sockaddr");
    }
}
[[noreturn]] inline sockaddr bin_read_t__(wirepack::sptr_ptr, wirepack::eptr, int64_t,
                                          parenlib::tag<sockaddr> = {}) {
    wirepack::Unsafe_read_c::raise_variant_wrong_type("plinth_unix.sockaddr");
}
using sockaddr_bin_io = wirepack::Binable::S<sockaddr>;
using socket_domain_bin_io = wirepack::Binable::S<socket_domain>;
using socket_type_bin_io = wirepack::Binable::S<socket_type>;
}  // namespace plinth::Plinth_unix
