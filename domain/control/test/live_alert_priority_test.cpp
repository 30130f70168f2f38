/*
 * Checks the priority enumeration in each of its forms: upper-case display text, s-expression
 * atom, atom with a lower-case first letter, and single byte. One table drives writing and reading
 * for the three levels, and a second pins the exact message for each malformed s-expression.
 */
#include "domain/control/live_alert_priority.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/reader.hpp"
#include "domain/control/live_alert_priority_bin.hpp"

namespace {

namespace P = tolvar::Live_alert_priority;

TEST(Live_alert_priority, Forms) {
    struct row {
        P::t p;
        std::string atom, lower, text;
        uint8_t byte;
    };
    const std::vector<row> rows = {
        {P::t::Info, "Info", "info", "INFO", 0},
        {P::t::Serious, "Serious", "serious", "SERIOUS", 1},
        {P::t::Critical, "Critical", "critical", "CRITICAL", 2},
    };
    for (const row& r : rows) {
        // The display text is output only: the same INFO is refused by the s-expression reader in
        // the next test.
        EXPECT_EQ(P::to_string(r.p), r.text);
        EXPECT_EQ(P::sexp_of_t(r.p), parenlib::Sexp::atom(r.atom));
        EXPECT_EQ(P::t_of_sexp(parenlib::Sexp::atom(r.atom)), r.p);
        // The lower-case spelling is accepted on reading but not produced on writing.
        EXPECT_EQ(P::t_of_sexp(parenlib::Sexp::atom(r.lower)), r.p);
        EXPECT_EQ(bin_test::dump<P::Bin_io>(r.p), bin_test::Bytes{r.byte});
        EXPECT_EQ(bin_test::load<P::Bin_io>({r.byte}), r.p);
    }
    // 3 is the first value past Critical's 2 and 255 the largest byte; both must fail on the index
    // byte itself.
    for (uint8_t b : {3, 255}) {
        EXPECT_EQ(bin_test::read_failure<P::Bin_io>({b}), "Sum_tag / live_alert_priority.t at 1");
    }
}

TEST(Live_alert_priority, Refusals) {
    struct row {
        std::string input;
        std::string tail;
    };
    // Only the first letter's case is free, so INFO and iNFO are unknown names. A level takes no
    // argument, so even the bare list (Critical) is refused, while an unknown name in a list is
    // reported as unknown rather than for its argument.
    const std::vector<row> rows = {
        {"INFO", "unexpected sum tag"},
        {"iNFO", "unexpected sum tag"},
        {"(Critical)", "sum tag does not take arguments"},
        {"(info x)", "sum tag does not take arguments"},
        {"()", "the empty list is an invalid sum"},
        {"((Info))", "a nested list is an invalid sum"},
        {"(Other x)", "unexpected sum tag"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(plinth::test::of_sexp_message(
                      [&] { P::t_of_sexp(parenlib::Sexp::of_string(r.input)); }),
                  "live_alert_priority.t_of_sexp: " + r.tail)
            << r.input;
    }
}

}  // namespace
