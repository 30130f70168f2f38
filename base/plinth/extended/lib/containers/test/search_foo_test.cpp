/*
 * Exercises binary searches over inclusive integer ranges, driven by a probe that says whether an
 * index lies before, at or after the goal. The bsearch form accepts a zero or positive sign at its
 * final index, so it can return the first index past the goal, while bsearch2 succeeds only on
 * Good. Fixed tables cover empty ranges, misses and the integer limits, and random sorted arrays
 * are compared with the standard algorithms. The last test covers key-based comparison helpers.
 */
#include "base/plinth/extended/lib/containers/search_foo.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/lists/plinth_random.hpp"

namespace plinth_extended {
namespace {

namespace Sfoo = Search_foo;
using search_ints = std::vector<int64_t>;

// The sign of a[i] - target, the probe of a search for the first element at least `target`.
auto search_foo_probe(const search_ints& a, int64_t target) {
    // The array is held by reference and must outlive the probe. Indexing is unchecked, so
    // searches have to stay within 0 to size - 1.
    return [&a, target](int64_t i) { return a[i] < target ? -1 : (a[i] > target ? 1 : 0); };
}

TEST(SearchFoo, EmptyAndOneIndexRanges) {
    int64_t calls = 0;
    auto counted = [&](int64_t) {
        ++calls;
        return 0;
    };
    // A low bound above the high one means an empty range: the result is nullopt and the probe is
    // not called, which the counter confirms below.
    EXPECT_EQ(Sfoo::bsearch(counted, 3, 2), std::nullopt);
    EXPECT_EQ(Sfoo::bsearch2(
                  [&](int64_t) {
                      ++calls;
                      return Sfoo::bsearch2_probe::Good;
                  },
                  1, 0),
              std::nullopt);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(Sfoo::bsearch(counted, 4, 4), std::optional<int64_t>(4));
    EXPECT_EQ(calls, 1);
    EXPECT_THROW(Sfoo::bsearch_exn(counted, 1, 0), parenlib::Not_found);
    EXPECT_THROW(Sfoo::bsearch2_exn([](int64_t) { return Sfoo::bsearch2_probe::Low; }, 0, 5),
                 parenlib::Not_found);
    EXPECT_THROW(Sfoo::bsearch_val_exn(
                     [](int64_t) {
                         return std::pair{-1, std::string("x")};
                     },
                     0, 5),
                 parenlib::Not_found);
}

TEST(SearchFoo, SignsAndTheSortedArray) {
    EXPECT_EQ(Sfoo::bsearch([](int64_t) { return -5; }, 0, 9), std::nullopt);
    // With every index positive the answer is the low bound, 3, and a sign of any size is
    // accepted.
    EXPECT_EQ(Sfoo::bsearch([](int64_t) { return 7; }, 3, 9), std::optional<int64_t>(3));
    const search_ints a{1, 3, 5};
    struct row {
        int64_t target;
        std::optional<int64_t> bsearch;
        std::optional<int64_t> bsearch2;
    };
    // Each row gives the target, then the results of bsearch and bsearch2. Target 4 yields the
    // signs -1, -1, 1, so bsearch returns index 2, where 5 is stored, but no index is Good and
    // bsearch2 finds nothing. Target 6 is negative throughout, so both miss.
    for (const row& r : std::vector<row>{{4, 2, std::nullopt},
                                         {6, std::nullopt, std::nullopt},
                                         {3, 1, 1},
                                         {0, 0, std::nullopt},
                                         {5, 2, 2}}) {
        auto probe = search_foo_probe(a, r.target);
        EXPECT_EQ(Sfoo::bsearch(probe, 0, 2), r.bsearch) << r.target;
        EXPECT_EQ(Sfoo::bsearch_opt(probe, 0, 2), r.bsearch) << r.target;
        auto tagged = [&](int64_t i) {
            int64_t c = probe(i);
            return c < 0 ? Sfoo::bsearch2_probe::Low
                         : (c == 0 ? Sfoo::bsearch2_probe::Good : Sfoo::bsearch2_probe::High);
        };
        EXPECT_EQ(Sfoo::bsearch2(tagged, 0, 2), r.bsearch2) << r.target;
        EXPECT_EQ(Sfoo::bsearch2_opt(tagged, 0, 2), r.bsearch2) << r.target;
        // The probe pairs the sign with a payload, and the result pairs the index with that
        // payload. Deriving the payload from a[i] shows that it belongs to the returned index.
        auto valued = [&](int64_t i) { return std::pair{probe(i), a[i] * 10}; };
        auto v = Sfoo::bsearch_val(valued, 0, 2);
        EXPECT_EQ(v ? std::optional<int64_t>(v->first) : std::nullopt, r.bsearch) << r.target;
        if (v) {
            EXPECT_EQ(v->second, a[v->first] * 10);
        }
    }
    EXPECT_EQ(Sfoo::bsearch_val_exn(
                  [&](int64_t i) {
                      return std::pair{i < 1 ? -1 : 1, i};
                  },
                  0, 2),
              (std::pair<int64_t, int64_t>{1, 1}));
}

TEST(SearchFoo, BsearchValChecksTheMidpointSign) {
    // A sign of 2 is rejected at a midpoint, which a range of five indices has to visit before it
    // narrows to one.
    EXPECT_EQ(plinth::test::message_of<parenlib::Failure>([] {
                  Sfoo::bsearch_val([](int64_t) { return std::pair{2, 0}; }, 0, 4);
              }),
              "bsearch_val: Search returned value other than -1,0,1");
    // The final index decides alone and takes any sign.
    EXPECT_EQ(Sfoo::bsearch_val(
                  [](int64_t i) {
                      return std::pair{2, i + 100};
                  },
                  7, 7),
              (std::optional<std::pair<int64_t, int64_t>>({7, 107})));
}

// Every range ends with the first index at or past `first`, wherever it lies: negative
// ranges, ranges across zero and at the integer limits included.
TEST(SearchFoo, RangesAnywhereOnTheIntegers) {
    constexpr int64_t lo = std::numeric_limits<int64_t>::min();
    constexpr int64_t hi = std::numeric_limits<int64_t>::max();
    struct row {
        int64_t low, high, first;
        std::optional<int64_t> expected;
    };
    // The range -4 to -3 tests midpoint rounding: -7 / 2 truncates to -3 in C++, the high end
    // again, whereas rounding down gives -4. In the range from lo to hi, high - low does not fit
    // in int64_t.
    for (const row& r : std::vector<row>{{-4, -3, -3, -3},
                                         {-4, -3, -4, -4},
                                         {-10, -1, -2, -2},
                                         {-10, -1, 0, std::nullopt},
                                         {-5, 5, 0, 0},
                                         {-5, 5, -5, -5},
                                         {-5, 5, 5, 5},
                                         {lo, lo + 3, lo + 1, lo + 1},
                                         {hi - 3, hi, hi, hi},
                                         {lo, hi, hi, hi},
                                         {lo, hi, lo, lo},
                                         {lo, hi, -1, -1}}) {
        // This probe gives no zero, so the search must narrow down to the boundary itself rather
        // than stop early on a match.
        auto probe = [&](int64_t i) { return i < r.first ? -1 : 1; };
        EXPECT_EQ(Sfoo::bsearch(probe, r.low, r.high), r.expected) << r.low << " " << r.first;
        auto tagged = [&](int64_t i) {
            return i < r.first
                       ? Sfoo::bsearch2_probe::Low
                       : (i == r.first ? Sfoo::bsearch2_probe::Good : Sfoo::bsearch2_probe::High);
        };
        EXPECT_EQ(Sfoo::bsearch2(tagged, r.low, r.high), r.expected) << r.low << " " << r.first;
        auto v = Sfoo::bsearch_val(
            [&](int64_t i) {
                return std::pair{probe(i), i};
            },
            r.low, r.high);
        EXPECT_EQ(v ? std::optional<int64_t>(v->second) : std::nullopt, r.expected)
            << r.low << " " << r.first;
    }
}

TEST(SearchFoo, BsearchIsThePartitionPoint) {
    auto st = plinth::Plinth_random::State::make({54});
    for (int round = 0; round < 500; ++round) {
        // Sizes run from 0 to 11, and size 0 searches the empty range 0 to -1. Elements lie in 0
        // to 5, so duplicates are common, and a target of 6 is past every element.
        int64_t n = plinth::Plinth_random::State::int_(st, 12);
        search_ints a;
        for (int64_t i = 0; i < n; ++i) {
            a.push_back(plinth::Plinth_random::State::int_(st, 6));
        }
        std::sort(a.begin(), a.end());
        int64_t target = plinth::Plinth_random::State::int_(st, 7);
        auto r = Sfoo::bsearch(search_foo_probe(a, target), 0, n - 1);
        auto lower = std::lower_bound(a.begin(), a.end(), target);
        if (lower == a.end()) {
            EXPECT_EQ(r, std::nullopt);
        } else if (*lower != target) {
            // With no element equal to the target, the first greater one is the single valid
            // answer.
            EXPECT_EQ(r, std::optional<int64_t>(lower - a.begin()));
        } else {
            // Some index holding the target, not necessarily the first.
            ASSERT_TRUE(r.has_value());
            EXPECT_EQ(a[*r], target);
        }
        // Mapping equal elements to -1 removes the zero sign, so the result is exactly the first
        // element greater than the target, even among duplicates.
        auto after = [&](int64_t i) { return a[i] > target ? 1 : -1; };
        auto upper =
            std::partition_point(a.begin(), a.end(), [&](int64_t x) { return x <= target; });
        EXPECT_EQ(Sfoo::bsearch(after, 0, n - 1),
                  upper == a.end() ? std::nullopt : std::optional<int64_t>(upper - a.begin()));
    }
}

TEST(SearchFoo, ComparisonHelpers) {
    auto first = [](const std::pair<int64_t, std::string>& p) { return p.first; };
    std::pair<int64_t, std::string> x{1, "x"};
    std::pair<int64_t, std::string> y{1, "y"};
    std::pair<int64_t, std::string> z{2, "z"};
    // x and y have equal keys, and on such a tie both maxf and minf return their second argument.
    EXPECT_EQ(Sfoo::maxf(first, x, y), y);
    EXPECT_EQ(Sfoo::minf(first, x, y), y);
    EXPECT_EQ(Sfoo::maxf(first, z, x), z);
    EXPECT_EQ(Sfoo::minf(first, z, x), x);
    EXPECT_EQ(Sfoo::cmp_fasc(first, x, z), -1);
    EXPECT_EQ(Sfoo::cmp_fdesc(first, x, z), 1);
    EXPECT_EQ(Sfoo::cmp_fasc(first, x, y), 0);
    // Negated keys turn ascending order into descending: 3, 2, 1 compares as -3, -2, -1.
    auto neg = [](int64_t v) { return -v; };
    auto asc = [&](int64_t a, int64_t b) { return Sfoo::cmp_fasc(neg, a, b); };
    struct row {
        search_ints l;
        bool in_order;
    };
    // Lists of zero or one element have no neighbours to compare and count as ordered. The pair 3,
    // 3 compares as 0, so the order must be strict.
    for (const row& r : std::vector<row>{
             {{}, true}, {{5}, true}, {{3, 2, 1}, true}, {{3, 3}, false}, {{1, 2}, false}}) {
        EXPECT_EQ(Sfoo::in_order(r.l, asc), r.in_order);
    }
    // Only exactly -1 counts.
    EXPECT_FALSE(
        Sfoo::in_order(search_ints{1, 5}, [](int64_t a, int64_t b) { return a < b ? -2 : 1; }));
    auto text = [](int64_t v) { return std::string(static_cast<size_t>(v), 'a'); };
    // An empty list has a longest length of 0 rather than being an error.
    EXPECT_EQ(Sfoo::max_len(text, search_ints{}), 0);
    EXPECT_EQ(Sfoo::max_len(text, search_ints{2, 7, 3}), 7);
}

}  // namespace
}  // namespace plinth_extended
