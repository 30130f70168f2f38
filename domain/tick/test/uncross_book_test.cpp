/*
 * Tests the uncrossing of an order book, where bids and asks are matched level by level until the
 * best bid is below the best ask or a side runs out. The raw path takes prices and sizes as
 * separate arrays, drops bad levels, checks the order of the rest and returns a result or an
 * error; the inner functions take prepared levels and raise instead. Results are compared as
 * printed text, as values or as bytes that start with a four-byte tag.
 */
#include "domain/tick/uncross_book.hpp"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"
#include "base/sexp/core/test/conv_test_util.hpp"
#include "domain/tick/uncross_book_bin.hpp"

namespace {

namespace Ub = tolvar::Uncross_book;
namespace Ret = Ub::Return;
using tolvar::Dir::t::Buy;
using tolvar::Dir::t::Sell;
using levels = std::vector<Ub::level>;

// The result of the whole path from the raw arrays, or the error's text.
std::string ub_outcome(const levels& bids, const levels& asks, bool allow_negative = false) {
    // The tables give levels as pairs, but the function under test takes prices and sizes apart,
    // with both price arrays before both size arrays.
    std::vector<double> bp;
    std::vector<double> ap;
    std::vector<int64_t> bs;
    std::vector<int64_t> as;
    for (const auto& [p, s] : bids) {
        bp.push_back(p);
        bs.push_back(s);
    }
    for (const auto& [p, s] : asks) {
        ap.push_back(p);
        as.push_back(s);
    }
    const auto r = Ub::of_bids_and_asks(allow_negative, bp, ap, bs, as);
    // An error's text and a printed result share the return value, so one table can hold both
    // kinds of outcome.
    if (r.is_error()) {
        return plinth::Error::to_string_hum(r.error_value());
    }
    return parenlib::Sexp::to_string_mach(Ret::sexp_of_t(r.ok_value()));
}

TEST(UncrossBook, BooksAndTheirResults) {
    struct row {
        levels bids, asks;
        std::string result;
    };
    // In the second row the bid 10 x 5 meets the ask 9.5 x 3: 3 clear at (10 + 9.5) / 2 = 9.75, 2
    // stay on the bid, and matching stops because 10.5 is above 10. Equal prices do match, so 10
    // against 10 clears. Equal neighbours on one side pass the order check and are not merged: the
    // bid 10 keeps size 1. The ask 9.7 prints with many digits because no double holds it exactly.
    const row rows[] = {
        {{{9.0, 4}},
         {{9.5, 2}},
         "(book_is_not_crossed((clearing_price 9.25)(cleared_size 0)(bid 9)(bsize 4)(ask 9.5)"
         "(asize 2)))"},
        {{{10.0, 5}, {9.0, 5}},
         {{9.5, 3}, {10.5, 4}},
         "(two_sided_market((clearing_price 9.75)(cleared_size 3)(bid 10)(bsize 2)(ask 10.5)"
         "(asize 4)))"},
        // The clearing price is the mid of the last pair matched.
        {{{10.0, 1}, {9.8, 2}, {9.0, 5}},
         {{9.5, 2}, {9.7, 2}, {10.2, 1}},
         "(two_sided_market((clearing_price 9.75)(cleared_size 3)(bid 9)(bsize 5)"
         "(ask 9.6999999999999992895)"
         "(asize 1)))"},
        {{{10.0, 2}, {9.0, 1}},
         {{10.0, 1}, {11.0, 1}},
         "(two_sided_market((clearing_price 10)(cleared_size 1)(bid 10)(bsize 1)(ask 11)"
         "(asize 1)))"},
        {{{10.0, 5}}, {{9.0, 3}}, "(one_sided_market((price 10)(size 2)(side Buy)))"},
        {{{10.0, 3}}, {{9.0, 5}}, "(one_sided_market((price 9)(size 2)(side Sell)))"},
        {{{10.0, 3}}, {{9.0, 3}}, "no_side_left"},
        // Levels of size 0 are dropped before the order is checked.
        {{{10.0, 1}, {10.0, 2}, {11.0, 0}},
         {{10.5, 1}},
         "(book_is_not_crossed((clearing_price 10.25)(cleared_size 0)(bid 10)(bsize 1)"
         "(ask 10.5)(asize 1)))"},
        {{}, {{1.0, 1}}, "uncross_book: bids or asks empty"},
        {{{1.0, 1}}, {}, "uncross_book: bids or asks empty"},
        {{{1.0, 0}, {2.0, -1}}, {{3.0, 1}}, "uncross_book: good_entries is empty"},
        {{{0.0, 1}, {-2.0, 1}}, {{3.0, 1}}, "uncross_book: good_entries is empty"},
        {{{9.0, 1}, {10.0, 1}}, {{11.0, 1}}, "uncross_book: bids or asks are not monotone"},
        {{{9.0, 1}}, {{11.0, 1}, {10.0, 1}}, "uncross_book: bids or asks are not monotone"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.result);
        EXPECT_EQ(ub_outcome(r.bids, r.asks), r.result);
    }
    // The two sides may have different depths; only the prices and sizes of one side must agree in
    // length, which 3 ask prices with 2 sizes do not.
    EXPECT_EQ(Ub::of_bids_and_asks(false, {1.0}, {2.0, 3.0}, {1}, {1, 2}).is_ok(), true);
    const auto lengths = Ub::of_bids_and_asks(false, {1.0}, {2.0, 3.0, 4.0}, {1}, {1, 2});
    ASSERT_TRUE(lengths.is_error());
    EXPECT_EQ(plinth::Error::to_string_hum(lengths.error_value()),
              "uncross_book: prices and sizes differ in length");
}

// Sizes are native integers: the cleared total wraps at 63 bits like every other sum of sizes.
TEST(UncrossBook, ClearedSizeNearTheLimitWrapsAt63Bits) {
    constexpr int64_t max = plinth::Int::max_value;
    constexpr int64_t big = 4'000'000'000'000'000'000;
    struct row {
        levels bids, asks;
        std::string result;
    };
    // The first row clears max - 1 + 1 = max, which still fits. The second clears max + 1, which
    // wraps to -2^62. The third clears three times 4e18, and 1.2e19 - 2^63 = 2776627963145224192.
    // The last levels, 9 and 11, do not cross and keep the result two-sided.
    const row rows[] = {
        {{{10.0, max - 1}, {9.9, 1}, {9.0, 1}},
         {{9.5, max - 1}, {9.6, 1}, {11.0, 1}},
         "(two_sided_market((clearing_price 9.75)(cleared_size 4611686018427387903)(bid 9)"
         "(bsize 1)(ask 11)(asize 1)))"},
        {{{10.0, max}, {9.9, 1}, {9.0, 1}},
         {{9.5, max}, {9.6, 1}, {11.0, 1}},
         "(two_sided_market((clearing_price 9.75)(cleared_size -4611686018427387904)(bid 9)"
         "(bsize 1)(ask 11)(asize 1)))"},
        {{{10.0, big}, {9.9, big}, {9.8, big}, {9.0, 1}},
         {{9.5, big}, {9.6, big}, {9.7, big}, {11.0, 1}},
         "(two_sided_market((clearing_price 9.75)(cleared_size 2776627963145224192)(bid 9)"
         "(bsize 1)(ask 11)(asize 1)))"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.result);
        EXPECT_EQ(ub_outcome(r.bids, r.asks), r.result);
    }
}

TEST(UncrossBook, NegativePricesWhenAllowed) {
    // The bid 0 x 2 meets the ask -0.5 x 1: one clears at -0.25 and one stays at price 0, which
    // counts as a good price here.
    EXPECT_EQ(ub_outcome({{0.0, 2}, {-1.0, 1}}, {{-0.5, 1}, {1.0, 1}}, true),
              "(two_sided_market((clearing_price -0.25)(cleared_size 1)(bid 0)(bsize 1)(ask 1)"
              "(asize 1)))");
    // Allowing negative prices does not let a size of 0 through.
    EXPECT_EQ(ub_outcome({{0.0, 0}}, {{1.0, 1}}, true), "uncross_book: good_entries is empty");
    EXPECT_TRUE(Ub::price_is_good(-5.0, true));
    EXPECT_FALSE(Ub::price_is_good(0.0, false));
    EXPECT_FALSE(Ub::price_is_good(std::numeric_limits<double>::quiet_NaN(), false));
}

TEST(UncrossBook, DirectCallsRefuseUncrossedAndEmptyBooks) {
    try {
        Ub::uncross_crossed_book({{9.5, 1}}, {{9.0, 1}});
        ADD_FAILURE() << "no exception";
    } catch (const parenlib::Invalid_argument& e) {
        EXPECT_EQ(e.message(), "Uncross_book.uncross_crossed_book received an uncrossed book");
    }
    // An empty side raises here, while of_bids_and_asks reports it as an error value, so callers
    // of these inner functions must rule it out first.
    EXPECT_THROW(Ub::uncross_crossed_book({}, {{9.0, 1}}), parenlib::Invalid_argument);
    EXPECT_THROW(Ub::of_good_bids_and_asks({{9.0, 1}}, {}), parenlib::Invalid_argument);
}

TEST(UncrossBook, OfTickReadsTheTicksBook) {
    const tolvar::Tick::t tick =
        tolvar::Tick::update(tolvar::Tick::null(tolvar::Symbol::Reuters::of_string("X.N")),
                             {.bids = std::vector<double>{10.0},
                              .bid_sizes = std::vector<int64_t>{5},
                              .asks = std::vector<double>{9.0},
                              .ask_sizes = std::vector<int64_t>{3}});
    // 10 x 5 against 9 x 3 clears 3 and leaves 2 to buy at 10.
    const auto r = Ub::of_tick(tick);
    ASSERT_TRUE(r.is_ok());
    EXPECT_EQ(r.ok_value(), Ret::t(Ret::one_sided_market{{10.0, 2, Buy}}));
}

TEST(UncrossBook, ResultForms) {
    using B = Ret::Bin_io;
    // This case has no fields, so its binary form is the four tag bytes alone.
    EXPECT_EQ(bin_test::dump<B>(Ret::t(Ret::no_side_left{})),
              (bin_test::Bytes{0x63, 0x14, 0x4C, 0x9F}));
    const Ret::t not_crossed = Ret::book_is_not_crossed{{9.123456789, 0, 9.0, 4, 9.5, 2}};
    const bin_test::Bytes bytes = bin_test::dump<B>(not_crossed);
    // The tag, then three prices of eight bytes, each followed by a size small enough for one
    // byte.
    EXPECT_EQ(bytes.size(), 4U + 8 + 1 + 8 + 1 + 8 + 1);
    EXPECT_EQ(bin_test::Bytes(bytes.begin(), bytes.begin() + 4),
              (bin_test::Bytes{0xE9, 0x61, 0xE5, 0x7A}));
    // The binary form keeps the clearing price exactly. The text form below rounds it, so a round
    // trip through text would not give this value back.
    EXPECT_EQ(bin_test::load<B>(bytes), not_crossed);
    const Ret::t one = Ret::one_sided_market{{9.0, 2, Sell}};
    EXPECT_EQ(bin_test::load<B>(bin_test::dump<B>(one)), one);
    EXPECT_EQ(bin_test::dump<B>(Ret::t(Ret::two_sided_market{{1.0, 1, 1.0, 1, 1.0, 1}}))[0], 0xC3);
    // Position 0 is the start of the tag, not the byte after it.
    EXPECT_EQ(bin_test::read_failure<B>({0x01, 0, 0, 0}), "Variant / uncross_book.Return.t at 0");

    // The clearing price is written with eight significant digits.
    EXPECT_EQ(parenlib::Sexp::to_string_mach(Ret::sexp_of_t(not_crossed)),
              "(book_is_not_crossed((clearing_price 9.1234568)(cleared_size 0)(bid 9)(bsize 4)"
              "(ask 9.5)(asize 2)))");
    EXPECT_EQ(Ret::t_of_sexp(parenlib::Sexp::of_string("no_side_left")),
              Ret::t(Ret::no_side_left{}));
    EXPECT_EQ(Ret::t_of_sexp(
                  parenlib::Sexp::of_string("(one_sided_market((price 9)(size 2)(side Sell)))")),
              one);
    // Unlike the exchange names, this case name is refused when its first letter is a capital.
    EXPECT_TRUE(parenlib::test::catch_conv([] {
                    (void)Ret::t_of_sexp(parenlib::Sexp::of_string("No_side_left"));
                }).raised);
}

}  // namespace
