/*
 * Tests a set of integers kept as separate ranges. Sets are built by adding ranges one after
 * another, then compared as a list of ranges and as printed text. Adding must join ranges that
 * overlap or touch, and the list runs from the highest range down while the text runs from the
 * lowest up. Membership, the two extremes and the persistence of older sets are checked on the
 * results.
 */
#include "base/plinth/lib/utility/int_set.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/numbers/int.hpp"

namespace {

using namespace plinth;
using Ranges = std::vector<std::pair<int64_t, int64_t>>;

// A set built by adding each (x, y) range in order.
Int_set::t build(const Ranges& adds) {
    // Starts from the shared empty set; each add_range returns a new set, so the result has to be
    // assigned back.
    Int_set::t s = Int_set::empty;
    for (auto [x, y] : adds) {
        s = Int_set::add_range(s, x, y);
    }
    return s;
}

// These limits are -2^62 and 2^62 - 1, the ends of the printed whole range below, not those of
// int64_t.
constexpr int64_t lo = Int::min_value;
constexpr int64_t hi = Int::max_value;

TEST(Int_set, building_merging_and_printing) {
    struct row {
        const char* what;
        Ranges adds;
        Ranges ranges;  // highest first
        std::string text;
    };
    // Ranges merge when no integer lies between them. Adding 4 to 1-3 and 5-7 touches both sides
    // and leaves 1-7, whereas 1-7 and 9 stay apart because 8 is missing. Adding 2-7 to 0, 5-6, 9
    // absorbs 5-6 and stops at the gaps on both sides.
    const std::vector<row> rows = {
        {"empty", {}, {}, ""},
        {"singles and a run", {{5, 5}, {1, 1}, {3, 3}, {2, 2}}, {{5, 5}, {1, 3}}, "1-3,5"},
        {"bounds in either order", {{10, 1}}, {{1, 10}}, "1-10"},
        {"adjacent ranges merge", {{1, 3}, {5, 7}, {4, 4}}, {{1, 7}}, "1-7"},
        {"a gap of one stays", {{1, 7}, {9, 9}}, {{9, 9}, {1, 7}}, "1-7,9"},
        {"one range swallows several", {{90, 95}, {50, 60}, {2, 3}, {0, 100}}, {{0, 100}}, "0-100"},
        {"swallowing stops at a gap",
         {{0, 0}, {5, 6}, {9, 9}, {2, 7}},
         {{9, 9}, {2, 7}, {0, 0}},
         "0,2-7,9"},
        {"insertion below the highest",
         {{10, 12}, {1, 2}, {5, 5}},
         {{10, 12}, {5, 5}, {1, 2}},
         "1-2,5,10-12"},
        {"a member again changes nothing", {{1, 3}, {2, 2}}, {{1, 3}}, "1-3"},
        {"negative members", {{-5, -3}}, {{-5, -3}}, "-5--3"},
        {"the smallest integer",
         {{lo, lo}, {lo + 1, lo + 2}},
         {{lo, lo + 2}},
         "-4611686018427387904--4611686018427387902"},
        {"the largest integer",
         {{hi, hi}, {hi - 2, hi - 1}},
         {{hi - 2, hi}},
         "4611686018427387901-4611686018427387903"},
        {"both extremes apart",
         {{hi, hi}, {lo, lo}},
         {{hi, hi}, {lo, lo}},
         "-4611686018427387904,4611686018427387903"},
        {"the whole range",
         {{lo, -1}, {1, hi}, {0, 0}},
         {{lo, hi}},
         "-4611686018427387904-4611686018427387903"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const Int_set::t s = build(r.adds);
        // Comparing the ranges as well as the text catches a wrong split or order in the list
        // itself, such as two touching ranges left unmerged.
        EXPECT_EQ(Int_set::ranges(s), r.ranges);
        EXPECT_EQ(Int_set::to_string(s), r.text);
    }
}

TEST(Int_set, membership_and_extremes) {
    const Int_set::t s = build({{5, 5}, {1, 3}});
    EXPECT_EQ(Int_set::min(s), 1);
    EXPECT_EQ(Int_set::max(s), 5);
    for (int64_t x : {1, 2, 3, 5}) {
        EXPECT_TRUE(Int_set::mem(s, x)) << x;
    }
    // The misses fall below the lowest range, in the gap between 3 and 5, and above the highest
    // range.
    for (int64_t x : {0, 4, 6}) {
        EXPECT_FALSE(Int_set::mem(s, x)) << x;
    }
    EXPECT_EQ(Int_set::min(Int_set::empty), std::nullopt);
    EXPECT_EQ(Int_set::max(Int_set::empty), std::nullopt);
    EXPECT_FALSE(Int_set::mem(Int_set::empty, 0));
    // The set holds just the two extreme integers, so 0 must be seen as lying in the gap between
    // them.
    const Int_set::t edges = build({{hi, hi}, {lo, lo}});
    EXPECT_TRUE(Int_set::mem(edges, lo));
    EXPECT_TRUE(Int_set::mem(edges, hi));
    EXPECT_FALSE(Int_set::mem(edges, 0));
}

TEST(Int_set, adding_leaves_the_old_set_unchanged) {
    const Int_set::t before = build({{10, 12}, {1, 2}});
    // 3 touches 1-2 and extends that range, which sits below 10-12 in the list. The old set must
    // still print the shorter range.
    const Int_set::t after = Int_set::add(before, 3);
    EXPECT_EQ(Int_set::to_string(before), "1-2,10-12");
    EXPECT_EQ(Int_set::to_string(after), "1-3,10-12");
}

}  // namespace
