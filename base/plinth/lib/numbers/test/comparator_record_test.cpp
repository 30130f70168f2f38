// Maps and sets keep a reference to their comparator record, so a record must outlive every
// container: only the shared, never-freed record can exist.

#include <type_traits>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/comparator.hpp"
#include "base/plinth/lib/containers/map.hpp"
#include "base/plinth/lib/containers/set.hpp"
#include "base/plinth/lib/numbers/int.hpp"

namespace plinth {
namespace {

using Int_cmp = std::remove_cvref_t<decltype(Int::comparator())>;

// `auto cmp = Int::comparator();` or a record of one's own would go away before the
// containers made from it.
static_assert(!std::is_copy_constructible_v<Int_cmp>);
static_assert(!std::is_move_constructible_v<Int_cmp>);
static_assert(!std::is_copy_assignable_v<Int_cmp>);
static_assert(!std::is_default_constructible_v<Int_cmp>);
static_assert(!std::is_constructible_v<Int_cmp, Int_cmp::compare_fn, Int_cmp::sexp_of_fn>);
static_assert(!std::is_aggregate_v<Int_cmp>);

Plinth_map::t<int64_t, int64_t, Int::comparator_witness> map_from_a_function() {
    const auto& cmp = Int::comparator();
    return Plinth_map::add(Plinth_map::empty<int64_t, int64_t>(cmp), int64_t{1}, int64_t{2});
}

Plinth_set::t<int64_t, Int::comparator_witness> set_from_a_function() {
    const auto& cmp = Int::comparator();
    return Plinth_set::of_list(cmp, std::vector<int64_t>{3, 1});
}

TEST(ComparatorRecord, ContainersReturnedFromAFunctionKeepAWorkingComparator) {
    auto m = map_from_a_function();
    EXPECT_EQ(Plinth_map::find(Plinth_map::add(m, int64_t{0}, int64_t{5}), int64_t{1}), int64_t{2});
    auto s = set_from_a_function();
    EXPECT_TRUE(Plinth_set::mem(Plinth_set::add(s, int64_t{2}), int64_t{3}));
    EXPECT_EQ(&Plinth_map::comparator(m), &Plinth_set::comparator(s));
}

TEST(ComparatorRecord, OneRecordPerFunctionsAndWitness) {
    const auto& a = Int_cmp::shared<&Int::description::compare, &Int::description::sexp_of_t>();
    EXPECT_EQ(&a, &Int::comparator());
    EXPECT_EQ(a.compare(1, 2), -1);
}

}  // namespace
}  // namespace plinth
