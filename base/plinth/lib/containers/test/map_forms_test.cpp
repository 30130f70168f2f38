// The map's edge cases in adding, removing, changing and building, run against every map form
// (map_forms.hpp).

#include "base/plinth/lib/containers/test/map_forms.hpp"

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace plinth::Plinth_map {
namespace {

using namespace forms_test;

TYPED_TEST_SUITE(MapForms, Forms);

TYPED_TEST(MapForms, EmptyAddRemoveFind) {
    using F = TypeParam;
    auto e = F::empty();
    EXPECT_TRUE(F::is_empty(e));
    EXPECT_EQ(F::length(e), 0);
    EXPECT_TRUE(F::to_alist(e).empty());
    EXPECT_THROW(F::find_exn(e, 1), parenlib::Not_found);
    auto one = F::add(e, 1, 10);
    EXPECT_FALSE(F::is_empty(one));
    EXPECT_EQ(F::find(one, 1), opt(10));
    auto replaced = F::add(one, 1, 11);
    EXPECT_EQ(F::length(replaced), 1);
    EXPECT_EQ(F::find(replaced, 1), opt(11));
    auto ten = F::of_alist_exn(keys_to(9));
    EXPECT_FALSE(F::is_empty(ten));
    alist all = F::to_alist(ten);
    // The two expectations drop the smallest and the largest key, so the result must be the
    // original list short of its first or its last pair. That works because keys_to(9) covers 0 to
    // 9 inclusive.
    EXPECT_EQ(F::to_alist(F::remove(ten, 0)), alist(all.begin() + 1, all.end()));
    EXPECT_EQ(F::to_alist(F::remove(ten, 9)), alist(all.begin(), all.end() - 1));
}

TYPED_TEST(MapForms, ChangeAndMulti) {
    using F = TypeParam;
    auto m = F::of_alist_exn(keys_to(5));
    bool saw_none = false;
    // Key 42 is absent, so the callback gets an empty optional, and the value it returns inserts
    // the key.
    auto set0 = F::change(m, 42, [&](opt d) {
        saw_none = !d.has_value();
        return opt(0);
    });
    EXPECT_TRUE(saw_none);
    // The dereference relies on the step before having stored 0 under 42, and 0 + 1 gives the
    // expected 1.
    auto bumped = F::change(set0, 42, [](opt d) { return opt(*d + 1); });
    EXPECT_EQ(F::find(bumped, 42), opt(1));
    auto gone = F::change(bumped, 42, [](opt) { return opt(); });
    EXPECT_EQ(F::find(gone, 42), std::nullopt);
    // Data of a repeated key stay in list order: 0 then 1, not newest first.
    EXPECT_EQ(F::multi(alist{{7, 0}, {7, 1}}),
              (std::vector<std::pair<int64_t, std::vector<int64_t>>>{{7, {0, 1}}}));
}

TYPED_TEST(MapForms, BuildersAndInvariants) {
    using F = TypeParam;
    EXPECT_TRUE(F::of_alist_ok({}));
    EXPECT_TRUE(F::of_alist_ok({{1, 1}, {2, 2}}));
    EXPECT_FALSE(F::of_alist_ok({{1, 1}, {1, 2}}));
    EXPECT_THROW(F::of_alist_exn({{1, 1}, {1, 2}}), Info::Exn);
    std::mt19937_64 rng(8);
    for (int64_t n = 0; n <= 100; ++n) {
        alist up;
        for (int64_t k = 0; k < n; ++k) {
            up.emplace_back(k, k);
        }
        // The seed is fixed, so a failing size fails again on the next run with the same shuffle.
        alist shuffled = up;
        std::shuffle(shuffled.begin(), shuffled.end(), rng);
        alist down(up.rbegin(), up.rend());
        EXPECT_TRUE(F::invariants(F::of_alist_exn(shuffled))) << n;
        EXPECT_TRUE(F::invariants(F::of_sorted_array_unchecked(up))) << n;
        // The sorted builder takes a descending array as well and must turn it round, so its list
        // equals the ascending one. Sizes 0 and 1 have no direction and must still build.
        EXPECT_TRUE(F::invariants(F::of_sorted_array_unchecked(down))) << n;
        EXPECT_EQ(F::to_alist(F::of_sorted_array_unchecked(down)), up);
    }
}

}  // namespace
}  // namespace plinth::Plinth_map
