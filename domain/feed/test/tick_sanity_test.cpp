/*
 * Pins the text form, the wire bytes, the bounds checks and the ordering of the tick-sanity
 * configuration, versions 1 and 2. The two example builders supply one fully populated value per
 * version, while `Cfg::always_succeeds` serves as the neutral base that other cases alter one
 * field at a time. Values go out through the s-expression or binary writers, are compared with
 * literals, and are then read back and compared with `compare` returning 0. The tests share no
 * mutable state, so they can run in any order.
 */
#include "domain/feed/tick_sanity.hpp"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/reader.hpp"
#include "base/wirepack/lib/encoding.hpp"
#include "domain/feed/tick_sanity_bin.hpp"

namespace {

namespace V1 = tolvar::Tick_sanity::Stable::V1::Config;
namespace V2 = tolvar::Tick_sanity::Stable::V2::Config;
namespace Cfg = tolvar::Tick_sanity::Config;
namespace Tpt = V1::Trade_price_test;
using parenlib::Sexp::of_string;

// On the wire a constructor is the 32-bit number 2h + 1, h being the hash of its name, stored low
// byte first: 0xddb26575 appears below as 75 65 b2 dd. The cast marks tags whose top bit is set,
// because h is signed and such tags are negative. That sign matters for ordering as well as for
// bytes. Renaming a constructor changes its tag and so breaks data already written.
static_assert(wirepack::Encoding::hash_variant("Max_trade_to_trade_move") * 2 + 1 ==
              static_cast<int32_t>(0xddb26575));
static_assert(wirepack::Encoding::hash_variant("Max_trade_through") * 2 + 1 == 0x23c78ddf);
static_assert(wirepack::Encoding::hash_variant("Both") * 2 + 1 == 0x57e96943);
// As signed numbers `skip`, `possibly_use` and `dont_use` are negative while `flush` and
// `as_normal` are positive, which is what puts `flush` after `skip` in the ordering test.
static_assert(wirepack::Encoding::hash_variant("skip") * 2 + 1 == static_cast<int32_t>(0x98aa2cff));
static_assert(wirepack::Encoding::hash_variant("flush") * 2 + 1 == 0x0536c589);
static_assert(wirepack::Encoding::hash_variant("possibly_use") * 2 + 1 ==
              static_cast<int32_t>(0x8454b49b));
static_assert(wirepack::Encoding::hash_variant("dont_use") * 2 + 1 ==
              static_cast<int32_t>(0xc8c8fcb3));
static_assert(wirepack::Encoding::hash_variant("as_normal") * 2 + 1 == 0x7c052229);

// Fills every optional limit, so the golden test covers the present form of each. Spans are in
// seconds (60.0 prints as 1m) and the percentage is a fraction (0.06725 prints as 6.725%). The
// values suit conversion tests, not validation: 6.725% is above the 5% that `Cfg::validate`
// allows.
V1::t tick_sanity_v1_example() {
    return {.max_cross = 0.25,
            .trade_price_test = Tpt::both(3.0, 0.125),
            .on_bid_ask_zero = V1::On_bid_ask_zero::t::skip,
            .on_last_zero = V1::On_last_zero::t::dont_use,
            .flush_max_trade_lag = 60.0,
            .flush_max_bid_or_offer_move_pct = 0.06725,
            .flush_max_time_since_sane_tick = 1.0,
            .flush_max_last_outside_market = 5.0,
            .flush_max_skipped_ticks = 7};
}

// Version 2 with the example's limits.
V2::t tick_sanity_v2_example() {
    // Limits are copied from version 1 so the two examples cannot drift apart. The three
    // enumerations are written out, since version 2 has its own types for them and a field,
    // `on_lsize_zero`, that version 1 lacks.
    const V1::t e = tick_sanity_v1_example();
    return {.max_cross = e.max_cross,
            .trade_price_test = e.trade_price_test,
            .on_bid_ask_none = V2::On_bid_ask_none::t::skip,
            .on_last_none = V2::On_last_none::t::flush,
            .on_lsize_zero = V2::On_lsize_zero::t::skip,
            .flush_max_trade_lag = e.flush_max_trade_lag,
            .flush_max_bid_or_offer_move_pct = e.flush_max_bid_or_offer_move_pct,
            .flush_max_time_since_sane_tick = e.flush_max_time_since_sane_tick,
            .flush_max_last_outside_market = e.flush_max_last_outside_market,
            .flush_max_skipped_ticks = e.flush_max_skipped_ticks};
}

// Checks one value in three forms: the struct, its text and its bytes. Each form is tested in both
// directions, so a writer and a reader that changed together would still fail against the
// literals.
TEST(TickSanityConfig, VersionOneGolden) {
    const V1::t c = tick_sanity_v1_example();
    // An optional limit is a list of zero or one element, so 0.25 is written `(0.25)` and an
    // absent limit would be `()`. The tuple inside `Both` adds another pair of parentheses, and
    // the optional around it one more.
    const auto text = of_string(
        "((max_cross (0.25))\n"
        "(trade_price_test ((Both ((Max_trade_to_trade_move 3) (Max_trade_through 0.125)))))\n"
        "(on_bid_ask_zero skip) (on_last_zero dont_use)\n"
        "(flush_max_trade_lag (1m)) (flush_max_bid_or_offer_move_pct (6.725%))\n"
        "(flush_max_time_since_sane_tick (1s)) (flush_max_last_outside_market (5))\n"
        "(flush_max_skipped_ticks (7)))");
    // Both sides go through the same compact printer, so the line breaks and spaces in the literal
    // do not affect the result.
    EXPECT_EQ(plinth::test::mach(V1::sexp_of_t(c)), plinth::test::mach(text));
    EXPECT_EQ(V1::compare(V1::t_of_sexp(text), c), 0);
    // Fields follow one another in declared order with no names or padding. A present limit is the
    // byte 01 and then its value: eight bytes for a double, low byte first, so 60.0 ends in 4e 40.
    // `Both` writes its own tag, then a tag and a double for each member, 28 bytes in all. The
    // count of 7 takes a single byte.
    const bin_test::Bytes golden = {
        0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xd0, 0x3f,                    // max_cross
        0x01, 0x43, 0x69, 0xe9, 0x57, 0x75, 0x65, 0xb2, 0xdd, 0x00, 0x00, 0x00,  // Both
        0x00, 0x00, 0x00, 0x08, 0x40, 0xdf, 0x8d, 0xc7, 0x23, 0x00, 0x00, 0x00,  //
        0x00, 0x00, 0x00, 0xc0, 0x3f,                                            //
        0xff, 0x2c, 0xaa, 0x98,                                                  // skip
        0xb3, 0xfc, 0xc8, 0xc8,                                                  // dont_use
        0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x4e, 0x40,                    // 1m
        0x01, 0x9e, 0xef, 0xa7, 0xc6, 0x4b, 0x37, 0xb1, 0x3f,                    // 6.725%
        0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xf0, 0x3f,                    // 1s
        0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x14, 0x40,                    // 5
        0x01, 0x07};
    // The sum is 9 for `max_cross`, 29 for the price test, 8 for two enumerations, 36 for four
    // doubles and 2 for the count. Stopping here on a mistyped literal keeps the later mismatches
    // from misleading.
    ASSERT_EQ(golden.size(), 84u);
    EXPECT_EQ(bin_test::dump<V1::Bin_io>(c), golden);
    EXPECT_EQ(V1::compare(bin_test::load<V1::Bin_io>(golden), c), 0);
}

// Runs each constructor alone, without the optional wrapper that the record puts around it, then
// feeds the reader tags it must refuse.
TEST(TickSanityConfig, TradePriceTestForms) {
    // One value with its two expected encodings. `text` must be in the compact printed form,
    // without spaces beside parentheses, because it is compared directly with the printer's
    // output.
    struct row {
        Tpt::t value;
        std::string text;
        bin_test::Bytes bytes;
    };
    const std::vector<row> rows = {
        {Tpt::max_trade_to_trade_move(2.5),
         "(Max_trade_to_trade_move 2.5)",
         {0x75, 0x65, 0xb2, 0xdd, 0, 0, 0, 0, 0, 0, 0x04, 0x40}},
        {Tpt::max_trade_through(1.0),
         "(Max_trade_through 1)",
         {0xdf, 0x8d, 0xc7, 0x23, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f}},
        {Tpt::both(0.5, 0.75),
         "(Both((Max_trade_to_trade_move 0.5)(Max_trade_through 0.75)))",
         {0x43, 0x69, 0xe9, 0x57, 0x75, 0x65, 0xb2, 0xdd, 0, 0, 0, 0, 0,    0,
          0xe0, 0x3f, 0xdf, 0x8d, 0xc7, 0x23, 0,    0,    0, 0, 0, 0, 0xe8, 0x3f}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(plinth::test::mach(Cfg::sexp_of_trade_price_test(r.value)), r.text);
        EXPECT_EQ(Tpt::compare(Cfg::trade_price_test_of_sexp(of_string(r.text)), r.value), 0);
        // Writing uses the alias from `Cfg` and reading the one from `Tpt`, so the pair of checks
        // also shows that the two names agree on the wire format.
        EXPECT_EQ(bin_test::dump<Cfg::Bin_io_trade_price_test>(r.value), r.bytes);
        EXPECT_EQ(Tpt::compare(bin_test::load<Tpt::Bin_io>(r.bytes), r.value), 0);
    }
    // A tag of no constructor, and the trade-through tag where the first member of `Both` belongs.
    EXPECT_EQ(bin_test::read_failure<Tpt::Bin_io>(
                  {0x43, 0x69, 0xe9, 0x57, 0xdf, 0x8d, 0xc7, 0x23, 0, 0, 0, 0, 0, 0, 0xe0, 0x3f}),
              "Variant / tick_sanity.Stable.V1.Config.Trade_price_test.t at 4");
    // Constructor tags are odd, being 2h + 1, so 2 can match none of them. The failure is reported
    // at 0, where the tag starts, whereas the misplaced member above is reported at 4, just past
    // the tag of `Both`.
    EXPECT_EQ(bin_test::read_failure<Tpt::Bin_io>({0x02, 0, 0, 0}), "Variant_tag at 0");
}

// Covers the absent form of every limit, the opposite of the golden test, and the default
// enumeration values of a version 1 record.
TEST(TickSanityConfig, EmptyRecords) {
    const V1::t v1{};
    // An absent limit costs one zero byte, giving 2 + 4 + 4 + 5 = 15 bytes. The two tags show that
    // a value-initialized record holds `skip` and `possibly_use`, not a zeroed enumeration.
    EXPECT_EQ(bin_test::dump<V1::Bin_io>(v1), (bin_test::Bytes{0, 0, 0xff, 0x2c, 0xaa, 0x98, 0x9b,
                                                               0xb4, 0x54, 0x84, 0, 0, 0, 0, 0}));
    // Version 2 inserts the four-byte tag of `on_lsize_zero` after the other two enumerations, for
    // 19 bytes. That tag starts at offset 2 + 4 + 4 = 10, the position patched below.
    const bin_test::Bytes v2 = bin_test::dump<V2::Bin_io>(Cfg::always_succeeds);
    EXPECT_EQ(v2, (bin_test::Bytes{0, 0, 0xff, 0x2c, 0xaa, 0x98, 0x9b, 0xb4, 0x54, 0x84, 0x29, 0x22,
                                   0x05, 0x7c, 0, 0, 0, 0, 0}));
    EXPECT_EQ(V2::compare(bin_test::load<V2::Bin_io>(v2), Cfg::always_succeeds), 0);
    EXPECT_EQ(plinth::test::mach(Cfg::sexp_of_t(Cfg::always_succeeds)),
              "((max_cross())(trade_price_test())(on_bid_ask_none skip)(on_last_none possibly_use)"
              "(on_lsize_zero as_normal)(flush_max_trade_lag())(flush_max_bid_or_offer_move_pct())"
              "(flush_max_time_since_sane_tick())(flush_max_last_outside_market())"
              "(flush_max_skipped_ticks()))");
    // An enumeration tag of another field's value (`flush` where `on_lsize_zero` belongs).
    bin_test::Bytes bad = v2;
    // These four bytes are 0x0536c589 low byte first, a well-formed tag that other fields accept.
    // The reader must therefore match tags against the field's own type and not against a common
    // set.
    bad[10] = 0x89;
    bad[11] = 0xc5;
    bad[12] = 0x36;
    bad[13] = 0x05;
    EXPECT_EQ(bin_test::read_failure<V2::Bin_io>(bad),
              "Variant / tick_sanity.Stable.V2.Config.t at 10");
    bad = v2;
    // The first byte says whether `max_cross` is present, and only 0 and 1 have a meaning. The
    // check asks just for some failure, leaving its wording free.
    bad[0] = 2;
    EXPECT_NE(bin_test::read_failure<V2::Bin_io>(bad), "none");
}

// Fixes the exact error text for malformed input. The prefix tells which converter gave up: a bad
// price test is reported under the name of its own version 1 type, even when it sits inside a
// version 2 record.
TEST(TickSanityConfig, RefusedSpellings) {
    const std::string v2 = "tick_sanity.Stable.V2.Config.t_of_sexp: ";
    const std::string tpt = "tick_sanity.Stable.V1.Config.Trade_price_test.t_of_sexp: ";
    // A valid tail for the record, so that a row fails for the one mistake it contains and not for
    // a field left out.
    const std::string rest = "(on_last_none flush)(on_lsize_zero skip)(flush_max_trade_lag())"
                             "(flush_max_bid_or_offer_move_pct())(flush_max_time_since_sane_tick())"
                             "(flush_max_last_outside_market())(flush_max_skipped_ticks())";
    // `tpt_text` includes the parentheses of the optional: `()` is an absent test, and `(X)` a
    // present test whose text is X.
    const auto config = [&](const std::string& tpt_text, const std::string& bid_ask) {
        return "((max_cross())(trade_price_test" + tpt_text + ")(on_bid_ask_none " + bid_ask + ")" +
               rest + ")";
    };
    // Names are case-sensitive, so `Skip` and `both` match nothing. In `(Max_trade_through)` the
    // parentheses belong to the optional, which leaves a bare tag with no argument. Swapping the
    // members of `Both` fails because each position accepts one constructor only.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {config("()", "Skip"), v2 + "no matching variant found"},
        {config("()", "(skip)"), v2 + "polymorphic variant does not take arguments"},
        {config("()", "()"), v2 + "the empty list is an invalid polymorphic variant"},
        {config("()", "((skip))"), v2 + "a nested list is an invalid polymorphic variant"},
        {config("((both ((Max_trade_to_trade_move 0.5) (Max_trade_through 0.75))))", "skip"),
         tpt + "no matching variant found"},
        {config("((Both ((Max_trade_through 0.75) (Max_trade_to_trade_move 0.5))))", "skip"),
         tpt + "no matching variant found"},
        {config("((Both ((Max_trade_to_trade_move 0.5))))", "skip"),
         tpt + "tuple of size 2 expected"},
        {config("(Max_trade_through)", "skip"), tpt + "polymorphic variant tag takes an argument"},
        {config("((Max_trade_through 1 2))", "skip"),
         tpt + "polymorphic variant tag \"Max_trade_through\" has incorrect number of arguments"},
        {config("(0.5)", "skip"), tpt + "no matching variant found"},
        // Every field is required, an absent limit included.
        {"((trade_price_test())(on_bid_ask_none skip)" + rest + ")",
         v2 + "the following record elements were undefined: max_cross"},
        {"((max_cross())(trade_price_test())(on_bid_ask_none skip)(on_last_none flush))",
         v2 + "the following record elements were undefined: on_lsize_zero flush_max_trade_lag "
              "flush_max_bid_or_offer_move_pct flush_max_time_since_sane_tick "
              "flush_max_last_outside_market flush_max_skipped_ticks"},
    };
    // The parsed result is dropped, as only the message of the thrown error is of interest.
    for (const auto& [text, message] : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(plinth::test::of_sexp_message([&] { V2::t_of_sexp(of_string(text)); }), message);
    }
    // The version-1 field names and values belong to version 1 only.
    EXPECT_EQ(plinth::test::of_sexp_message([&] {
                  // Field names here are those of version 1 and the record is complete, so the one
                  // fault is `flush`, a value that only version 2 has for this purpose.
                  V1::t_of_sexp(of_string(
                      "((max_cross())(trade_price_test())(on_bid_ask_zero skip)"
                      "(on_last_zero flush)(flush_max_trade_lag())"
                      "(flush_max_bid_or_offer_move_pct())(flush_max_time_since_sane_tick())"
                      "(flush_max_last_outside_market())(flush_max_skipped_ticks()))"));
              }),
              "tick_sanity.Stable.V1.Config.t_of_sexp: no matching variant found");
}

// Probes the limits at their edges, where an inclusive bound and an exclusive one differ, and
// fixes the wording and order of the errors.
TEST(TickSanityConfig, Validate) {
    const double nan = std::nan("");
    // Applies one edit to a copy of a configuration known to pass, so the errors in a row come
    // from that edit. The shared constant stays untouched.
    const auto with = [](auto f) {
        Cfg::t c = Cfg::always_succeeds;
        f(c);
        return c;
    };
    // `errors` is the complete expected list in order; an empty list means the configuration must
    // pass.
    struct row {
        const char* name;
        Cfg::t config;
        std::vector<std::string> errors;
    };
    // Messages start with the field name and `some`, the step into a present optional. NaN and
    // infinity have messages of their own and are not reported as out of bounds. `Both` with two
    // bad members yields two errors, so checking does not stop at the first.
    const std::vector<row> rows = {
        {"always succeeds", Cfg::always_succeeds, {}},
        {"max_cross -0.01",
         with([](Cfg::t& c) { c.max_cross = -0.01; }),
         // Floats print with "%.20G".
         {"max_cross.some: value -0.010000000000000000208 <= bound -0.010000000000000000208"}},
        {"max_cross 1.0", with([](Cfg::t& c) { c.max_cross = 1.0; }), {}},
        {"max_cross NaN",
         with([&](Cfg::t& c) { c.max_cross = nan; }),
         {"max_cross.some: value is NaN"}},
        {"move 0",
         with([](Cfg::t& c) { c.flush_max_bid_or_offer_move_pct = 0.0; }),
         {"flush_max_bid_or_offer_move_pct.some: value 0 <= bound 0"}},
        {"move 5%", with([](Cfg::t& c) { c.flush_max_bid_or_offer_move_pct = 0.05; }), {}},
        {"the example's limits",
         tick_sanity_v2_example(),
         {"flush_max_bid_or_offer_move_pct.some: value 0.067250000000000004219 > bound "
          "0.050000000000000002776"}},
        {"lag 0",
         with([](Cfg::t& c) { c.flush_max_trade_lag = 0.0; }),
         {"flush_max_trade_lag.some: value 0s <= bound 0s"}},
        {"lag 1m", with([](Cfg::t& c) { c.flush_max_trade_lag = 60.0; }), {}},
        {"lag 2m",
         with([](Cfg::t& c) { c.flush_max_trade_lag = 120.0; }),
         {"flush_max_trade_lag.some: value 2m > bound 1m"}},
        {"since sane 30m", with([](Cfg::t& c) { c.flush_max_time_since_sane_tick = 1800.0; }), {}},
        {"since sane 0",
         with([](Cfg::t& c) { c.flush_max_time_since_sane_tick = 0.0; }),
         {"flush_max_time_since_sane_tick.some: value 0s <= bound 0s"}},
        {"outside 0", with([](Cfg::t& c) { c.flush_max_last_outside_market = 0.0; }), {}},
        {"outside 1e6",
         with([](Cfg::t& c) { c.flush_max_last_outside_market = 1000000.0; }),
         {"flush_max_last_outside_market.some: value 1000000 >= bound 1000000"}},
        {"skipped 0", with([](Cfg::t& c) { c.flush_max_skipped_ticks = 0; }), {}},
        {"skipped 9999", with([](Cfg::t& c) { c.flush_max_skipped_ticks = 9999; }), {}},
        {"skipped 10000",
         with([](Cfg::t& c) { c.flush_max_skipped_ticks = 10000; }),
         {"flush_max_skipped_ticks.some: value 10000 >= bound 10000"}},
        {"skipped -1",
         with([](Cfg::t& c) { c.flush_max_skipped_ticks = -1; }),
         {"flush_max_skipped_ticks.some: value -1 < bound 0"}},
        {"trade-to-trade 0",
         with([](Cfg::t& c) { c.trade_price_test = Tpt::max_trade_to_trade_move(0.0); }),
         {"trade_price_test.some: value 0 <= bound 0"}},
        {"trade-through 0",
         with([](Cfg::t& c) { c.trade_price_test = Tpt::max_trade_through(0.0); }),
         {}},
        {"trade-through NaN",
         with([&](Cfg::t& c) { c.trade_price_test = Tpt::max_trade_through(nan); }),
         {"trade_price_test.some: value is NaN"}},
        {"both members bad",
         with([&](Cfg::t& c) { c.trade_price_test = Tpt::both(nan, -1.0); }),
         {"trade_price_test.some: value is NaN", "trade_price_test.some: value -1 < bound 0"}},
        {"infinite limit",
         with([](Cfg::t& c) { c.flush_max_last_outside_market = INFINITY; }),
         {"flush_max_last_outside_market.some: value is infinite"}},
        {"later fields first",
         with([](Cfg::t& c) {
             // Two faults in fields far apart reveal the reporting order, which runs from the last
             // field back to the first.
             c.max_cross = 2.0;
             c.flush_max_skipped_ticks = 10000;
         }),
         {"flush_max_skipped_ticks.some: value 10000 >= bound 10000",
          "max_cross.some: value 2 > bound 1"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(tolvar::Validate::errors(Cfg::validate(r.config)), r.errors);
    }
}

// Covers the `single_tick` builder, the total order used by `compare`, and the constructor and
// field lists that generic code walks through.
TEST(TickSanityConfig, OrderAndReadyMadeConfigurations) {
    // With the options left out, only the two enumerations may differ from `always_succeeds`.
    const Cfg::t plain = Cfg::single_tick(V2::On_last_none::t::flush, V2::On_lsize_zero::t::skip);
    Cfg::t expected = Cfg::always_succeeds;
    expected.on_last_none = V2::On_last_none::t::flush;
    expected.on_lsize_zero = V2::On_lsize_zero::t::skip;
    EXPECT_EQ(Cfg::compare(plain, expected), 0);
    // A trade-through limit alone must turn into a price test, with the null options leaving their
    // fields absent.
    const Cfg::t through = Cfg::single_tick(
        V2::On_last_none::t::flush, V2::On_lsize_zero::t::skip,
        {.flush_max_trade_lag = std::nullopt, .max_cross = std::nullopt, .max_trade_through = 0.1});
    expected.trade_price_test = Tpt::max_trade_through(0.1);
    EXPECT_EQ(Cfg::compare(through, expected), 0);

    // A present limit before an absent one; tests by their tags, then their limits.
    EXPECT_LT(Cfg::compare(through, plain), 0);
    // The tag decides before any limit is looked at, so 9.0 sorts ahead of 1.0 here.
    EXPECT_LT(Tpt::compare(Tpt::max_trade_to_trade_move(9.0), Tpt::max_trade_through(1.0)), 0);
    EXPECT_LT(Tpt::compare(Tpt::max_trade_through(9.0), Tpt::both(1.0, 1.0)), 0);
    // With equal tags and equal first limits, the second limit breaks the tie: 2 before 3.
    EXPECT_LT(Tpt::compare(Tpt::both(1.0, 2.0), Tpt::both(1.0, 3.0)), 0);
    // NaN sorts before every number tried here, even a negative one, which keeps the order total
    // where a plain `<` would not.
    EXPECT_LT(Tpt::compare(Tpt::max_trade_through(std::nan("")), Tpt::max_trade_through(-1.0)), 0);
    // skip < flush and possibly_use < flush by their tags.
    Cfg::t flush_first = Cfg::always_succeeds;
    flush_first.on_bid_ask_none = V2::On_bid_ask_none::t::flush;
    EXPECT_GT(Cfg::compare(flush_first, Cfg::always_succeeds), 0);
    // Both tags are negative here: `possibly_use`, the default, is 0x8454b49b and `dont_use` is
    // 0xc8c8fcb3, the larger as a signed number.
    V1::t dont_use{};
    dont_use.on_last_zero = V1::On_last_zero::t::dont_use;
    EXPECT_GT(V1::compare(dont_use, V1::t{}), 0);

    // The handlers are given in declared order, one per constructor. The first adds no space, so
    // the result has none in front.
    EXPECT_EQ(Tpt::Cases::fold(
                  std::string(),
                  [](std::string a, const auto& d) { return a + std::string(d.name); },
                  [](std::string a, const auto& d) { return a + " " + std::string(d.name); },
                  [](std::string a, const auto& d) { return a + " " + std::string(d.name); }),
              "Max_trade_to_trade_move Max_trade_through Both");
    // The same order governs the bytes, the printed text and the positional checks in `validate`,
    // so moving a field changes all of them.
    EXPECT_EQ(Cfg::Fields::field_names(),
              (std::vector<std::string>{
                  "max_cross", "trade_price_test", "on_bid_ask_none", "on_last_none",
                  "on_lsize_zero", "flush_max_trade_lag", "flush_max_bid_or_offer_move_pct",
                  "flush_max_time_since_sane_tick", "flush_max_last_outside_market",
                  "flush_max_skipped_ticks"}));
}

}  // namespace
