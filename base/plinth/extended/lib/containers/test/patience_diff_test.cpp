/*
 * Checks a patience diff from its lowest step up: the increasing subsequence that picks the
 * anchors, the matching blocks, the hunks built from blocks, and the merge of several sequences.
 * Small tables fix exact results, and rounds over random arrays from fixed seeds check properties:
 * a subsequence of full length, blocks that are ordered and equal, hunks that turn the old array
 * into the new one, and segments that rebuild their inputs. The helpers at the top supply an
 * identity transform and a structural compare, so that most tests deal with plain arrays.
 */
#include "base/plinth/extended/lib/containers/patience_diff.hpp"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/hash.hpp"
#include "base/plinth/lib/lists/plinth_random.hpp"

namespace plinth_extended {
namespace {

namespace Pdiff = Patience_diff;
using diff_ints = std::vector<int64_t>;
using diff_strings = std::vector<std::string>;
using diff_block = Pdiff::Matching_block::t;
using diff_blocks = std::vector<diff_block>;
using diff_range = Pdiff::Range::t<std::string>;
using diff_hunk = Pdiff::Hunk::t<std::string>;

auto diff_identity = [](const auto& x) { return x; };
auto diff_structural = [](const auto& x, const auto& y) {
    return plinth::Polymorphic_compare::compare(x, y);
};

template <typename T>
diff_blocks diff_natural_blocks(const std::vector<T>& a, const std::vector<T>& b) {
    return Pdiff::get_matching_blocks(diff_identity, diff_structural, a, b);
}

template <typename T>
std::vector<Pdiff::Hunk::t<T>> diff_natural_hunks(int64_t context, const std::vector<T>& a,
                                                  const std::vector<T>& b) {
    return Pdiff::get_hunks(diff_identity, diff_structural, context, a, b);
}

// A Same range holds pairs of old and new elements; here both halves are the same string.
diff_range diff_same(const diff_strings& xs) {
    Pdiff::Range::Same<std::string> s;
    for (const std::string& x : xs) {
        s.pairs.emplace_back(x, x);
    }
    return s;
}
diff_range diff_replace(const diff_strings& a, const diff_strings& b) {
    return Pdiff::Range::Replace<std::string>{a, b};
}

TEST(PatienceDiffLis, Examples) {
    struct row {
        diff_ints a;
        diff_ints lis;
    };
    // Equal neighbours may both be kept, as in {1, 1}. Where several subsequences are equally
    // long, these rows expect the one that ends lowest: {3, 4, 1, 2} gives 1, 2 and not 3, 4, and
    // {4, 3, 2, 1} gives 1.
    for (const row& r : std::vector<row>{{{}, {}},
                                         {{7}, {7}},
                                         {{1, 2, 3, 4}, {1, 2, 3, 4}},
                                         {{4, 3, 2, 1}, {1}},
                                         {{3, 4, 1, 2}, {1, 2}},
                                         {{1, 1}, {1, 1}},
                                         {{2, 2, 1}, {2, 2}}}) {
        EXPECT_EQ(Pdiff::detail::longest_increasing_subsequence(r.a), r.lis);
    }
}

// The length of a longest non-decreasing subsequence, in quadratic time.
int64_t diff_lis_reference_length(const diff_ints& a) {
    // best[i] is the length of the longest run that ends at i, at least 1 for the element alone.
    // For {3, 4, 1, 2} it becomes 1, 2, 1, 2, so the answer is 2. An empty array leaves m at 0.
    std::vector<int64_t> best(a.size(), 1);
    int64_t m = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            if (a[j] <= a[i]) {
                best[i] = std::max(best[i], best[j] + 1);
            }
        }
        m = std::max(m, best[i]);
    }
    return m;
}

// Draws the length first and then the elements from the caller's state, so a fixed seed gives the
// same arrays on each run. A small alphabet forces repeated values, a large one leaves more of
// them unique.
diff_ints diff_random_ints(plinth::Plinth_random::State::t& st, int64_t max_len, int64_t alphabet) {
    diff_ints a;
    int64_t n = plinth::Plinth_random::State::int_(st, max_len + 1);
    for (int64_t i = 0; i < n; ++i) {
        a.push_back(plinth::Plinth_random::State::int_(st, alphabet));
    }
    return a;
}

TEST(PatienceDiffLis, IncreasingAndLongest) {
    auto st = plinth::Plinth_random::State::make({108});
    for (int round = 0; round < 2000; ++round) {
        // Even rounds use few distinct values, so ties are common; odd rounds use many.
        diff_ints a = diff_random_ints(st, 14, round % 2 == 0 ? 5 : 40);
        diff_ints lis = Pdiff::detail::longest_increasing_subsequence(a);
        // Just the length is compared with the reference, since several subsequences can share the
        // greatest length.
        EXPECT_EQ(static_cast<int64_t>(lis.size()), diff_lis_reference_length(a));
        // A subsequence of a, non-decreasing.
        size_t at = 0;
        // Walks through a once, matching each element of the result to the first equal one not yet
        // used. Finding them in this order proves that the result is a subsequence.
        for (size_t k = 0; k < lis.size(); ++k) {
            EXPECT_TRUE(k == 0 || lis[k - 1] <= lis[k]);
            while (at < a.size() && a[at] != lis[k]) {
                ++at;
            }
            ASSERT_LT(at, a.size());
            // Steps past the matched element, so that two equal values in the result need two
            // places in a.
            ++at;
        }
    }
}

TEST(PatienceDiffBlocks, Examples) {
    // A block is the old start, the new start and the length. The list ends with a block of length
    // 0 at the two array sizes, so even empty arrays give one block.
    EXPECT_EQ(diff_natural_blocks(diff_ints{}, diff_ints{}), (diff_blocks{{0, 0, 0}}));
    EXPECT_EQ(diff_natural_blocks(diff_strings{"a", "b", "c"}, diff_strings{"a", "b", "c"}),
              (diff_blocks{{0, 0, 3}, {3, 3, 0}}));
    // 2 and 4 have no partner, which splits the match into two blocks of length 1.
    EXPECT_EQ(diff_natural_blocks(diff_ints{1, 2, 3}, diff_ints{1, 4, 3}),
              (diff_blocks{{0, 0, 1}, {2, 2, 1}, {3, 3, 0}}));
    // "x" occurs twice on each side and so cannot be an anchor; the pairs are found by scanning
    // forward from the start.
    EXPECT_EQ(diff_natural_blocks(diff_strings{"x", "x", "y"}, diff_strings{"x", "x", "z"}),
              (diff_blocks{{0, 0, 2}, {3, 3, 0}}));
    // The first elements differ here, so the repeated "q" is matched by scanning back from the
    // end.
    EXPECT_EQ(diff_natural_blocks(diff_strings{"p", "q", "q"}, diff_strings{"r", "q", "q"}),
              (diff_blocks{{1, 1, 2}, {3, 3, 0}}));
    // Keys come from the transform.
    EXPECT_EQ(Pdiff::get_matching_blocks([](int64_t x) { return x / 10; }, diff_structural,
                                         diff_ints{11, 25, 30}, diff_ints{12, 26, 31}),
              (diff_blocks{{0, 0, 3}, {3, 3, 0}}));
}

TEST(PatienceDiffBlocks, UniquenessIsStructuralWhateverTheCompare) {
    // Looks at the first character alone, which is enough for the one-letter strings used here.
    auto caseless = [](const std::string& x, const std::string& y) {
        return diff_structural(std::tolower(x[0]), std::tolower(y[0]));
    };
    // "a" and "A" are each unique in both arrays: only the anchor (0, 1) is kept, where the
    // caseless compare alone would match both positions by the forward scan.
    EXPECT_EQ(Pdiff::get_matching_blocks(diff_identity, caseless, diff_strings{"a", "A"},
                                         diff_strings{"A", "a"}),
              (diff_blocks{{0, 1, 1}, {2, 2, 0}}));
    // No unique element: the caller's compare runs the forward scan.
    EXPECT_EQ(Pdiff::get_matching_blocks(diff_identity, caseless, diff_strings{"a", "a", "x"},
                                         diff_strings{"A", "A", "y"}),
              (diff_blocks{{0, 0, 2}, {3, 3, 0}}));
    // And the test of the last elements.
    EXPECT_EQ(Pdiff::get_matching_blocks(diff_identity, caseless, diff_strings{"x", "x", "b"},
                                         diff_strings{"y", "y", "B"}),
              (diff_blocks{{2, 2, 1}, {3, 3, 0}}));
}

// Keys repeated or missing on one side, and a key met again in a later region, where the
// uniqueness of an earlier region must not carry over.
TEST(PatienceDiffBlocks, UniquenessIsPerRegion) {
    struct row {
        diff_strings a;
        diff_strings b;
        diff_blocks blocks;
    };
    // In the first crossing row, "a", "b" and "c" pair the old positions 0, 2, 4 with the new
    // positions 4, 2, 0, so no two pairs can stand together. Keeping "a" at (0, 4) leaves nothing
    // after it in the new array, and "x" stays unmatched.
    for (const row& r : std::vector<row>{
             // "k" is unique in the first gap; the second gap holds it only in the new array.
             {{"k", "A", "x", "B"}, {"k", "A", "k", "B"}, {{0, 0, 2}, {3, 3, 1}, {4, 4, 0}}},
             // Twice in the new array: not an anchor, the backward scan pairs the last ones.
             {{"k", "A"}, {"z", "k", "k", "A"}, {{0, 2, 2}, {2, 4, 0}}},
             // Twice in the old array.
             {{"k", "k", "A"}, {"z", "k", "A"}, {{1, 1, 2}, {3, 3, 0}}},
             // Only in the new array, repeatedly.
             {{"a", "b"}, {"n", "a", "n", "b", "n"}, {{0, 1, 1}, {1, 3, 1}, {2, 5, 0}}},
             // Crossing anchors: one longest increasing run is kept, the rest is unmatched.
             {{"a", "x", "b", "x", "c"}, {"c", "x", "b", "x", "a"}, {{0, 4, 1}, {5, 5, 0}}},
             {{"p", "q", "r", "p", "s", "q"},
              {"q", "p", "s", "r", "q", "p"},
              {{0, 1, 1}, {2, 3, 1}, {3, 5, 1}, {6, 6, 0}}}}) {
        // The last row shows the regions at work. Over the whole arrays just "r" and "s" are
        // unique on both sides, and they cross, so "r" at (2, 3) is kept. Before it "p" and "q"
        // are now unique and cross, which leaves "p" at (0, 1); after it they cross again, which
        // leaves "p" at (3, 5).
        EXPECT_EQ(diff_natural_blocks(r.a, r.b), r.blocks)
            << ::testing::PrintToString(r.a) << ::testing::PrintToString(r.b);
    }
}

// A key that counts the hashes taken of it: matching hashes each element once, however many
// regions the matcher goes through.
struct diff_counted_key {
    int64_t value;
    // Shared by all keys, so a test must set it to 0 before it measures.
    static inline int64_t hashes = 0;
    friend auto operator<=>(const diff_counted_key&, const diff_counted_key&) = default;
    // Found through the key's type when a key is hashed; it counts the call and then folds in the
    // value as a plain integer would be.
    friend void hash_fold(plinth::Hash::state& s, const diff_counted_key& k) {
        ++hashes;
        hash_fold(s, k.value);
    }
};

TEST(PatienceDiffBlocks, EachKeyHashedOnce) {
    std::vector<diff_counted_key> a;
    std::vector<diff_counted_key> b;
    // Unique lines among repeated ones, with changes that leave many nested regions.
    for (int64_t i = 0; i < 2000; ++i) {
        // Every third line is -1 on both sides and so cannot be an anchor in a region that holds
        // several of them.
        a.push_back({i % 3 == 0 ? -1 : i});
        // Where i is a multiple of 50 but not of 3, b gets -i, which occurs nowhere in a.
        b.push_back({i % 3 == 0 ? -1 : i % 50 == 0 ? -i : i});
    }
    diff_counted_key::hashes = 0;
    diff_blocks blocks = Pdiff::get_matching_blocks(
        [](const diff_counted_key& k) -> const diff_counted_key& { return k; }, diff_structural, a,
        b);
    // One hash per element allows 4000; hashing again in each nested region would go beyond that.
    EXPECT_LE(diff_counted_key::hashes, static_cast<int64_t>(a.size() + b.size()));
    EXPECT_EQ(blocks.back(), (diff_block{2000, 2000, 0}));
    // Below 2000 there are 40 multiples of 50, and 14 of them are multiples of 3, which leaves 26
    // changed lines. None is at an end or next to another, so they cut the arrays into 27 equal
    // runs, and the closing block makes 28.
    EXPECT_EQ(blocks.size(), 28U);
}

TEST(PatienceDiffBlocks, Ratio) {
    // Twice the number of matched elements over the sum of both lengths: 1 and 3 match, so 2 * 2 /
    // (3 + 3).
    EXPECT_DOUBLE_EQ(Pdiff::ratio(diff_ints{1, 2, 3}, diff_ints{1, 4, 3}), 4.0 / 6.0);
    EXPECT_DOUBLE_EQ(Pdiff::ratio(diff_ints{5, 6}, diff_ints{5, 6}), 1.0);
    // With two empty arrays this is 0 / 0, hence not a number.
    EXPECT_TRUE(std::isnan(Pdiff::ratio(diff_ints{}, diff_ints{})));
}

TEST(PatienceDiffBlocks, IncreasingDisjointAndEqual) {
    auto st = plinth::Plinth_random::State::make({109});
    for (int round = 0; round < 1000; ++round) {
        // Two to four distinct values in arrays of up to 30 elements make most values repeat, so
        // the scans get work and not just the anchors.
        diff_ints a = diff_random_ints(st, 30, round % 3 + 2);
        diff_ints b = diff_random_ints(st, 30, round % 3 + 2);
        diff_blocks bs = diff_natural_blocks(a, b);
        ASSERT_FALSE(bs.empty());
        EXPECT_EQ(bs.back(),
                  (diff_block{static_cast<int64_t>(a.size()), static_cast<int64_t>(b.size()), 0}));
        // i and j are where the previous block ended on the old and new side. A block may start
        // there but not before, which rules out overlap and crossing.
        int64_t i = 0;
        int64_t j = 0;
        for (const diff_block& m : bs) {
            EXPECT_GE(m.old_start, i);
            EXPECT_GE(m.new_start, j);
            for (int64_t k = 0; k < m.length; ++k) {
                EXPECT_EQ(a[m.old_start + k], b[m.new_start + k]);
            }
            i = m.old_start + m.length;
            j = m.new_start + m.length;
        }
    }
}

TEST(PatienceDiffHunks, Examples) {
    auto empty = diff_natural_hunks(0, diff_strings{}, diff_strings{});
    // A hunk lists old start, old size, new start, new size and ranges, with starts counted from
    // 1. Empty input still gives one hunk, with no ranges.
    EXPECT_EQ(empty, (std::vector<diff_hunk>{{1, 0, 1, 0, {}}}));
    EXPECT_TRUE(Pdiff::all_same(empty));

    diff_strings abcde{"a", "b", "c", "d", "e"};
    auto same = diff_natural_hunks(3, abcde, abcde);
    // Equal arrays give one hunk with the last elements as context: three of the five, so it
    // starts at 3.
    EXPECT_EQ(same, (std::vector<diff_hunk>{{3, 3, 3, 3, {diff_same({"c", "d", "e"})}}}));
    EXPECT_TRUE(Pdiff::all_same(same));

    auto digits = diff_natural_hunks(2, diff_ints{1, 2, 3, 4, 5, 6, 7, 8, 9},
                                     diff_ints{1, 2, 3, 4, 0, 6, 7, 8, 9});
    ASSERT_EQ(digits.size(), 1U);
    // The change is at position 5; two elements of context on each side give a start of 3 and a
    // size of 5.
    EXPECT_EQ(std::tuple(digits[0].old_start, digits[0].old_size, digits[0].new_start,
                         digits[0].new_size),
              std::tuple(3, 5, 3, 5));
    EXPECT_EQ(digits[0].ranges, (std::vector<Pdiff::Range::t<int64_t>>{
                                    Pdiff::Range::Same<int64_t>{{{3, 3}, {4, 4}}},
                                    Pdiff::Range::Replace<int64_t>{{5}, {0}},
                                    Pdiff::Range::Same<int64_t>{{{6, 6}, {7, 7}}}}));
    EXPECT_FALSE(Pdiff::all_same(digits));

    diff_strings a{"a", "b", "c", "d", "e", "f", "g"};
    diff_strings b{"a", "x", "c", "d", "e", "y", "g"};
    struct row {
        int64_t context;
        std::vector<diff_hunk> hunks;
    };
    // The changes are at positions 2 and 6 with "c", "d", "e" between them. With context 1 each
    // hunk takes one neighbour and "d" is left out, so there are two hunks. With context 2 both
    // would claim "d", and they become one. Context -1 puts the whole arrays into one hunk.
    // Context 0 keeps empty Same ranges around each change. Context 3 reaches past both ends and
    // is cut off there.
    for (const row& r : std::vector<row>{
             {1,
              {{1, 3, 1, 3, {diff_same({"a"}), diff_replace({"b"}, {"x"}), diff_same({"c"})}},
               {5, 3, 5, 3, {diff_same({"e"}), diff_replace({"f"}, {"y"}), diff_same({"g"})}}}},
             {2,
              {{1,
                7,
                1,
                7,
                {diff_same({"a"}), diff_replace({"b"}, {"x"}), diff_same({"c", "d", "e"}),
                 diff_replace({"f"}, {"y"}), diff_same({"g"})}}}},
             {-1,
              {{1,
                7,
                1,
                7,
                {diff_same({"a"}), diff_replace({"b"}, {"x"}), diff_same({"c", "d", "e"}),
                 diff_replace({"f"}, {"y"}), diff_same({"g"})}}}},
             {0,
              {{2, 1, 2, 1, {diff_same({}), diff_replace({"b"}, {"x"}), diff_same({})}},
               {6, 1, 6, 1, {diff_same({}), diff_replace({"f"}, {"y"}), diff_same({})}}}},
             {3,
              {{1,
                7,
                1,
                7,
                {diff_same({"a"}), diff_replace({"b"}, {"x"}), diff_same({"c", "d", "e"}),
                 diff_replace({"f"}, {"y"}), diff_same({"g"})}}}}}) {
        EXPECT_EQ(diff_natural_hunks(r.context, a, b), r.hunks) << r.context;
    }

    // A prefix of the new array: the added tail is the last range.
    auto tail = diff_natural_hunks(1, diff_strings{"a", "b"}, diff_strings{"a", "b", "c", "d"});
    // The old side is "b" alone, size 1; the new side adds "c" and "d" to it, size 3.
    EXPECT_EQ(tail,
              (std::vector<diff_hunk>{
                  {2, 1, 2, 3, {diff_same({"b"}), Pdiff::Range::New<std::string>{{"c", "d"}}}}}));
}

TEST(PatienceDiffHunks, Filters) {
    // One range of each kind, put together by hand, so that a single hunk shows what each filter
    // does with every kind.
    std::vector<diff_hunk> h{
        {4,
         2,
         4,
         3,
         {diff_same({"a"}), diff_replace({"b"}, {"x"}), Pdiff::Range::Old<std::string>{{"o"}},
          Pdiff::Range::New<std::string>{{"n"}}, Pdiff::Range::Unified<std::string>{{"u"}}}}};
    // Expected results reuse the header 4, 2, 4, 3: the filters change the ranges and leave the
    // starts and sizes as they were.
    auto with = [&](std::vector<diff_range> ranges) {
        return std::vector<diff_hunk>{{4, 2, 4, 3, std::move(ranges)}};
    };
    // A Replace is split into its old part followed by its new part; the other kinds pass through.
    EXPECT_EQ(
        Pdiff::unified(h),
        with({diff_same({"a"}), Pdiff::Range::Old<std::string>{{"b"}},
              Pdiff::Range::New<std::string>{{"x"}}, Pdiff::Range::Old<std::string>{{"o"}},
              Pdiff::Range::New<std::string>{{"n"}}, Pdiff::Range::Unified<std::string>{{"u"}}}));
    // Drops New and reduces Replace to its old part, while Same and Unified stay. new_only mirrors
    // this.
    EXPECT_EQ(Pdiff::old_only(h), with({diff_same({"a"}), Pdiff::Range::Old<std::string>{{"b"}},
                                        Pdiff::Range::Old<std::string>{{"o"}},
                                        Pdiff::Range::Unified<std::string>{{"u"}}}));
    EXPECT_EQ(Pdiff::new_only(h), with({diff_same({"a"}), Pdiff::Range::New<std::string>{{"x"}},
                                        Pdiff::Range::New<std::string>{{"n"}},
                                        Pdiff::Range::Unified<std::string>{{"u"}}}));
    // One hunk with only Same ranges is enough.
    EXPECT_TRUE(Pdiff::all_same(std::vector<diff_hunk>{h[0], {1, 0, 1, 0, {diff_same({"a"})}}}));
    // A hunk without ranges counts as all same, as nothing in it differs.
    EXPECT_TRUE(Pdiff::Hunk::all_same(diff_hunk{}));
}

TEST(PatienceDiffHunks, PrintRanges) {
    diff_strings a{"a", "b", "c", "d", "e", "f", "g"};
    diff_strings b{"a", "x", "c", "d", "e", "y", "g"};
    auto hunks = diff_natural_hunks(1, a, b);
    // Capturing must start before the first print. The output of both calls is then compared as
    // one text.
    testing::internal::CaptureStdout();
    Pdiff::print_ranges(hunks[0]);
    Pdiff::print_ranges(diff_hunk{1,
                                  1,
                                  1,
                                  2,
                                  {Pdiff::Range::Old<std::string>{{"o"}},
                                   Pdiff::Range::New<std::string>{{"n", "m"}},
                                   Pdiff::Range::Unified<std::string>{}}});
    // "sam", "old" and "new" are followed by the number of elements, "rep" and "uni" are not. The
    // first three entries come from the computed hunk, the rest from the one built by hand.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\nsam 1\n\nrep\n\nsam 1\n\nold\n\nnew 2\n\nuni\n");
}

// Applies the hunks to `a`, checking that their old side is what `a` holds there.
diff_ints diff_apply_hunks(const diff_ints& a, const std::vector<Pdiff::Hunk::t<int64_t>>& hunks) {
    diff_ints out;
    // Index from 0 of the first element of a not yet consumed, while old_start counts from 1;
    // hence the - 1 throughout.
    int64_t at = 0;
    for (const auto& h : hunks) {
        // Hunks must come in order and not overlap. The checks in here are EXPECT and not ASSERT,
        // because ASSERT returns without a value and cannot be used in a function that returns
        // one.
        EXPECT_LE(at, h.old_start - 1);
        // Elements between hunks are the same in both arrays and are copied from a.
        while (at < h.old_start - 1) {
            out.push_back(a[at++]);
        }
        // Once the gap is copied, the output must have reached the place where the hunk's new side
        // starts.
        EXPECT_EQ(static_cast<int64_t>(out.size()), h.new_start - 1);
        diff_ints old_side;
        size_t produced = out.size();
        // Each range feeds the old side, the output or both: Same and Replace go to both, Old to
        // the old side, New to the output.
        for (const auto& r : h.ranges) {
            if (const auto* s = std::get_if<Pdiff::Range::Same<int64_t>>(&r)) {
                for (auto [x, y] : s->pairs) {
                    old_side.push_back(x);
                    out.push_back(y);
                }
            } else if (const auto* o = std::get_if<Pdiff::Range::Old<int64_t>>(&r)) {
                old_side.insert(old_side.end(), o->elements.begin(), o->elements.end());
            } else if (const auto* n = std::get_if<Pdiff::Range::New<int64_t>>(&r)) {
                out.insert(out.end(), n->elements.begin(), n->elements.end());
            } else if (const auto* p = std::get_if<Pdiff::Range::Replace<int64_t>>(&r)) {
                old_side.insert(old_side.end(), p->old_elements.begin(), p->old_elements.end());
                out.insert(out.end(), p->new_elements.begin(), p->new_elements.end());
            }
        }
        EXPECT_EQ(static_cast<int64_t>(out.size() - produced), h.new_size);
        // The collected old side must be exactly the slice of a that the header names, which
        // checks old_start and old_size together.
        EXPECT_EQ(old_side, diff_ints(a.begin() + (h.old_start - 1),
                                      a.begin() + (h.old_start - 1 + h.old_size)));
        // Continues behind the hunk's old side: a start of 3 and a size of 5 give index 7, the
        // eighth element.
        at = h.old_start - 1 + h.old_size;
    }
    // What follows the last hunk is unchanged and is not part of any hunk.
    while (at < static_cast<int64_t>(a.size())) {
        out.push_back(a[at++]);
    }
    return out;
}

TEST(PatienceDiffHunks, ApplyingTheHunksGivesTheNewArray) {
    auto st = plinth::Plinth_random::State::make({110});
    for (int round = 0; round < 1000; ++round) {
        diff_ints a = diff_random_ints(st, 25, round % 4 + 2);
        diff_ints b = diff_random_ints(st, 25, round % 4 + 2);
        // -1 gives a single hunk over everything, and 0 leaves the copying of equal elements to
        // the gaps between hunks.
        for (int64_t context : {-1, 0, 1, 2, 3}) {
            EXPECT_EQ(diff_apply_hunks(a, diff_natural_hunks(context, a, b)), b) << context;
        }
    }
}

TEST(PatienceDiffHunks, MillionElementsWithScatteredChanges) {
    const int64_t n = 1000000;
    diff_ints a;
    diff_ints b;
    for (int64_t i = 0; i < n; ++i) {
        a.push_back(i);
        // The branch also takes i = 0, but -0 is 0, so that element stays equal.
        if (i % 997 == 0) {
            b.push_back(-i);  // replaced
        } else if (i % 1009 == 0) {
            continue;  // removed
        } else {
            b.push_back(i);
        }
        if (i % 1013 == 0) {
            // At most -1000000, while a replaced element is at least -999999, so added and
            // replaced values cannot collide.
            b.push_back(-i - n);  // added
        }
    }
    // Long runs of one repeated value, at the end of both, exercise the boundary scans.
    a.insert(a.end(), 1000, 7);
    // One shorter than the run in a, so one 7 has to be removed as well.
    b.insert(b.end(), 999, 7);
    auto hunks = diff_natural_hunks(3, a, b);
    EXPECT_EQ(diff_apply_hunks(a, hunks), b);
    // Beyond i = 0 there are 1003 replaced, 991 removed and 987 added elements. Changes close to
    // one another share a hunk, so the test sets a lower bound and not an exact number.
    EXPECT_GT(hunks.size(), 1000U);
}

TEST(PatienceDiffMerge, Examples) {
    using seg = Pdiff::segment<std::string>;
    using segs = std::vector<seg>;
    // These two wrap a list into the segment variant, which keeps the rows below short.
    auto shared = [](diff_strings x) { return seg(Pdiff::Shared<std::string>{std::move(x)}); };
    auto divergent = [](std::vector<diff_strings> x) {
        return seg(Pdiff::Divergent<std::string>{std::move(x)});
    };
    struct row {
        std::vector<diff_strings> sequences;
        segs merged;
    };
    // No sequences give no segments, and a single one is shared as a whole. A Divergent segment
    // has one entry per sequence in input order, empty where that sequence adds nothing, as in {},
    // {}, {"d"}. An element must be in all sequences to be shared: in the last row the first and
    // third agree on "b", but the second has "x", so "b" is listed twice.
    for (const row& r : std::vector<row>{
             {{}, {}},
             {{{"a", "b"}}, {shared({"a", "b"})}},
             {{{"1", "2", "3"}, {"1", "2", "3"}}, {shared({"1", "2", "3"})}},
             {{{"1", "2", "3"}, {"0", "2", "3"}}, {divergent({{"1"}, {"0"}}), shared({"2", "3"})}},
             {{{"1", "2", "3"}, {"1", "2", "4"}}, {shared({"1", "2"}), divergent({{"3"}, {"4"}})}},
             {{{"1"}, {"2"}}, {divergent({{"1"}, {"2"}})}},
             {{{"a", "b", "c"}, {"a", "x", "c"}, {"a", "b", "c", "d"}},
              {shared({"a"}), divergent({{"b"}, {"x"}, {"b"}}), shared({"c"}),
               divergent({{}, {}, {"d"}})}}}) {
        EXPECT_EQ(Pdiff::merge(r.sequences), r.merged);
    }
}

TEST(PatienceDiffMerge, SegmentsRebuildEverySequence) {
    auto st = plinth::Plinth_random::State::make({111});
    for (int round = 0; round < 500; ++round) {
        // The + 1 makes sure there is at least one sequence.
        std::vector<diff_ints> sequences(plinth::Plinth_random::State::int_(st, 4) + 1);
        for (diff_ints& s : sequences) {
            s = diff_random_ints(st, 15, round % 3 + 2);
        }
        std::vector<diff_ints> rebuilt(sequences.size());
        for (const auto& seg : Pdiff::merge(sequences)) {
            // A shared segment is appended to every sequence, a divergent one gives sequence i its
            // own entry i. Taken in order, the segments must add up to the inputs with nothing
            // lost or doubled.
            for (size_t i = 0; i < sequences.size(); ++i) {
                if (const auto* s = std::get_if<Pdiff::Shared<int64_t>>(&seg)) {
                    rebuilt[i].insert(rebuilt[i].end(), s->elements.begin(), s->elements.end());
                } else {
                    const auto& d = std::get<Pdiff::Divergent<int64_t>>(seg).sequences;
                    // Must stop the test on a mismatch, since d[i] below would otherwise read past
                    // the end.
                    ASSERT_EQ(d.size(), sequences.size());
                    rebuilt[i].insert(rebuilt[i].end(), d[i].begin(), d[i].end());
                }
            }
        }
        EXPECT_EQ(rebuilt, sequences);
    }
}

}  // namespace
}  // namespace plinth_extended
