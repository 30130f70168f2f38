// Walks over two maps and the ordered queries, run against every map form.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/test/map_forms.hpp"

namespace plinth::Plinth_map {
namespace {

using namespace forms_test;

TYPED_TEST_SUITE(MapForms, Forms);

TYPED_TEST(MapForms, TwoMapWalks) {
    using F = TypeParam;
    auto m = F::of_alist_exn(keys_to(4));
    auto e = F::empty();
    // std::get<2> throws unless the key is in both maps, so this callback fits only a merge of a
    // map with itself. Key 0 carries 100, hence 100 + 100 = 200 at the front.
    auto sum = [](const int64_t&, const E& x) {
        auto& b = std::get<2>(x);
        return opt(b.first + b.second);
    };
    alist doubled = F::merge(m, m, sum);
    EXPECT_EQ(doubled.front(), (std::pair<int64_t, int64_t>{0, 200}));
    // With one side empty no key can be in both maps, so index 0 (left) and index 1 (right) are
    // the only alternatives to handle.
    auto pass = [](const int64_t&, const E& x) {
        return opt(x.index() == 0 ? std::get<0>(x).value : std::get<1>(x).value);
    };
    EXPECT_EQ(F::merge(m, e, pass), F::to_alist(m));
    EXPECT_EQ(F::merge(e, m, pass), F::to_alist(m));
    EXPECT_TRUE(F::merge(m, m, [](const int64_t&, const E&) { return opt(); }).empty());
    EXPECT_TRUE(F::equal(m, F::of_sorted_array_unchecked(keys_to(4))));
    EXPECT_EQ(F::compare_direct(m, m), 0);
    // Adding under the present key 2 leaves the key set alone and changes one datum, so this
    // checks that equality looks at data too.
    EXPECT_FALSE(F::equal(m, F::add(m, 2, 0)));

    std::vector<std::string> calls;
    auto record = [&](const int64_t& k, const E& x) {
        std::string s = std::to_string(k);
        if (x.index() == 0) {
            s += " Left " + std::to_string(std::get<0>(x).value);
        } else if (x.index() == 1) {
            s += " Right " + std::to_string(std::get<1>(x).value);
        } else {
            s += " Both " + std::to_string(std::get<2>(x).first) + " " +
                 std::to_string(std::get<2>(x).second);
        }
        calls.push_back(s);
    };
    // Keys 0 and 6 are on the left only, 1 and 5 on the right only, 3 and 4 in both. Key 6 comes
    // after the right map has run out, so the walk must still finish the left one.
    F::iter2(F::of_alist_exn({{0, 10}, {3, 13}, {4, 14}, {6, 16}}),
             F::of_alist_exn({{1, 11}, {3, 13}, {4, 14}, {5, 15}}), record);
    EXPECT_EQ(calls, (std::vector<std::string>{"0 Left 10", "1 Right 11", "3 Both 13 13",
                                               "4 Both 14 14", "5 Right 15", "6 Left 16"}));
    // The callback appends to this vector by reference, so it has to be emptied before the next
    // walk is checked.
    calls.clear();
    F::iter2(e, e, record);
    EXPECT_TRUE(calls.empty());
    F::iter2(F::of_alist_exn({{0, 10}}), F::of_alist_exn({{0, 11}}), record);
    EXPECT_EQ(calls, std::vector<std::string>{"0 Both 10 11"});
}

TYPED_TEST(MapForms, OrderedQueries) {
    using F = TypeParam;
    auto e = F::empty();
    EXPECT_EQ(F::min_elt(e), std::nullopt);
    EXPECT_EQ(F::max_elt(e), std::nullopt);
    EXPECT_THROW(F::min_elt_exn(e), Map_min_elt_exn_of_empty_map);
    EXPECT_THROW(F::max_elt_exn(e), Map_max_elt_exn_of_empty_map);
    auto m = F::of_alist_exn(keys_to(10));
    alist all = F::to_alist(m);
    EXPECT_EQ(F::min_elt_exn(m), all.front());
    EXPECT_EQ(F::max_elt_exn(m), all.back());
    EXPECT_EQ(F::range_to_alist(m, 0, 10), all);
    // Both bounds are inclusive: 1 to 9 loses just the end keys 0 and 10.
    EXPECT_EQ(F::range_to_alist(m, 1, 9), alist(all.begin() + 1, all.end() - 1));
    EXPECT_EQ(F::prev_key(m, 0), std::nullopt);
    EXPECT_EQ(F::next_key(m, 10), std::nullopt);
    EXPECT_EQ(F::prev_key(m, 1), kv(all.front()));
    EXPECT_EQ(F::next_key(m, 9), kv(all.back()));
    EXPECT_EQ(F::prev_key(e, 1), std::nullopt);
    // The rank of a key is the number of smaller keys, which equals the key itself here because
    // the keys run from 0 without gaps. An absent key has no rank, even when it lies beyond the
    // largest one.
    EXPECT_EQ(F::rank(m, 0), opt(0));
    EXPECT_EQ(F::rank(m, 1), opt(1));
    EXPECT_EQ(F::rank(m, 10), opt(10));
    EXPECT_EQ(F::rank(m, 11), std::nullopt);
}

}  // namespace
}  // namespace plinth::Plinth_map
