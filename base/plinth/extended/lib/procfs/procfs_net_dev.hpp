#pragma once

// The traffic counters of the machine's network interfaces, as /proc/net/dev lists them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/plinth/extended/lib/procfs/procfs_common.hpp"
#include "base/sexp/record.hpp"

namespace plinth_extended::Procfs::Net::Dev {

// One interface's line: its name, then the receive and the transmit columns in file order.
struct t {
    std::string iface;
    int64_t rx_bytes = 0;
    int64_t rx_packets = 0;
    int64_t rx_errs = 0;
    int64_t rx_drop = 0;
    int64_t rx_fifo = 0;
    int64_t rx_frame = 0;
    int64_t rx_compressed = 0;
    int64_t rx_multicast = 0;
    int64_t tx_bytes = 0;
    int64_t tx_packets = 0;
    int64_t tx_errs = 0;
    int64_t tx_drop = 0;
    int64_t tx_fifo = 0;
    int64_t tx_colls = 0;
    int64_t tx_carrier = 0;
    int64_t tx_compressed = 0;
    bool operator==(const t&) const = default;
};

constexpr auto describe(parenlib::tag<t>) {
    using parenlib::field;
    return parenlib::record<t>(
        "procfs.Net.Dev.t", field("iface", &t::iface), field("rx_bytes", &t::rx_bytes),
        field("rx_packets", &t::rx_packets), field("rx_errs", &t::rx_errs),
        field("rx_drop", &t::rx_drop), field("rx_fifo", &t::rx_fifo),
        field("rx_frame", &t::rx_frame), field("rx_compressed", &t::rx_compressed),
        field("rx_multicast", &t::rx_multicast), field("tx_bytes", &t::tx_bytes),
        field("tx_packets", &t::tx_packets), field("tx_errs", &t::tx_errs),
        field("tx_drop", &t::tx_drop), field("tx_fifo", &t::tx_fifo),
        field("tx_colls", &t::tx_colls), field("tx_carrier", &t::tx_carrier),
        field("tx_compressed", &t::tx_compressed));
}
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
