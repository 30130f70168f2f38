#pragma once

// Binary forms of the feed set and its second group of records, derived from their records:
// fields in order, an optional entry 00 or 01 and the value, lists as a count and the
// elements, the synthetic feed as the byte 00, a host and port as the host then the port.

#include "base/plinth/lib/utility/host_and_port.hpp"
#include "base/plinth/lib/utility/string_id_bin.hpp"
#include "base/wirepack/lib/binable.hpp"
#include "base/wirepack/lib/derived.hpp"
#include "domain/feed/qf_intf_config_bin.hpp"
#include "domain/feed/qf_intf_feed_set.hpp"
#include "domain/forms/bin_form.hpp"

namespace tolvar::Qf_intf::Config {

TOLVAR_BIN_IO_OF(Exegy_repeater)
TOLVAR_BIN_IO_OF(Fromlog)
TOLVAR_BIN_IO_OF(Synthetic)
namespace Feedos {
using Bin_io_feed = wirepack::Binable::S<feed>;
TOLVAR_BIN_IO_OF(Error_levels)
TOLVAR_BIN_IO_OF(Trace_all_areas)
using Bin_io = wirepack::Binable::S<t>;
}  // namespace Feedos
using Bin_io = wirepack::Binable::S<t>;

}  // namespace tolvar::Qf_intf::Config
