#pragma once

// The binary form of the system-information record: the uptime as a span (a float of
// seconds), then the 13 integers.

#include "base/plinth/lib/system/linux_ext.hpp"
#include "base/wirepack/lib/derived.hpp"

template <>
struct wirepack::detail::converter_form<plinth::Linux_ext::Sysinfo::span_conv, plinth::Span::t> {
    using type = wirepack::Bin<double>;
};

namespace plinth::Linux_ext::Sysinfo {
using Bin_io = wirepack::Binable::S<t>;
}  // namespace plinth::Linux_ext::Sysinfo
