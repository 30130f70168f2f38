/*
 * Checks authorization levels, collector settings and raisable limits: their ordering,
 * s-expression and binary forms, and refusals. The enumerations are walked by casting an index to
 * the enum, which ties each name to its ordinal and its byte. Limits go through a table, since one
 * of them carries a legal entity. The last test exercises the Constructors helpers, whose
 * callbacks are passed by position in declaration order, so the order of limits matters there as
 * well as in the binary form.
 */
#include "domain/control/live_query_limits.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"
#include "domain/control/live_query_limits_bin.hpp"

namespace {

namespace Q = tolvar::Live_query;
namespace L = tolvar::Live_query::Increasable_limit;
using Auth = Q::Authorization::t;

// The levels are listed in ascending order, so the index comparison is the expected answer for all
// 16 pairs. The first argument must be at least the second: High against Low passes, Low against
// Medium does not, and equal levels pass.
TEST(Live_query_limits, CheckOverAllPairs) {
    const Auth levels[] = {Auth::Low, Auth::Medium, Auth::High, Auth::Super_high};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(Q::Authorization::check(levels[i], levels[j]), i >= j) << i << " " << j;
        }
    }
}

TEST(Live_query_limits, EnumForms) {
    // Each name's position is its expected byte, so this list must keep the enum's order: "High"
    // at index 2 is both Auth::High and the byte 2.
    const std::vector<std::string> auth = {"Low", "Medium", "High", "Super_high"};
    for (std::size_t i = 0; i < auth.size(); ++i) {
        const auto a = static_cast<Auth>(i);
        EXPECT_EQ(Q::Authorization::sexp_of_t(a), parenlib::Sexp::atom(auth[i]));
        EXPECT_EQ(bin_test::dump<Q::Authorization::Bin_io>(a), bin_test::Bytes{uint8_t(i)});
        EXPECT_EQ(bin_test::load<Q::Authorization::Bin_io>({uint8_t(i)}), a);
    }
    const std::vector<std::string> gc = {"Minor_heap_size", "Major_heap_increment",
                                         "Space_overhead", "Max_overhead"};
    for (std::size_t i = 0; i < gc.size(); ++i) {
        const auto g = static_cast<Q::Gc_target::t>(i);
        EXPECT_EQ(Q::Gc_target::sexp_of_t(g), parenlib::Sexp::atom(gc[i]));
        EXPECT_EQ(Q::Gc_target::t_of_sexp(parenlib::Sexp::atom(gc[i])), g);
        EXPECT_EQ(bin_test::dump<Q::Gc_target::Bin_io>(g), bin_test::Bytes{uint8_t(i)});
    }
    EXPECT_EQ(Q::Authorization::t_of_sexp(parenlib::Sexp::atom("high")), Auth::High);
    // Only the very first letter is relaxed; the part after the underscore is lower case in the
    // canonical name too.
    EXPECT_EQ(Q::Authorization::t_of_sexp(parenlib::Sexp::atom("super_high")), Auth::Super_high);
    EXPECT_EQ(Q::Gc_target::t_of_sexp(parenlib::Sexp::atom("space_overhead")),
              Q::Gc_target::t::Space_overhead);
    // Each byte here is one past the last valid index: 4 for the two four-value enumerations and 8
    // for the eight limits.
    EXPECT_EQ(bin_test::read_failure<Q::Authorization::Bin_io>({4}),
              "Sum_tag / live_query.Authorization.t at 1");
    EXPECT_EQ(bin_test::read_failure<Q::Gc_target::Bin_io>({4}),
              "Sum_tag / live_query.Gc_target.t at 1");
    EXPECT_EQ(bin_test::read_failure<L::Bin_io>({8}),
              "Sum_tag / live_query.Increasable_limit.t at 1");
}

TEST(Live_query_limits, LimitForms) {
    const auto entity = tolvar::Legal_entity::of_string("abc");
    struct row {
        L::t limit;
        std::string sexp;
        bin_test::Bytes bytes;
    };
    // Limits without an argument are a single index byte. The legal entity's limit adds its
    // string, so "abc" gives 2, then the length 3, then the characters, five bytes in all.
    const std::vector<row> rows = {
        {L::max_dollar_delta_per_sym, "Max_dollar_delta_per_sym", {0}},
        {L::max_filled_dollars, "Max_filled_dollars", {1}},
        {L::max_filled_dollars_by_legal_entity(entity),
         "(Max_filled_dollars_by_legal_entity abc)",
         {2, 3, 'a', 'b', 'c'}},
        {L::max_filled_dollars_per_sym, "Max_filled_dollars_per_sym", {3}},
        {L::max_loss, "Max_loss", {4}},
        {L::max_loss_per_sym, "Max_loss_per_sym", {5}},
        {L::max_profit, "Max_profit", {6}},
        {L::max_profit_per_sym, "Max_profit_per_sym", {7}},
    };
    for (const row& r : rows) {
        const parenlib::Sexp::t s = L::sexp_of_t(r.limit);
        EXPECT_EQ(parenlib::Sexp::to_string_mach(s), r.sexp);
        EXPECT_EQ(L::t_of_sexp(s), r.limit);
        EXPECT_EQ(bin_test::dump<L::Bin_io>(r.limit), r.bytes);
        EXPECT_EQ(bin_test::load<L::Bin_io>(r.bytes), r.limit);
        // The size is computed apart from the writing, so it is checked against the same literal
        // bytes.
        EXPECT_EQ(L::Bin_io::bin_size_t(r.limit), static_cast<int64_t>(r.bytes.size()));
    }
    EXPECT_EQ(L::t_of_sexp(parenlib::Sexp::atom("max_profit")), L::max_profit);
    EXPECT_EQ(L::t_of_sexp(parenlib::Sexp::of_string("(max_filled_dollars_by_legal_entity abc)")),
              L::max_filled_dollars_by_legal_entity(entity));
}

TEST(Live_query_limits, Refusals) {
    struct row {
        std::string input;
        std::string message;
    };
    const std::string loc = "live_query.Increasable_limit.t_of_sexp: ";
    // The first two rows are for the authorization reader, the others for the limit reader.
    // max_Profit fails because its second capital is not the first letter, and the last row has a
    // valid tag but an empty legal entity, which the identifier's own check refuses.
    const std::vector<row> rows = {
        {"HIGH", "live_query.Authorization.t_of_sexp: unexpected sum tag"},
        {"(Low)", "live_query.Authorization.t_of_sexp: sum tag does not take arguments"},
        {"max_Profit", loc + "unexpected sum tag"},
        {"(max_loss 3)", loc + "sum tag does not take arguments"},
        {"Max_filled_dollars_by_legal_entity", loc + "sum tag must be a structured value"},
        {"max_filled_dollars_by_legal_entity", loc + "sum tag must be a structured value"},
        {"(Max_filled_dollars_by_legal_entity)",
         loc + "sum tag \"Max_filled_dollars_by_legal_entity\" has incorrect number of arguments"},
        {"(max_filled_dollars_by_legal_entity a b)",
         loc + "sum tag \"max_filled_dollars_by_legal_entity\" has incorrect number of arguments"},
        {"((Max_loss))", loc + "a nested list is an invalid sum"},
        {"()", loc + "the empty list is an invalid sum"},
        {"(Max_filled_dollars_by_legal_entity \"\")", "Attempt to use empty identifier"},
    };
    for (const row& r : rows) {
        const parenlib::Sexp::t s = parenlib::Sexp::of_string(r.input);
        // The expected message selects the reader: a prefix of live_query.Authorization goes to
        // the authorization reader, anything else to the limit reader. A new authorization row
        // must therefore expect a message with that prefix.
        const std::string got =
            r.message.starts_with("live_query.Authorization")
                ? plinth::test::of_sexp_message([&] { Q::Authorization::t_of_sexp(s); })
                : plinth::test::of_sexp_message([&] { L::t_of_sexp(s); });
        EXPECT_EQ(got, r.message) << r.input;
    }
}

TEST(Live_query_limits, ConstructorsAndUsage) {
    // The usage text lists the limits from last to first, the reverse of their ordinals, and shows
    // a placeholder only for the limit that takes an argument.
    EXPECT_EQ(L::usage_text(),
              "Max_profit_per_sym|Max_profit|Max_loss_per_sym|Max_loss|Max_filled_dollars_per_sym|"
              "Max_filled_dollars_by_legal_entity <legal entity>|Max_filled_dollars|"
              "Max_dollar_delta_per_sym");
    // Puts each ordinal at the front, so the result reverses the visiting order: after ordinals 0
    // and 1 the vector is {1, 0}. The expected 7 down to 0 thus shows that fold visits them in
    // ascending order.
    auto push = [](std::vector<int64_t> acc, const auto& d) {
        acc.insert(acc.begin(), d.ordinal);
        return acc;
    };
    EXPECT_EQ(L::Constructors::fold(std::vector<int64_t>{}, push, push, push, push, push, push,
                                    push, push),
              (std::vector<int64_t>{7, 6, 5, 4, 3, 2, 1, 0}));
    std::vector<std::string> seen;
    auto note = [&](const auto& d) { seen.emplace_back(d.name); };
    // One callback is needed per limit, eight in all; front and back then show that the visit runs
    // in declaration order.
    L::Constructors::iter(note, note, note, note, note, note, note, note);
    EXPECT_EQ(seen.front(), "Max_dollar_delta_per_sym");
    EXPECT_EQ(seen.back(), "Max_profit_per_sym");
    const auto entity = tolvar::Legal_entity::of_string("e1");
    auto other = [](const auto& d) { return std::string(d.name); };
    // The callback for the limit with a legal entity takes the entity as a second parameter, so it
    // must stand in the third position, matching index 2.
    auto with_entity = [](const auto& d, const tolvar::Legal_entity::t& e) {
        return std::string(d.name) + " " + e.text();
    };
    EXPECT_EQ(L::Constructors::map(L::max_filled_dollars_by_legal_entity(entity), other, other,
                                   with_entity, other, other, other, other, other),
              "Max_filled_dollars_by_legal_entity e1");
    // The same callbacks with a limit that has no argument: only the one in that limit's position
    // determines the result.
    EXPECT_EQ(L::Constructors::map(L::max_loss, other, other, with_entity, other, other, other,
                                   other, other),
              "Max_loss");
    // For a limit with an argument, constructor is called to build the value; for one without, as
    // with descriptor<4> below, it is the value itself.
    constexpr auto d = L::Constructors::descriptor<2>();
    EXPECT_EQ(d.constructor(entity), L::max_filled_dollars_by_legal_entity(entity));
    EXPECT_EQ(L::Constructors::descriptor<4>().constructor, L::max_loss);
    const auto arities = L::Constructors::arities();
    // Asserted first because the lines below index up to 7. The number in each pair is the count
    // of arguments, 1 for the legal entity's limit and 0 for the last one.
    ASSERT_EQ(arities.size(), 8u);
    EXPECT_EQ(arities[2],
              (std::pair<std::string, int64_t>{"Max_filled_dollars_by_legal_entity", 1}));
    EXPECT_EQ(arities[7], (std::pair<std::string, int64_t>{"Max_profit_per_sym", 0}));
}

}  // namespace
