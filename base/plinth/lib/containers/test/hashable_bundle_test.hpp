#pragma once

// One typed test for a module whose hashing group is `Hashable::Make_binable` of its key
// description: its members are the bundle's, its tables and hash sets hold the bundle's record
// and read back what they wrote. A test binary includes this header from one source file and
// instantiates the suite over its cases, in this namespace:
//
//   INSTANTIATE_TYPED_TEST_SUITE_P(Plinth, HashableBundle, Cases, Hashable_case_names);
//
// A case is a struct with
//   using M;                           the module, or a struct naming its members
//   using description;                 the key description its group is made from
//   static constexpr const char* name;
//   static std::vector<description::t> keys();   three keys in ascending order

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/hash_heap.hpp"
#include "base/plinth/lib/containers/hash_queue.hpp"
#include "base/plinth/lib/containers/hash_set.hpp"
#include "base/plinth/lib/containers/hashable.hpp"
#include "base/plinth/lib/containers/hashtbl.hpp"
#include "base/plinth/lib/containers/hashtbl_bin.hpp"
#include "base/plinth/lib/core/test/bin_test_util.hpp"

namespace plinth::test_support {

struct Hashable_case_names {
    template <typename C>
    static std::string GetName(int) {
        return C::name;
    }
};

template <typename C>
class HashableBundle : public ::testing::Test {};
TYPED_TEST_SUITE_P(HashableBundle);

TYPED_TEST_P(HashableBundle, MembersAreTheBundles) {
    using M = typename TypeParam::M;
    using B = Hashable::Make_binable<typename TypeParam::description>;
    static_assert(std::is_same_v<typename M::Table, typename B::Table>);
    static_assert(std::is_same_v<typename M::Hash_set, typename B::Hash_set>);
    static_assert(std::is_same_v<typename M::Hash_queue, typename B::Hash_queue>);
    static_assert(std::is_same_v<typename M::Hash_heap, typename B::Hash_heap>);
    EXPECT_EQ(&M::hashable(), &B::hashable());
    for (const auto& k : TypeParam::keys()) {
        EXPECT_EQ(M::hash(k), TypeParam::description::hash(k));
    }
}

TYPED_TEST_P(HashableBundle, TablesAndHashSetsReadBackWhatTheyWrote) {
    using M = typename TypeParam::M;
    using Table_bin = typename M::Table::template Bin_io<int64_t>;
    using Set_bin = typename M::Hash_set::Bin_io;
    const auto k = TypeParam::keys();

    auto tbl = M::Table::template create<int64_t>();
    for (int64_t i = 0; i < 3; ++i) {
        Plinth_hashtbl::set(tbl, k[i], i * 10);
    }
    const auto back = bin_test::load<Table_bin>(bin_test::dump<Table_bin>(tbl));
    ASSERT_EQ(Plinth_hashtbl::length(back), 3);
    for (int64_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Plinth_hashtbl::find(back, k[i]), std::optional(i * 10));
    }
    // The table read back holds the bundle's record, so it merges with the module's tables.
    const auto merged =
        Plinth_hashtbl::merge(back, tbl, [](const auto&, const auto&) { return std::optional(0); });
    EXPECT_EQ(Plinth_hashtbl::length(merged), 3);

    auto set = M::Hash_set::create();
    Hash_set::add(set, k[1]);
    Hash_set::add(set, k[2]);
    const auto set_back = bin_test::load<Set_bin>(bin_test::dump<Set_bin>(set));
    EXPECT_EQ(Hash_set::length(set_back), 2);
    EXPECT_TRUE(Hash_set::mem(set_back, k[2]));
    EXPECT_FALSE(Hash_set::mem(set_back, k[0]));
}

REGISTER_TYPED_TEST_SUITE_P(HashableBundle, MembersAreTheBundles,
                            TablesAndHashSetsReadBackWhatTheyWrote);

}  // namespace plinth::test_support
