#pragma once

// Binary forms of quote-feed events. The data: its index byte (0 to 3), then for `Error` the
// priority's byte, the message and the instrument list, for the two tick cases the tick's own
// form. The event: the time as an 8-byte float, the data, the source name.

#include "base/wirepack/lib/bin.hpp"
#include "base/wirepack/lib/binable.hpp"
#include "base/wirepack/lib/derived.hpp"
#include "domain/control/live_query_args_bin.hpp"
#include "domain/feed/qf_intf_event.hpp"
#include "domain/tick/tick_bin.hpp"

template <>
struct wirepack::detail::converter_form<tolvar::Qf_intf::Event::detail::tick_conv,
                                        tolvar::Tick::t> {
    using type = tolvar::Tick::Bin_form;
};

namespace tolvar::Qf_intf::Event {
using Bin_io_data = wirepack::Binable::S<data>;
using Bin_io = wirepack::Binable::S<t>;
}  // namespace tolvar::Qf_intf::Event
