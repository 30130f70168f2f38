/*
 * Checks the parsing of net/dev, both as single lines turned into a record of a name and 16
 * counters and as a whole file turned into a list of interface names. Line cases are built as 17
 * pieces joined by tabs or written as the kernel prints them, then flattened to a string or to the
 * text of the exception for comparison. The file cases write a table under a scratch root and look
 * at the names alone, so their lines need not carry a full set of counters. A separate test covers
 * the strict conversion of 0 and 1 to a truth value, which line parsing does not apply.
 */
#include "base/plinth/extended/lib/procfs/procfs_net_dev.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/procfs/test/procfs_kernel_files.hpp"

namespace procfs_net_dev_test {

namespace Dev = plinth_extended::Procfs::Net::Dev;
using procfs_kernel_files::scratch_root;
using procfs_test::raised_text;

// "[name]" and the 16 counters in field order, or the failure.
std::string dev_outcome(const std::string& text) {
    std::string out;
    const std::string failure = raised_text([&] {
        const Dev::t d = Dev::of_string(text).value();
        out = "[" + d.iface + "]";
        // The eight receive counters come first, then the eight transmit ones. Printing them in
        // this fixed order makes two swapped fields visible in cases whose numbers differ.
        for (const int64_t n :
             {d.rx_bytes, d.rx_packets, d.rx_errs, d.rx_drop, d.rx_fifo, d.rx_frame,
              d.rx_compressed, d.rx_multicast, d.tx_bytes, d.tx_packets, d.tx_errs, d.tx_drop,
              d.tx_fifo, d.tx_colls, d.tx_carrier, d.tx_compressed}) {
            out += " " + std::to_string(n);
        }
    });
    return failure == "no exception" ? out : failure;
}

// The 17 pieces joined by tabs.
std::string dev_tabbed(const std::vector<std::string>& pieces) {
    std::string text;
    for (const std::string& p : pieces) {
        // The tab is put before a piece once there is text already, so an empty first piece would
        // lose its separator. The first piece must therefore not be empty.
        text += (text.empty() ? "" : "\t") + p;
    }
    return text;
}

TEST(ProcfsNetDev, OfString) {
    // Index 0 is the name, 1 to 8 are the receive counters and 9 to 16 the transmit ones. So
    // with(8, ...) changes rx_multicast and with(16, ...) changes tx_compressed.
    const std::vector<std::string> eth0 = {"eth0", "100", "2", "0", "0", "0", "0", "0", "1",
                                           "200",  "3",   "0", "0", "0", "0", "0", "0"};
    // Works on a copy, so the base line stays intact for the other cases.
    auto with = [&](std::size_t i, const std::string& piece) {
        std::vector<std::string> p = eth0;
        p[i] = piece;
        return dev_tabbed(p);
    };
    const std::string read = "[eth0] 100 2 0 0 0 0 0 1 200 3 0 0 0 0 0 0";
    struct dev_case {
        std::string name;
        std::string text;
        std::string expected;
    };
    // Two layouts are accepted: 17 pieces separated by tabs, or a name ended by a colon and then
    // 16 counters separated by blanks, the first of which may touch the colon. Blanks without a
    // colon are refused. In the tabbed layout the name is stripped but keeps its colon, and " 100
    // " is stripped while " 1" at index 8 is not. Numbers may be negative, hexadecimal or grouped:
    // 0x1f reads as 31 and 1_000 as 1000. With two bad pieces the rightmost is named, so y hides
    // x.
    const std::vector<dev_case> cases = {
        {"tab-separated", dev_tabbed(eth0), read},
        {"the kernel's line",
         "  eth0:     100       2    0    0    0     0          0         1"
         "      200       3    0    0    0     0       0          0",
         read},
        {"the kernel's line, counters against the colon",
         "eth0:100 2 0 0 0 0 0 1 200 3 0 0 0 0 0 0", read},
        {"multicast and compressed are counts", "lo: 1 2 3 4 5 6 70 8123 9 10 11 12 13 14 15 -2",
         "[lo] 1 2 3 4 5 6 70 8123 9 10 11 12 13 14 15 -2"},
        {"a tabbed flag of 2", with(8, "2"), "[eth0] 100 2 0 0 0 0 0 2 200 3 0 0 0 0 0 0"},
        {"a tabbed flag of -1", with(16, "-1"), "[eth0] 100 2 0 0 0 0 0 1 200 3 0 0 0 0 0 -1"},
        {"the kernel's line, 15 counters", "eth0: 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15",
         "(Failure\"Net.Dev.of_string: unsupported format: eth0: 1 2 3 4 5 6 7 8 9 10 11 12 13 "
         "14 15\")"},
        {"the kernel's line, a bad counter", "eth0: 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 x",
         "(Failure\"Int.of_string: \\\"x\\\"\")"},
        {"blanks without a colon", "eth0 100 2 0 0 0 0 0 1 200 3 0 0 0 0 0 0",
         "(Failure\"Net.Dev.of_string: unsupported format: eth0 100 2 0 0 0 0 0 1 200 3 0 0 0 0 "
         "0 0\")"},
        {"16 pieces", dev_tabbed(std::vector<std::string>(eth0.begin(), eth0.end() - 1)),
         "(Failure\"Net.Dev.of_string: unsupported format: eth0\\t100\\t2\\t0\\t0\\t0\\t0\\t0\\t1"
         "\\t200\\t3\\t0\\t0\\t0\\t0\\t0\")"},
        {"a trailing tab", dev_tabbed(eth0) + "\t",
         "(Failure\"Net.Dev.of_string: unsupported format: eth0\\t100\\t2\\t0\\t0\\t0\\t0\\t0\\t1"
         "\\t200\\t3\\t0\\t0\\t0\\t0\\t0\\t0\\t\")"},
        {"empty", "", "(Failure\"Net.Dev.of_string: unsupported format: \")"},
        {"counters stripped", with(1, " 100 "), read},
        {"a flag piece is not stripped", with(8, " 1"), "(Failure\"Int.of_string: \\\" 1\\\"\")"},
        {"the newline stays on the last piece", dev_tabbed(eth0) + "\n",
         "(Failure\"Int.of_string: \\\"0\\\\n\\\"\")"},
        {"the integer grammar", with(1, "-5") + "", "[eth0] -5 2 0 0 0 0 0 1 200 3 0 0 0 0 0 0"},
        {"hexadecimal", with(1, "0x1f"), "[eth0] 31 2 0 0 0 0 0 1 200 3 0 0 0 0 0 0"},
        {"underscores", with(1, "1_000"), "[eth0] 1000 2 0 0 0 0 0 1 200 3 0 0 0 0 0 0"},
        {"the name stripped, its colon kept", with(0, " eth0: "),
         "[eth0:] 100 2 0 0 0 0 0 1 200 3 0 0 0 0 0 0"},
        {"the rightmost bad piece reported",
         dev_tabbed({"eth0", "x", "2", "0", "0", "0", "0", "0", "1", "200", "3", "0", "0", "0", "0",
                     "0", "y"}),
         "(Failure\"Int.of_string: \\\"y\\\"\")"},
    };
    for (const dev_case& c : cases) {
        EXPECT_EQ(dev_outcome(c.text), c.expected) << c.name;
    }
}

TEST(ProcfsNetDev, FieldsInFileOrder) {
    // The order follows the columns of the kernel's table, and dev_outcome prints the counters in
    // the same order. A field inserted or moved here needs the same change there.
    EXPECT_EQ(Dev::Fields::field_names(),
              (std::vector<std::string>{"iface", "rx_bytes", "rx_packets", "rx_errs", "rx_drop",
                                        "rx_fifo", "rx_frame", "rx_compressed", "rx_multicast",
                                        "tx_bytes", "tx_packets", "tx_errs", "tx_drop", "tx_fifo",
                                        "tx_colls", "tx_carrier", "tx_compressed"}));
}

TEST(ProcfsNetDev, EvalMulComp) {
    EXPECT_FALSE(Dev::eval_mul_comp(0));
    EXPECT_TRUE(Dev::eval_mul_comp(1));
    // Values other than 0 and 1 raise an error that quotes them. The line parser has no such
    // limit, as it reads 2 at index 8 and -1 at index 16 as plain counts.
    EXPECT_EQ(raised_text([] { Dev::eval_mul_comp(2); }),
              "(Failure\"Proc.Net.Dev error : value is 2, expected 0 or 1.\")");
    EXPECT_EQ(raised_text([] { Dev::eval_mul_comp(-1); }),
              "(Failure\"Proc.Net.Dev error : value is -1, expected 0 or 1.\")");
}

// The names, joined by blanks, or the failure.
std::string interfaces_outcome(const std::string& text) {
    // The text goes to net/dev below the root, where the reader looks for it. Names are bracketed
    // one by one, so an empty name would still be visible in the result.
    const scratch_root root("net_dev");
    root.with("net/dev", text);
    std::string out;
    const std::string failure = raised_text([&] {
        for (const std::string& name : Dev::detail::interfaces(root.path())) {
            out += "[" + name + "]";
        }
    });
    return failure == "no exception" ? out : failure;
}

TEST(ProcfsNetDev, Interfaces) {
    // Exactly two lines, because the reader drops two lines before it looks for names, whatever
    // they say.
    const std::string head = "Inter-|   Receive\n face |bytes\n";
    struct interfaces_case {
        std::string text;
        std::string expected;
    };
    // Dropping the header needs two lines, so an empty file or a single line fails with tl, while
    // a bare header is a valid empty list. The name ends at the colon, so "eth0:123 4" gives eth0
    // even though the counter touches it, and dashes and dots belong to the name. A blank line, or
    // a colon with nothing before it, ends the whole call with Not_found instead of being skipped.
    const std::vector<interfaces_case> cases = {
        {head, ""},
        {"one line\n", "(Failure tl)"},
        {"", "(Failure tl)"},
        {head + "    lo: 1 2\n", "[lo]"},
        {head + "eth0:123 4\n", "[eth0]"},
        {head + "br-lan: 1\neth0.100: 2\n", "[br-lan][eth0.100]"},
        {head + "   \n", "Not_found"},
        {head + ": 1 2\n", "Not_found"},
        {procfs_kernel_files::net_dev, "[lo][eth0][br-lan][eth0.100]"},
        {procfs_kernel_files::old_net_dev, "[lo][eth0]"},
    };
    for (const interfaces_case& c : cases) {
        EXPECT_EQ(interfaces_outcome(c.text), c.expected) << c.text;
    }
}

}  // namespace procfs_net_dev_test
