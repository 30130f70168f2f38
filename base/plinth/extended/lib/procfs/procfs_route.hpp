#pragma once

// The machine's IPv4 routing table, /proc/net/route, and its default gateway.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/plinth/extended/lib/core/derived_record.hpp"
#include "base/plinth/extended/lib/procfs/procfs_common.hpp"
#include "base/plinth/lib/os/net/unix_inet_addr.hpp"

namespace plinth_extended::Procfs::Net::Route {

using Inet_addr = plinth::Plinth_unix::Inet_addr::t;

// One route, its columns in file order.
struct t {
    std::string iface;
    Inet_addr destination = plinth::Plinth_unix::Inet_addr::bind_any();
    Inet_addr gateway = plinth::Plinth_unix::Inet_addr::bind_any();
    int64_t flags = 0;
    int64_t refcnt = 0;
    int64_t use = 0;
    int64_t metric = 0;
    Inet_addr mask = plinth::Plinth_unix::Inet_addr::bind_any();
    int64_t mtu = 0;
    int64_t window = 0;
    int64_t irtt = 0;
    bool operator==(const t&) const = default;
};

PLINTH_EXTENDED_DESCRIBE(t, "procfs.Net.Route.t", iface, destination, gateway, flags, refcnt, use,
                         metric, mask, mtu, window, irtt)
using Fields = Procfs::Fields<t>;

// The gateway of the table's one route whose destination is 0.0.0.0, read afresh. Failure "No
// default gateway set?" when there is none, "Looks like there are > 1 gateway set: <a>, <b>
// !" when there are several (every one listed, in table order); the table's failures.
Inet_addr default_gateway();

namespace detail {
// The address of a column: four hexadecimal bytes of at most two digits each, last byte first
// ("0100A8C0" is 192.168.0.1); later text is ignored. The scanner's failures.
Inet_addr unix_inet_addr_of_revhex(std::string_view text);
// One data line of 11 tab-separated pieces (empty pieces kept), read from the last to the
// first: integers by the native int's reader (only `irtt` stripped), `flags` hexadecimal.
// Failure "Net.Route.of_string: unsupported format: <line>" for another count of pieces.
t of_string(std::string_view line);
// Every line of the root's "net/route" after the first (Failure "tl" for an empty file), in
// file order; the first line that fails stops the read.
std::vector<t> raw_route_list(const std::string& root);
Inet_addr default_gateway(const std::string& root);
}  // namespace detail

}  // namespace plinth_extended::Procfs::Net::Route
