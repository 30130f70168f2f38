/*
 * Pins what the two directions look like outside the program, as text, S-expression and a single
 * byte, and how they behave in code. The forms are checked from a table in both directions, then
 * the exact errors for input that is not a direction, then flip, sign, order and the helpers that
 * call a function for both sides. A change to an expected string or byte here means that stored
 * data would read differently.
 */
#include "domain/market/dir.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/reader.hpp"
#include "domain/market/dir_bin.hpp"

namespace {

using tolvar::Dir::t;

parenlib::Sexp::t dir_parse(const std::string& text) {
    return parenlib::Sexp::of_string(text);
}

TEST(Dir, FrozenFormsBothWays) {
    struct dir_case {
        t d;
        std::string text;
        uint8_t byte;
    };
    for (const dir_case& c : {dir_case{t::Buy, "Buy", 0x00}, dir_case{t::Sell, "Sell", 0x01}}) {
        EXPECT_EQ(plinth::test::mach(tolvar::Dir::sexp_of_t(c.d)), c.text);
        EXPECT_EQ(tolvar::Dir::t_of_sexp(dir_parse(c.text)), c.d);
        EXPECT_EQ(tolvar::Dir::to_string(c.d), c.text);
        EXPECT_EQ(bin_test::dump<tolvar::Dir::Bin_io>(c.d), bin_test::Bytes{c.byte});
        // Written by the current module and read by Stable::V1, so the two have to agree on the
        // byte.
        EXPECT_EQ(bin_test::load<tolvar::Dir::Stable::V1::Bin_io>({c.byte}), c.d);
        EXPECT_EQ(tolvar::Dir::Bin_io::bin_size_t(c.d), 1);
    }
    // Lower case is accepted on input, while to_string writes the capitalised form; BUY is refused
    // below.
    EXPECT_EQ(tolvar::Dir::of_string("buy"), t::Buy);
    EXPECT_EQ(tolvar::Dir::of_string("sell"), t::Sell);
}

TEST(Dir, ReaderErrors) {
    struct error_case {
        std::string text;
        std::string message;
    };
    // The tag is looked up before its arguments: (Hold 1) fails on the unknown tag, while (Sell)
    // has a known tag and fails for being a list.
    const std::vector<error_case> cases = {
        {"BUY", "dir.Stable.V1.t_of_sexp: unexpected sum tag"},
        {"(Sell)", "dir.Stable.V1.t_of_sexp: sum tag does not take arguments"},
        {"()", "dir.Stable.V1.t_of_sexp: the empty list is an invalid sum"},
        {"((Buy))", "dir.Stable.V1.t_of_sexp: a nested list is an invalid sum"},
        {"(Hold 1)", "dir.Stable.V1.t_of_sexp: unexpected sum tag"},
    };
    for (const error_case& c : cases) {
        EXPECT_EQ(plinth::test::of_sexp_message([&] { tolvar::Dir::t_of_sexp(dir_parse(c.text)); }),
                  c.message)
            << c.text;
    }
    // of_string wraps the reader's error in a Failure that also quotes the input.
    EXPECT_EQ(plinth::test::raised<parenlib::Failure>([] { tolvar::Dir::of_string("BUY"); }),
              "of_string failed on BUY with (Parenlib.Conv.Of_sexp_error\n (Failure "
              "\"dir.Stable.V1.t_of_sexp: unexpected sum tag\") BUY)");
    // 0x02 is the first byte after the two valid tags. The reported position is 1 because the tag
    // has already been consumed.
    EXPECT_EQ(bin_test::read_failure<tolvar::Dir::Bin_io>({0x02}),
              "Sum_tag / dir.Stable.V1.t at 1");
}

TEST(Dir, FlipSignAndOrder) {
    for (t d : {t::Buy, t::Sell}) {
        EXPECT_EQ(tolvar::Dir::flip(tolvar::Dir::flip(d)), d);
        EXPECT_NE(tolvar::Dir::flip(d), d);
        EXPECT_EQ(static_cast<double>(tolvar::Dir::sign(d)), tolvar::Dir::fsign(d));
    }
    EXPECT_EQ(tolvar::Dir::sign(t::Sell), -1);
    EXPECT_EQ(tolvar::Dir::compare(t::Buy, t::Sell), -1);
    EXPECT_EQ(tolvar::Dir::compare(t::Sell, t::Buy), 1);
    EXPECT_EQ(tolvar::Dir::compare(t::Sell, t::Sell), 0);
    EXPECT_EQ(tolvar::Dir::min(t::Sell, t::Buy), t::Buy);
    EXPECT_EQ(tolvar::Dir::hash(t::Buy), 0);
    EXPECT_EQ(tolvar::Dir::hash(t::Sell), 1);
}

TEST(Dir, BothCombinators) {
    std::vector<int> in_both = tolvar::Dir::both([](t d) {
        return d == t::Buy ? std::vector<int>{1, 2} : std::vector<int>{3};
    });
    EXPECT_EQ(in_both, (std::vector<int>{1, 2, 3}));
    // Subtraction shows the argument order: 10 - 4 = 6 has buy's result first, and the reverse
    // would give -6.
    EXPECT_EQ(tolvar::Dir::merge_both([](int a, int b) { return a - b; },
                                      [](t d) { return d == t::Buy ? 10 : 4; }),
              6);
}

}  // namespace
