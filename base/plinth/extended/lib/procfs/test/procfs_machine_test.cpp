// Every system-wide reader over the files of real kernels, and over this machine's own, where
// only the shape of the answers is checked.

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/procfs/procfs_loadavg.hpp"
#include "base/plinth/extended/lib/procfs/procfs_meminfo.hpp"
#include "base/plinth/extended/lib/procfs/procfs_mounts.hpp"
#include "base/plinth/extended/lib/procfs/procfs_net_dev.hpp"
#include "base/plinth/extended/lib/procfs/procfs_route.hpp"
#include "base/plinth/extended/lib/procfs/procfs_uptime.hpp"
#include "base/plinth/extended/lib/procfs/test/procfs_kernel_files.hpp"
#include "base/plinth/lib/os/io/in_channel.hpp"

namespace procfs_machine_test {

namespace Procfs = plinth_extended::Procfs;
namespace Dev = plinth_extended::Procfs::Net::Dev;
namespace Route = plinth_extended::Procfs::Net::Route;
namespace Inet_addr = plinth::Plinth_unix::Inet_addr;
namespace files = procfs_kernel_files;

bool machine_has(const std::vector<std::string>& v, const std::string& x) {
    return std::find(v.begin(), v.end(), x) != v.end();
}

// The interface lines of a net/dev text, after its two header lines.
std::vector<std::string> device_lines(const std::vector<std::string>& lines) {
    // Needs at least the two header lines, since with fewer begin() + 2 would step past the end.
    // Order is kept, so index 1 of the result is the fourth line of the file.
    return std::vector<std::string>(lines.begin() + 2, lines.end());
}

TEST(ProcfsMachine, KernelFiles) {
    const files::scratch_root root("kernel");
    // The names are paths relative to the root, so r takes the place of /proc for the detail
    // readers called below.
    root.with("meminfo", files::meminfo)
        .with("loadavg", files::loadavg)
        .with("uptime", files::uptime)
        .with("stat", files::stat)
        .with("net/dev", files::net_dev)
        .with("net/route", files::net_route())
        .with("mounts", files::mounts)
        .with("filesystems", files::filesystems);
    const std::string& r = root.path();

    // Comparing the whole machine form covers the loaded fields in one expectation, so a value
    // landing in the wrong field shows up as well as a wrong value.
    EXPECT_EQ(procfs_test::mach(Procfs::Meminfo::sexp_of_t(*Procfs::detail::meminfo(r))),
              files::meminfo_form);
    EXPECT_EQ(Procfs::detail::loadavg_exn(r), (Procfs::Loadavg::t{7.10, 8.79, 11.45}));
    EXPECT_EQ(Procfs::detail::get_uptime(r), 67796.57);
    // cpu0's first five counters over the midpoint of two equal readings.
    EXPECT_EQ(Procfs::detail::jiffies_per_second(r), 6717256 / 67796.57);

    EXPECT_EQ(Dev::detail::interfaces(r),
              (std::vector<std::string>{"lo", "eth0", "br-lan", "eth0.100"}));
    // lo heads this table, as the list above shows, so index 1 is eth0. The result is dereferenced
    // at once because a line of the wrong shape raises an exception, which fails the test.
    const Dev::t eth0 =
        *Dev::of_string(device_lines(plinth::In_channel::read_lines(r + "/net/dev"))[1]);
    EXPECT_EQ(eth0.iface, "eth0");
    EXPECT_EQ(eth0.rx_bytes, 19436270);
    EXPECT_EQ(eth0.rx_multicast, 412);
    EXPECT_EQ(eth0.tx_packets, 867);
    // The older table lives at the same relative path, net/dev, so it gets a root of its own
    // rather than replacing the file under r.
    files::scratch_root old("old_kernel");
    old.with("net/dev", files::old_net_dev);
    const Dev::t old_eth0 =
        *Dev::of_string(device_lines(plinth::In_channel::read_lines(old.path() + "/net/dev"))[1]);
    EXPECT_EQ(old_eth0.rx_bytes, 1234567890);
    EXPECT_EQ(old_eth0.rx_multicast, 12345);
    EXPECT_EQ(old_eth0.tx_bytes, 98765432);

    const std::vector<Route::t> routes = Route::detail::raw_route_list(r);
    // Must be an ASSERT, because routes[2] is read below and a shorter list would be indexed past
    // its end.
    ASSERT_EQ(routes.size(), 3U);
    EXPECT_EQ(routes[2].iface, "docker0");
    EXPECT_EQ(Inet_addr::to_string(routes[2].destination), "172.17.0.0");
    EXPECT_EQ(Inet_addr::to_string(routes[2].mask), "255.255.0.0");
    EXPECT_EQ(routes[2].flags, 0x0201);
    EXPECT_EQ(Inet_addr::to_string(Route::detail::default_gateway(r)), "192.168.0.1");

    // Sizes are enough at this point, as the ProcfsMounts tests compare the same two constants
    // entry by entry.
    EXPECT_EQ(Procfs::detail::mounts(r).size(), 5U);
    EXPECT_EQ(Procfs::detail::supported_filesystems(r).size(), 7U);
}

TEST(ProcfsMachine, ThisMachine) {
    const std::optional<Procfs::Meminfo::t> m = Procfs::meminfo();
    // Stops the test on failure, since m is dereferenced in the next lines.
    ASSERT_TRUE(m.has_value()) << "all 22 keys present and read";
    EXPECT_GT(m->mem_total, 0);
    // Zero is allowed because a machine without swap reports a SwapTotal of 0.
    EXPECT_GE(m->swap_total, 0);
    EXPECT_NO_THROW(Procfs::meminfo_exn());

    const Procfs::Loadavg::t l = Procfs::loadavg_exn();
    EXPECT_GE(l.one, 0);
    EXPECT_TRUE(Procfs::loadavg().has_value());
    EXPECT_GT(Procfs::uptime(), 0);
    const std::optional<double> hz = Procfs::jiffies_per_second();
    ASSERT_TRUE(hz.has_value());
    EXPECT_GT(*hz, 0);

    EXPECT_TRUE(machine_has(Dev::interfaces(), "lo"));
    std::vector<std::string> parsed;
    // Runs the full line parser over the live table, a separate path from Dev::interfaces, which
    // needs just the names. A line that does not parse raises and fails the test.
    for (const std::string& line : device_lines(plinth::In_channel::read_lines("/proc/net/dev"))) {
        parsed.push_back(Dev::of_string(line)->iface);
    }
    EXPECT_TRUE(machine_has(parsed, "lo"));

    // The number of routes depends on the machine and may be zero, so nothing is said about it.
    EXPECT_NO_THROW(Route::detail::raw_route_list("/proc"));
    // Three outcomes are legitimate on an unknown machine: one gateway, none, or several. The last
    // is matched by its start because the rest of the message depends on the routes found.
    const std::string gateway = procfs_test::raised_text([] { Route::default_gateway(); });
    EXPECT_TRUE(gateway == "no exception" || gateway == "(Failure\"No default gateway set?\")" ||
                gateway.starts_with("(Failure\"Looks like there are > 1 gateway set: "))
        << gateway;

    std::vector<std::string> points;
    for (const Procfs::Mount::t& mount : Procfs::mounts()) {
        points.push_back(mount.file);
    }
    EXPECT_TRUE(machine_has(points, "/proc"));
    EXPECT_TRUE(machine_has(Procfs::supported_filesystems(), "proc"));
    // Containers and minimal systems often have no /etc/fstab, and its absence says nothing about
    // the parser.
    if (std::filesystem::exists("/etc/fstab")) {
        EXPECT_NO_THROW(Procfs::mounts_of_fstab());
    }
}

}  // namespace procfs_machine_test
