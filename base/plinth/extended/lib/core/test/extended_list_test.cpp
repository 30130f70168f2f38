/*
 * Runs the list helpers on short literal lists and compares whole results, so element order and
 * duplicates are pinned as well as membership. Callbacks that record their arguments show which
 * elements a helper visits. Empty inputs are covered beside ordinary ones.
 */
#include "base/plinth/extended/lib/core/extended_list.hpp"

#include <string>

#include <gtest/gtest.h>

#include "base/sexp/core/exception.hpp"

namespace plinth_extended {
namespace {

namespace L = Extended_list;
using ints = L::t<int64_t>;
using classes = std::vector<std::pair<int64_t, ints>>;

// Comparing instead of subtracting avoids signed overflow when the two values lie far apart.
int cmp_int(int64_t a, int64_t b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Members come out newest first, but class order is neither first appearance nor latest use:
// modulo 3, element 4 follows 3, yet class 0 stands ahead of class 1.
TEST(ExtendedList, ClassifyOrdersClassesByTheirMoves) {
    EXPECT_EQ(L::classify(ints{1, 2, 3, 4, 5}, [](int64_t x) { return x % 3; }),
              (classes{{2, {5, 2}}, {0, {3}}, {1, {4, 1}}}));
    EXPECT_EQ(L::classify(ints{1, 2, 3, 4}, [](int64_t x) { return x % 2; }),
              (classes{{0, {4, 2}}, {1, {3, 1}}}));
    EXPECT_TRUE(L::classify(ints{}, [](int64_t x) { return x; }).empty());
    ints seen;
    // The first element has no class to be compared with, so the function runs once, with stored 1
    // and fresh 2, giving 1 * 10 + 2 = 12.
    L::classify(
        ints{1, 2}, [](int64_t x) { return x; },
        [&](int64_t stored, int64_t fresh) {
            seen.push_back(stored * 10 + fresh);
            return stored == fresh;
        });
    EXPECT_EQ(seen, ints{12});
}

TEST(ExtendedList, SetOperations) {
    EXPECT_EQ(L::set_inter(ints{3, 1, 3, 2}, ints{2, 3}), (ints{2, 3}));
    EXPECT_EQ(L::set_diff(ints{3, 1, 3, 2}, ints{2}), (ints{3, 1, 3}));
    EXPECT_EQ(L::set_diff(ints{1, 2}, ints{}), (ints{1, 2}));
    EXPECT_EQ(L::of_option(std::optional<int64_t>(4)), ints{4});
    EXPECT_EQ(L::of_option(std::optional<int64_t>()), ints{});
}

TEST(ExtendedList, PrefixesSeparatorsAndIndexes) {
    auto even = [](int64_t x) { return x % 2 == 0; };
    EXPECT_EQ(L::take_while(ints{2, 4, 5, 6}, even), (ints{2, 4}));
    // The cut is at the first odd element, so 6 stays in the second part although it is even.
    EXPECT_EQ(L::split_while(ints{2, 4, 5, 6}, even), std::pair(ints{2, 4}, ints{5, 6}));
    EXPECT_EQ(L::split_while(ints{}, even), std::pair(ints{}, ints{}));
    struct row {
        ints in, out;
    };
    for (const row& r : {row{{}, {}}, row{{1}, {1}}, row{{1, 2}, {1, 0, 2}},
                         row{{1, 2, 3, 4}, {1, 0, 2, 0, 3, 0, 4}}}) {
        EXPECT_EQ(L::intersperse(r.in, int64_t{0}), r.out);
    }
    EXPECT_EQ(L::with_index_from(5, L::t<char>{'a', 'b'}),
              (L::t<std::pair<char, int64_t>>{{'a', 5}, {'b', 6}}));
}

TEST(ExtendedList, FoldLeftTermStopsAtFinal) {
    ints visited;
    // The sums run 0 + 1 = 1, then 1 + 2 = 3, which exceeds 2 and ends the fold before 3 and 4 are
    // visited.
    const int64_t r = L::fold_left_term(
        ints{1, 2, 3, 4},
        [&](int64_t acc, int64_t x) -> L::step<int64_t> {
            visited.push_back(x);
            const int64_t sum = acc + x;
            if (sum > 2) {
                return L::Final<int64_t>{sum};
            }
            return L::Continue<int64_t>{sum};
        },
        int64_t{0});
    EXPECT_EQ(r, 3);
    EXPECT_EQ(visited, (ints{1, 2}));
}

TEST(ExtendedList, ExtremesReturnTheLastOfEqualElements) {
    using tagged = std::pair<int64_t, char>;
    auto by_first = [](const tagged& a, const tagged& b) { return cmp_int(a.first, b.first); };
    const L::t<tagged> l = {{1, 'a'}, {1, 'b'}};
    // The tag tells equal keys apart; both extremes must pick 'b', the later one.
    EXPECT_EQ(L::max(l, by_first), (tagged{1, 'b'}));
    EXPECT_EQ(L::min(l, by_first), (tagged{1, 'b'}));
    EXPECT_EQ(L::max(ints{}), std::nullopt);
    EXPECT_EQ(L::max(ints{3, 9, 2}), 9);
    EXPECT_EQ(L::min_exn(ints{3, 9, 2}), 2);
    try {
        L::max_exn(ints{});
        FAIL();
    } catch (const parenlib::Invalid_argument& e) {
        EXPECT_EQ(e.message(), "List.reduce_exn");
    }
}

TEST(ExtendedList, EqualityAndOrder) {
    // A list that is a prefix of the other sorts before it.
    EXPECT_EQ(L::compare(ints{1, 2}, ints{1, 2, 0}, cmp_int), -1);
    EXPECT_EQ(L::compare(ints{1, 2, 0}, ints{1, 2}, cmp_int), 1);
    EXPECT_EQ(L::compare(ints{}, ints{}, cmp_int), 0);
    EXPECT_FALSE(L::equal(ints{1}, ints{1, 1}, std::equal_to<>()));
    EXPECT_TRUE(L::equal(ints{1, 1}, ints{1, 1}, std::equal_to<>()));
}

}  // namespace
}  // namespace plinth_extended
