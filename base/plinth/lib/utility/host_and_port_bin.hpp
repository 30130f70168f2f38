#pragma once

// The binary form of a host and port: the host as a string, then the port as an integer.

#include "base/plinth/lib/utility/host_and_port.hpp"
#include "base/wirepack/lib/derived.hpp"

namespace plinth::Host_and_port {
inline int64_t bin_size_t(const t& x) {
    return wirepack::Bin<std::string>::size(x.host) + wirepack::Bin<int64_t>::size(x.port);
}
inline wirepack::sptr bin_write_t_(wirepack::sptr p, wirepack::eptr e, const t& x) {
    p = wirepack::Bin<std::string>::write(p, e, x.host);
    return wirepack::Bin<int64_t>::write(p, e, x.port);
}
inline t bin_read_t_(wirepack::sptr_ptr c, wirepack::eptr e, parenlib::tag<t> = {}) {
    std::string host = wirepack::Bin<std::string>::read(c, e);
    return {std::move(host), wirepack::Bin<int64_t>::read(c, e)};
}
[[noreturn]] inline t bin_read_t__(wirepack::sptr_ptr, wirepack::eptr, int64_t,
                                   parenlib::tag<t> = {}) {
    wirepack::Unsafe_read_c::raise_variant_wrong_type("host_and_port.ml.T.t");
}
using Bin_io = wirepack::Binable::S<t>;
}  // namespace plinth::Host_and_port
