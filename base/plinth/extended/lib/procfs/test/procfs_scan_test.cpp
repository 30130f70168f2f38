/*
 * Pins down how scan_ints reads integers from a text under a scanf-like format, including the
 * exact failure text for bad input. Each case goes through scan_outcome, which gives either the
 * numbers joined by blanks or the failure, so both kinds compare as plain strings.
 */
#include "base/plinth/extended/lib/procfs/procfs_scan.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/procfs/test/procfs_test_util.hpp"

namespace procfs_scan_test {

namespace detail = plinth_extended::Procfs::detail;

// The integers read, joined by blanks, or the failure.
std::string scan_outcome(const std::string& text, const std::string& format) {
    std::string out;
    const std::string failure = procfs_test::raised_text([&] {
        for (const int64_t n : detail::scan_ints(text, format)) {
            out += (out.empty() ? "" : " ") + std::to_string(n);
        }
    });
    return failure == "no exception" ? out : failure;
}

TEST(ProcfsScan, UnsignedAndHexadecimal) {
    struct scan_case {
        std::string text;
        std::string format;
        std::string expected;
    };
    // A blank in the format matches a run of blanks, tabs or newlines. %Lu takes no sign and stops
    // at 2^63 - 1; one more fails at position 19, just after its 19 digits. %2x takes at most two
    // digits, so fFf gives 255 and then 15, while f leaves nothing for the second and ends in
    // End_of_file. It knows no 0x prefix: it reads the 0, and the next %2x fails on the x.
    const std::vector<scan_case> cases = {
        {"cpu0 1 22\t333\n4", "cpu0 %Lu %Lu %Lu %Lu", "1 22 333 4"},
        {"9223372036854775807", "%Lu", "9223372036854775807"},
        {"9223372036854775808", "%Lu",
         "(Scanf.Scan_failure\"scanf: bad input at char number 19: integer "
         "9223372036854775808 out of range\")"},
        {"-1", "%Lu",
         "(Scanf.Scan_failure\"scanf: bad input at char number 0: character - is not a decimal "
         "digit\")"},
        {"+1", "%Lu",
         "(Scanf.Scan_failure\"scanf: bad input at char number 0: character + is not a decimal "
         "digit\")"},
        {"", "%Lu", "End_of_file"},
        {"0100A8c0", "%2x%2x%2x%2x", "1 0 168 192"},
        {"fFf", "%2x%2x", "255 15"},
        {"f", "%2x%2x", "End_of_file"},
        {"0x10", "%2x%2x",
         "(Scanf.Scan_failure\"scanf: bad input at char number 1: character x is not a "
         "hexadecimal digit\")"},
        {"12 -3 ab", "%d %d %2x", "12 -3 171"},
    };
    for (const scan_case& c : cases) {
        EXPECT_EQ(scan_outcome(c.text, c.format), c.expected) << c.text << " / " << c.format;
    }
}

}  // namespace procfs_scan_test
