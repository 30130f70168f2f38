/*
 * Reads the IPv4 routing table as text and finds the default gateway in it. The file is read line
 * by line without its heading, each line becomes one record, and the records are searched for the
 * destination 0.0.0.0. Nothing is cached, so every call sees the current table.
 */
#include "base/plinth/extended/lib/procfs/procfs_route.hpp"

#include <array>

#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/plinth/lib/core/plinth_scanf.hpp"
#include "base/plinth/lib/lists/plinth_list.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/plinth/lib/os/io/in_channel.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/core/format.hpp"

namespace plinth_extended::Procfs::Net::Route {

namespace addr = plinth::Plinth_unix::Inet_addr;

Inet_addr detail::unix_inet_addr_of_revhex(std::string_view text) {
    std::array<int64_t, 4> b{};
    plinth::Plinth_scanf::sscanf(text, "%2x%2x%2x%2x", b[0], b[1], b[2], b[3]);
    return addr::of_string(parenlib::format("%d.%d.%d.%d", b[3], b[2], b[1], b[0]));
}

t detail::of_string(std::string_view line) {
    const std::vector<std::string> p = plinth::String::split(line, '\t');
    if (p.size() != 11) {
        plinth::Plinth_printf::failwithf("Net.Route.of_string: unsupported format: %s", line);
    }
    using plinth::Int::of_string;
    t r;
    // Blanks at the end of the line land in the last piece, hence the strip. The statements run
    // from the last column to the first, so their order decides which bad column is reported.
    r.irtt = of_string(plinth::String::strip(p[10]));
    r.window = of_string(p[9]);
    r.mtu = of_string(p[8]);
    r.mask = unix_inet_addr_of_revhex(p[7]);
    r.metric = of_string(p[6]);
    r.use = of_string(p[5]);
    r.refcnt = of_string(p[4]);
    r.flags = of_string("0x" + p[3]);  // the kernel writes four hexadecimal digits
    r.gateway = unix_inet_addr_of_revhex(p[2]);
    r.destination = unix_inet_addr_of_revhex(p[1]);
    r.iface = p[0];
    return r;
}

std::vector<t> detail::raw_route_list(const std::string& root) {
    std::vector<t> routes;
    for (const std::string& line :
         plinth::Plinth_list::tl_exn(plinth::In_channel::read_lines(root + "/net/route"))) {
        routes.push_back(of_string(line));
    }
    return routes;
}

Inet_addr detail::default_gateway(const std::string& root) {
    std::vector<std::string> gateways;
    // This initial value is never returned: without a matching route the function fails below.
    Inet_addr found = addr::bind_any();
    for (const t& r : raw_route_list(root)) {
        if (r.destination == addr::bind_any()) {
            // Kept as text for the error message. Two default routes count as two even when their
            // gateways are equal.
            gateways.push_back(addr::to_string(r.gateway));
            found = r.gateway;
        }
    }
    if (gateways.empty()) {
        plinth::Plinth_printf::failwithf("No default gateway set?");
    }
    if (gateways.size() > 1) {
        plinth::Plinth_printf::failwithf("Looks like there are > 1 gateway set: %s !",
                                         plinth::String::concat(gateways, {.sep = ", "}));
    }
    return found;
}

Inet_addr default_gateway() {
    return detail::default_gateway("/proc");
}

}  // namespace plinth_extended::Procfs::Net::Route
