/*
 * Checks the merging functions of Extended_list: longest common subsequence, numbering of repeats,
 * merging several lists into one order, and laying keyed rows out as a table. Fixed examples pin
 * the choices made on ties and conflicts. The random tests then check general properties, using a
 * simple reference length, a subsequence test and lists derived from a known order. Their
 * generators start from fixed seeds, so each run sees the same cases.
 */
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/core/extended_list.hpp"
#include "base/plinth/lib/lists/plinth_array.hpp"
#include "base/plinth/lib/lists/plinth_random.hpp"
#include "base/sexp/core/exception.hpp"

namespace {

namespace El = plinth_extended::Extended_list;
using Strs = std::vector<std::string>;
using Rows = std::vector<std::vector<std::pair<std::string, int64_t>>>;
using Table = std::pair<Strs, std::vector<std::vector<int64_t>>>;

TEST(ExtendedListMergeTest, Examples) {
    using V = std::vector<int64_t>;
    EXPECT_EQ(El::lcs(V{}, V{1}), V{});
    EXPECT_EQ(El::lcs(V{1, 2, 3, 4}, V{1, 3, 4}), (V{1, 3, 4}));
    // Both {1} and {2} are longest here, so this pins which one is chosen; the next example also
    // has several answers of length 4.
    EXPECT_EQ(El::lcs(V{1, 2}, V{2, 1}), V{2});
    EXPECT_EQ(El::lcs(Strs{"a", "b", "c", "b", "d", "a", "b"}, Strs{"b", "d", "c", "a", "b", "a"}),
              (Strs{"b", "d", "a", "b"}));
    // Each element is paired with the number of equal elements before it, so the third "a" gets 2.
    EXPECT_EQ(El::number(Strs{"a", "b", "a", "a"}), (std::vector<std::pair<std::string, int64_t>>{
                                                        {"a", 0}, {"b", 0}, {"a", 1}, {"a", 2}}));

    // Where the lists leave the order open, as with {"a", "c"} and {"b", "c"}, the expected result
    // fixes one choice. Lists that contradict each other, such as {"a", "b"} and {"b", "a"}, still
    // give a result with each element once.
    const struct {
        std::vector<Strs> lists;
        Strs merged;
    } merges[] = {
        {{}, {}},
        {{{}}, {}},
        {{{"a", "b", "c"}}, {"a", "b", "c"}},
        {{{"a", "b"}, {"c", "d"}}, {"a", "b", "c", "d"}},
        {{{"a", "b"}, {"a", "c"}}, {"a", "b", "c"}},
        {{{"a", "c"}, {"b", "c"}}, {"a", "b", "c"}},
        {{{"a", "b", "c"}, {"a", "d", "c"}}, {"a", "b", "d", "c"}},
        {{{"a", "b"}, {"b", "a"}}, {"b", "a"}},
        // Updating y's entry reverses the other entries.
        {{{"x", "y"}, {"a", "b"}, {"y", "b"}}, {"a", "x", "y", "b"}},
    };
    for (const auto& m : merges) {
        EXPECT_EQ(El::multimerge_unique(m.lists), m.merged);
    }
    EXPECT_EQ(El::multimerge(std::vector<Strs>{{"a", "b", "a"}}), (Strs{"a", "b", "a"}));

    const Rows rows = {{{"k1", 1}, {"k2", 2}}, {{"k2", 3}}};
    // The header is the merged keys, and each input row becomes one row of values. The second row
    // has no k1, so the default 0 fills it: {0, 3}. The call without a default raises for the same
    // gap.
    EXPECT_EQ(El::square_unique(rows, 0), (Table{{"k1", "k2"}, {{1, 2}, {0, 3}}}));
    EXPECT_THROW(El::square_unique(rows), parenlib::Not_found);
    // Repeated keys are matched by occurrence: the second "a" has a column of its own, and the
    // second row, with a single "a", gets the default there.
    EXPECT_EQ(El::square(Rows{{{"a", 1}, {"a", 2}}, {{"a", 3}}}, 0),
              (Table{{"a", "a"}, {{1, 2}, {3, 0}}}));
}

// The length of a longest common subsequence, by the plain table over the whole lists.
size_t plain_lcs_length(const std::vector<int64_t>& a, const std::vector<int64_t>& b) {
    // t[i][j] is the answer for the first i elements of a and the first j of b. Row 0 and column 0
    // stand for an empty prefix and stay 0, which is why both loops start at 1.
    std::vector<std::vector<size_t>> t(a.size() + 1, std::vector<size_t>(b.size() + 1, 0));
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            t[i][j] =
                a[i - 1] == b[j - 1] ? t[i - 1][j - 1] + 1 : std::max(t[i - 1][j], t[i][j - 1]);
        }
    }
    return t[a.size()][b.size()];
}

bool is_subsequence(const std::vector<int64_t>& sub, const std::vector<int64_t>& l) {
    size_t i = 0;
    for (const int64_t x : l) {
        // Taking the earliest match is enough, since it leaves the most of l for the rest. The
        // bound is tested first so that sub isn't read past its end, and an empty sub always
        // passes.
        if (i < sub.size() && sub[i] == x) {
            ++i;
        }
    }
    return i == sub.size();
}

std::vector<int64_t> random_list(plinth::Plinth_random::State::t& s, int64_t max_len,
                                 int64_t alphabet) {
    // The bound of the draw is exclusive, so the + 1 lets a list reach max_len; it may also be
    // empty.
    std::vector<int64_t> l(static_cast<size_t>(plinth::Plinth_random::State::int_(s, max_len + 1)));
    for (int64_t& x : l) {
        x = plinth::Plinth_random::State::int_(s, alphabet);
    }
    return l;
}

TEST(ExtendedListMergeTest, LcsIsALongestCommonSubsequence) {
    auto s = plinth::Plinth_random::State::make({17});
    for (int trial = 0; trial < 500; ++trial) {
        // Up to nine elements from only four values gives many repeats, and so many ties and
        // overlapping matches.
        const auto a = random_list(s, 9, 4);
        const auto b = random_list(s, 9, 4);
        const auto c = El::lcs(a, b);
        // Several longest subsequences may exist, so only the length is compared. Together with
        // the two subsequence checks, that is enough to prove the result is one of them.
        EXPECT_EQ(c.size(), plain_lcs_length(a, b));
        EXPECT_TRUE(is_subsequence(c, a) && is_subsequence(c, b));
    }
}

TEST(ExtendedListMergeTest, MultimergeUniqueRecoversAHiddenOrder) {
    auto s = plinth::Plinth_random::State::make({23});
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<int64_t> hidden(8);
        for (size_t i = 0; i < hidden.size(); ++i) {
            hidden[i] = static_cast<int64_t>(i);
        }
        plinth::Array::permute(hidden, s);
        // Random sub-orderings, plus each neighbouring pair so that the order is determined.
        std::vector<std::vector<int64_t>> lists;
        for (int k = 0; k < 3; ++k) {
            std::vector<int64_t> sub;
            for (const int64_t x : hidden) {
                // Each element is kept or skipped at random while hidden is walked in order, so
                // sub can't contradict it, though it may be empty.
                if (plinth::Plinth_random::State::bool_(s)) {
                    sub.push_back(x);
                }
            }
            lists.push_back(sub);
        }
        // The seven pairs link all eight elements into one chain, so hidden is the only order that
        // agrees with every list.
        for (size_t i = 0; i + 1 < hidden.size(); ++i) {
            lists.push_back({hidden[i], hidden[i + 1]});
        }
        // Shuffling the lists checks that the result doesn't depend on the order in which they are
        // given.
        plinth::Array::permute(lists, s);
        const auto merged = El::multimerge_unique(lists);
        EXPECT_EQ(merged, hidden);
        // Without the pairs, the merge still follows every list.
        lists.resize(3);
        // The three lists kept are whichever came first after the shuffle. All of them follow
        // hidden, so they can't conflict, and each must appear in order within the merge; several
        // merges may satisfy that, so the exact result isn't compared.
        const auto partial = El::multimerge_unique(lists);
        for (const auto& l : lists) {
            EXPECT_TRUE(is_subsequence(l, partial));
        }
    }
}

}  // namespace
