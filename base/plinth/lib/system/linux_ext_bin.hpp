#pragma once

// The binary forms of the system-information record (the uptime as a span, a float of
// seconds, then the 13 integers) and of the TCP option.

#include "base/plinth/lib/system/linux_ext.hpp"
#include "base/wirepack/lib/derived.hpp"

template <>
struct wirepack::detail::converter_form<plinth::Linux_ext::Sysinfo::span_conv, plinth::Span::t> {
    using type = wirepack::Bin<double>;
};

namespace plinth::Linux_ext {
namespace Sysinfo {
using Bin_io = wirepack::Binable::S<t>;
}  // namespace Sysinfo
// One byte, the option's index.
using Tcp_bool_option_bin_io = wirepack::Binable::S<tcp_bool_option>;
}  // namespace plinth::Linux_ext
