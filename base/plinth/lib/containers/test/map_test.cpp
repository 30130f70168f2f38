/*
 * Checks the map that carries its comparator along with its tree. Updates return a new map and
 * leave the old one usable, so the tests assign results back or compare them with the source.
 * Small cases pin down which comparator a result holds and the order of keys and of multi-map
 * data. A long random run then applies the same operations to a std::map and compares the two as
 * it goes.
 */
#include "base/plinth/lib/containers/map.hpp"

#include <map>
#include <random>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/test/ordered_test_support.hpp"

namespace plinth::Plinth_map {
namespace {

using test_support::Int;
using test_support::Rev;
using M = t<int64_t, int64_t, Int>;
using map_alist = std::vector<std::pair<int64_t, int64_t>>;

// Takes the success alternative of the result, so the keys in the list must be distinct; otherwise
// std::get throws.
M of(const map_alist& l) {
    return std::get<0>(of_alist(Int::comparator(), l)).value;
}

TEST(Map, CarriesItsComparatorThroughEveryUpdate) {
    M e = empty<int64_t, int64_t>(Int::comparator());
    EXPECT_TRUE(is_empty(e));
    EXPECT_EQ(length(e), 0);
    M m = add(add(e, int64_t{2}, int64_t{20}), int64_t{1}, int64_t{10});
    // The comparison is by address, so a copy of the comparator would not pass.
    EXPECT_EQ(&comparator(m), &Int::comparator());
    EXPECT_EQ(&comparator(remove(m, int64_t{1})), &Int::comparator());
    EXPECT_EQ(&comparator(map(m, [](int64_t d) { return d + 1; })), &Int::comparator());
    EXPECT_EQ(to_alist(m), (map_alist{{1, 10}, {2, 20}}));
    EXPECT_EQ(length(add(m, int64_t{2}, int64_t{0})), 2);
    EXPECT_EQ(find(add(m, int64_t{2}, int64_t{0}), int64_t{2}), std::optional<int64_t>(0));
    EXPECT_THROW(find_exn(e, int64_t{1}), parenlib::Not_found);
}

TEST(Map, ReversedComparatorReversesOrder) {
    auto m = of_alist_multi(Rev::comparator(), map_alist{{1, 1}, {3, 3}, {2, 2}, {1, 4}});
    EXPECT_EQ(keys(m), (std::vector<int64_t>{3, 2, 1}));
    // Reversing the key order does not touch the data lists: 1 and 4 stay in the order of the
    // input list.
    EXPECT_EQ(*find(m, int64_t{1}), (std::vector<int64_t>{1, 4}));
}

TEST(Map, OfTreeAndSortedArray) {
    M m = of({{1, 1}, {2, 2}});
    M back = of_tree(Int::comparator(), to_tree(m));
    // Converting to a tree and back must keep the same root, not merely equal contents, so no
    // rebuild may take place.
    EXPECT_TRUE(to_tree(back).same(to_tree(m)));
    map_alist up{{0, 0}, {1, 1}, {2, 2}};
    map_alist down(up.rbegin(), up.rend());
    EXPECT_EQ(to_alist(of_sorted_array_unchecked(Int::comparator(), down)), up);
}

TEST(Map, MergeKeepsTheFirstComparatorAndAddMultiIsNewestFirst) {
    M m = of({{0, 1}, {1, 2}});
    auto sum = merge(m, m, [](const int64_t&, const merge_element<int64_t, int64_t>& e) {
        auto& b = std::get<2>(e);
        return std::optional<int64_t>(b.first + b.second);
    });
    EXPECT_EQ(to_alist(sum), (map_alist{{0, 2}, {1, 4}}));
    EXPECT_EQ(&comparator(sum), &Int::comparator());
    auto multi = empty<int64_t, std::vector<int64_t>>(Int::comparator());
    // add_multi puts the new datum in front, so adding 1 and then 2 gives {2, 1}. of_alist_multi
    // keeps list order instead.
    multi = add_multi(add_multi(multi, int64_t{5}, int64_t{1}), int64_t{5}, int64_t{2});
    EXPECT_EQ(*find(multi, int64_t{5}), (std::vector<int64_t>{2, 1}));
}

// Random operation sequences against the standard ordered map, including ranges, folds,
// merges and the neighbour queries.
TEST(Map, ModelAgainstStdMap) {
    std::mt19937_64 rng(2024);
    M m = empty<int64_t, int64_t>(Int::comparator());
    std::map<int64_t, int64_t> ref;
    // With just 300 possible keys over 20000 steps, operations hit both present and absent keys
    // often.
    auto key = [&] { return static_cast<int64_t>(rng() % 300); };
    for (int step = 0; step < 20000; ++step) {
        SCOPED_TRACE(step);
        int op = static_cast<int>(rng() % 8);
        int64_t k = key();
        switch (op) {
        case 0:
        case 1:
            m = add(m, k, int64_t{step});
            ref[k] = step;
            break;
        case 2:
            m = remove(m, k);
            ref.erase(k);
            break;
        case 3: {
            // One callback covers three outcomes: an absent key is inserted with 0, an even datum
            // is removed, an odd one grows by 1. So 7 becomes 8, and the next change of that key
            // removes it. The reference below repeats the same three branches.
            m = change(m, k, [](std::optional<int64_t> d) {
                return d && *d % 2 == 0 ? std::nullopt : std::optional<int64_t>(d ? *d + 1 : 0);
            });
            auto it = ref.find(k);
            if (it == ref.end()) {
                ref[k] = 0;
            } else if (it->second % 2 == 0) {
                ref.erase(it);
            } else {
                ++it->second;
            }
            break;
        }
        case 4: {
            auto it = ref.find(k);
            ASSERT_EQ(find(m, k), it == ref.end() ? std::nullopt : std::optional(it->second));
            // upper_bound gives the first key above k, which is what next_key must find whether or
            // not k itself is present.
            auto nx = ref.upper_bound(k);
            auto n = next_key(m, k);
            ASSERT_EQ(n.has_value(), nx != ref.end());
            if (n) {
                ASSERT_EQ(n->first, nx->first);
            }
            // lower_bound gives the first key not below k, so the element before it is the nearest
            // smaller key. If it is begin(), there is none, and std::prev must not be applied.
            auto pv = ref.lower_bound(k);
            auto p = prev_key(m, k);
            ASSERT_EQ(p.has_value(), pv != ref.begin());
            if (p) {
                ASSERT_EQ(p->first, std::prev(pv)->first);
            }
            auto r = rank(m, k);
            ASSERT_EQ(r.has_value(), it != ref.end());
            if (r) {
                // The distance from the beginning counts the smaller keys, which is the rank.
                ASSERT_EQ(*r, std::distance(ref.begin(), it));
            }
            break;
        }
        case 5: {
            // hi is at least k, so the iterator pair below is a valid range. The upper end is
            // inclusive, hence upper_bound for it.
            int64_t hi = k + static_cast<int64_t>(rng() % 50);
            map_alist want(ref.lower_bound(k), ref.upper_bound(hi));
            ASSERT_EQ(range_to_alist(m, k, hi), want);
            break;
        }
        case 6: {
            // Split by a merge with a filtered copy: keep keys of the first only.
            M low = filter(m, [k](const int64_t& key2, const int64_t&) { return key2 < k; });
            // Every key of low comes from m, so an element is either left only or in both. Keeping
            // the left-only ones leaves the keys from k upwards, and the two lengths must add up
            // to the whole.
            auto high = merge(m, low, [](const int64_t&, const merge_element<int64_t, int64_t>& e) {
                return e.index() == 0 ? std::optional(std::get<0>(e).value) : std::nullopt;
            });
            ASSERT_EQ(length(low) + length(high), static_cast<int64_t>(ref.size()));
            ASSERT_TRUE(invariants(high));
            break;
        }
        default: {
            auto folded =
                fold(m, map_alist{}, [](const int64_t& k2, const int64_t& d, map_alist acc) {
                    acc.emplace_back(k2, d);
                    return acc;
                });
            ASSERT_EQ(folded, map_alist(ref.begin(), ref.end()));
            break;
        }
        }
    }
    EXPECT_TRUE(invariants(m));
    EXPECT_EQ(to_alist(m), map_alist(ref.begin(), ref.end()));
}

}  // namespace
}  // namespace plinth::Plinth_map
