#pragma once

// The traffic counters of the machine's network interfaces, as /proc/net/dev lists them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/plinth/extended/lib/core/derived_record.hpp"
#include "base/plinth/extended/lib/procfs/procfs_common.hpp"

namespace plinth_extended::Procfs::Net::Dev {

// One interface's line: its name, then the receive and the transmit columns in file order.
PLINTH_EXTENDED_RECORD(t, "procfs.Net.Dev.t", (std::string, iface),
                       (int64_t, rx_bytes, rx_packets, rx_errs, rx_drop, rx_fifo, rx_frame,
                        rx_compressed, rx_multicast, tx_bytes, tx_packets, tx_errs, tx_drop,
                        tx_fifo, tx_colls, tx_carrier, tx_compressed))
using Fields = Procfs::Fields<t>;

// One interface line, in either of two forms. The kernel's: the name, a colon, then 16
// counters separated by runs of blanks. Or 17 tab-separated pieces (empty pieces kept): the
// name and the counter pieces stripped, except the compressed and multicast ones, read as
// they stand. Pieces are read from the last to the first, with the native int's reader
// (Failure "Int.of_string: ..." naming the piece). Any other text raises Failure
// "Net.Dev.of_string: unsupported format: <text>". The answer is always present.
std::optional<t> of_string(std::string_view text);

// 0 is false, 1 true; Failure "Proc.Net.Dev error : value is <n>, expected 0 or 1." otherwise.
bool eval_mul_comp(int64_t n);

// The interface names of /proc/net/dev, read afresh, in file order: after its two header
// lines (Failure "tl" when it has fewer), each line's text between its leading blanks and its
// first colon. Not_found for a line with no name before a colon; Sys_error when the file
// cannot be read.
std::vector<std::string> interfaces();

namespace detail {
// `interfaces` under another root than "/proc".
std::vector<std::string> interfaces(const std::string& root);
}  // namespace detail

}  // namespace plinth_extended::Procfs::Net::Dev
