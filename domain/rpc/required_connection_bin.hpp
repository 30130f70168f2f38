#pragma once

// The binary forms of required connections: the client's string, the window as the generic
// interval's form with 8-byte float bounds and the timeout as an 8-byte float; a status as its
// index byte and, for the last two, the age; a report as its count and pairs.

#include "base/plinth/lib/utility/interval_forms.hpp"
#include "base/wirepack/lib/bin.hpp"
#include "base/wirepack/lib/derived.hpp"
#include "domain/rpc/required_connection.hpp"

template <>
struct wirepack::detail::converter_form<tolvar::Required_connection::detail::window_conv,
                                        plinth::Interval::t<plinth::Ofday::t>> {
    using type = plinth::Interval::Bin_form<wirepack::Bin<double>>;
};

namespace tolvar::Required_connection {
namespace Connection {
using Bin_io = wirepack::Binable::S<t>;
namespace Status {
using Bin_io = wirepack::Binable::S<t>;
}  // namespace Status
}  // namespace Connection
namespace Status {
using Bin_io = wirepack::Binable::S<t>;
}  // namespace Status
}  // namespace tolvar::Required_connection
