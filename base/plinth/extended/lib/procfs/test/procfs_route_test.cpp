/*
 * Checks the reading of the kernel's routing table at three levels: one hexadecimal address, one
 * line, and the search for the default gateway in a whole file. Each level is a table of inputs
 * with the expected text, and route_outcome folds a result and a raised failure into one string,
 * so good and bad inputs share a table. The gateway cases write their text to net/route under a
 * scratch root, which the search is then pointed at.
 */
#include "base/plinth/extended/lib/procfs/procfs_route.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/procfs/test/procfs_kernel_files.hpp"

namespace procfs_route_test {

namespace Route = plinth_extended::Procfs::Net::Route;
namespace Inet_addr = plinth::Plinth_unix::Inet_addr;
using procfs_kernel_files::scratch_root;
using procfs_test::raised_text;

// The brackets make blanks around the interface name visible. Flags are printed in decimal
// although the file holds them in hexadecimal, so 0201 comes out as 513.
std::string route_text(const Route::t& r) {
    return "[" + r.iface + "] " + Inet_addr::to_string(r.destination) + " " +
           Inet_addr::to_string(r.gateway) + " " + std::to_string(r.flags) + " " +
           std::to_string(r.refcnt) + " " + std::to_string(r.use) + " " + std::to_string(r.metric) +
           " " + Inet_addr::to_string(r.mask) + " " + std::to_string(r.mtu) + " " +
           std::to_string(r.window) + " " + std::to_string(r.irtt);
}

// What `f` gives as text, or its failure.
template <typename F>
std::string route_outcome(F&& f) {
    std::string out;
    // raised_text answers "no exception" when the call returns normally; in that case out has been
    // filled in by the lambda.
    const std::string failure = raised_text([&] { out = f(); });
    return failure == "no exception" ? out : failure;
}

TEST(ProcfsRoute, FieldsInFileOrder) {
    EXPECT_EQ(Route::Fields::field_names(),
              (std::vector<std::string>{"iface", "destination", "gateway", "flags", "refcnt", "use",
                                        "metric", "mask", "mtu", "window", "irtt"}));
}

TEST(ProcfsRoute, Addresses) {
    struct revhex_case {
        std::string text;
        std::string expected;
    };
    // The file gives the address bytes in reverse: 0100A8C0 splits into 01, 00, A8, C0, that is 1,
    // 0, 168, 192, which read backwards is 192.168.0.1. Eight digits are read in either case and
    // whatever follows is ignored, but a leading blank is refused and a short text ends in
    // End_of_file. Positions in the messages count from 0, so the G in 0100G8C0 is at 4.
    const std::vector<revhex_case> cases = {
        {"0100A8C0", "192.168.0.1"},
        {"0100a8c0", "192.168.0.1"},
        {"00000000", "0.0.0.0"},
        {"00FFFFFF", "255.255.255.0"},
        {"0100A8C0 and more", "192.168.0.1"},
        {"0100A8", "End_of_file"},
        {" 0100A8C0",
         "(Scanf.Scan_failure\"scanf: bad input at char number 0: character   is not a "
         "hexadecimal digit\")"},
        {"0100G8C0", "(Scanf.Scan_failure\"scanf: bad input at char number 4: character G is not a "
                     "hexadecimal digit\")"},
    };
    for (const revhex_case& c : cases) {
        EXPECT_EQ(route_outcome([&] {
                      return Inet_addr::to_string(Route::detail::unix_inet_addr_of_revhex(c.text));
                  }),
                  c.expected)
            << c.text;
    }
}

TEST(ProcfsRoute, Lines) {
    // Eleven columns separated by single tabs, with different values in the numeric ones so that
    // two swapped columns would show.
    const std::string line = "eth0\t0000000A\t0100A8C0\t0003\t1\t2\t100\t000000FF\t1500\t3\t4";
    struct line_case {
        std::string name;
        std::string line;
        std::string expected;
    };
    // Blanks at the end of the line are dropped, but those around the name are kept and one after
    // the metric is an error. Tabs are not merged, so a doubled tab makes one column too many and
    // is refused just like a missing one. With x as refcnt and y as mtu, the failure names y: the
    // column further right is reported first.
    const std::vector<line_case> cases = {
        {"every column", line, "[eth0] 10.0.0.0 192.168.0.1 3 1 2 100 255.0.0.0 1500 3 4"},
        {"trailing blanks", line + "      ",
         "[eth0] 10.0.0.0 192.168.0.1 3 1 2 100 255.0.0.0 1500 3 4"},
        {"flags in hexadecimal", "lo\t00000000\t00000000\t0201\t0\t0\t0\t00000000\t0\t0\t0",
         "[lo] 0.0.0.0 0.0.0.0 513 0 0 0 0.0.0.0 0 0 0"},
        {"the name kept", " eth0 \t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0",
         "[ eth0 ] 0.0.0.0 0.0.0.0 1 0 0 0 0.0.0.0 0 0 0"},
        {"a doubled tab", "eth0\t\t0000000A\t0100A8C0\t0003\t1\t2\t100\t000000FF\t1500\t3\t4",
         "(Failure\"Net.Route.of_string: unsupported format: "
         "eth0\\t\\t0000000A\\t0100A8C0\\t0003\\t1\\t2\\t100\\t000000FF\\t1500\\t3\\t4\")"},
        {"a missing column", "eth0\t0000000A\t0100A8C0\t0003\t1\t2\t100\t000000FF\t1500\t3",
         "(Failure\"Net.Route.of_string: unsupported format: "
         "eth0\\t0000000A\\t0100A8C0\\t0003\\t1\\t2\\t100\\t000000FF\\t1500\\t3\")"},
        {"a blank after the metric",
         "eth0\t0000000A\t0100A8C0\t0003\t1\t2\t100 \t000000FF\t1500\t3\t4",
         "(Failure\"Int.of_string: \\\"100 \\\"\")"},
        {"the rightmost bad column reported",
         "eth0\t0000000A\t0100A8C0\t0003\tx\t2\t100\t000000FF\ty\t3\t4",
         "(Failure\"Int.of_string: \\\"y\\\"\")"},
    };
    for (const line_case& c : cases) {
        EXPECT_EQ(route_outcome([&] { return route_text(Route::detail::of_string(c.line)); }),
                  c.expected)
            << c.name;
    }
}

TEST(ProcfsRoute, DefaultGateway) {
    // The header has a doubled tab after Mask, which would be refused in a route line, so the
    // reader has to skip the header without parsing it.
    const std::string head = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\t"
                             "MTU\tWindow\tIRTT\n";
    const std::string via_192 = "eth0\t00000000\t0100A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n";
    const std::string via_10 = "eth1\t00000000\t0100000A\t0003\t0\t0\t0\t00000000\t0\t0\t0\n";
    const std::string net_10 = "eth1\t0000000A\t00000000\t0001\t0\t0\t0\t000000FF\t0\t0\t0\n";
    const std::string direct = "eth0\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n";
    struct gateway_case {
        std::string name;
        std::string text;
        std::string expected;
    };
    // The first line is dropped whatever it holds, so a default route placed there is missed, and
    // an empty file fails because there is no line to drop. More than one default route is an
    // error that lists the gateways in file order, even when they are equal. A malformed line
    // fails the whole read although a good default route came before it.
    const std::vector<gateway_case> cases = {
        {"header only", head, "(Failure\"No default gateway set?\")"},
        {"empty", "", "(Failure tl)"},
        {"the first line dropped unread", via_192 + net_10, "(Failure\"No default gateway set?\")"},
        {"one default route", head + via_192 + net_10, "192.168.0.1"},
        {"straight onto an interface", head + direct, "0.0.0.0"},
        {"two", head + via_192 + net_10 + via_10,
         "(Failure\"Looks like there are > 1 gateway set: 192.168.0.1, 10.0.0.1 !\")"},
        {"the same twice", head + via_10 + via_10,
         "(Failure\"Looks like there are > 1 gateway set: 10.0.0.1, 10.0.0.1 !\")"},
        {"a bad line stops the read", head + via_192 + "eth0\t1\n",
         "(Failure\"Net.Route.of_string: unsupported format: eth0\\t1\")"},
        {"the kernel's table", procfs_kernel_files::net_route(), "192.168.0.1"},
    };
    for (const gateway_case& c : cases) {
        // A fresh root for each case keeps one table from being read by the next.
        const scratch_root root("route");
        root.with("net/route", c.text);
        EXPECT_EQ(route_outcome([&] {
                      return Inet_addr::to_string(Route::detail::default_gateway(root.path()));
                  }),
                  c.expected)
            << c.name;
    }
}

}  // namespace procfs_route_test
