#pragma once

// One typed test for a key module that takes the hashable group of a key description with
// binary forms (`PLINTH_HASHABLE_BINABLE(D)`): its members are the group of D, so its tables
// are those of every module keyed by D, and its tables and hash sets read back what they wrote,
// in the binary form and as S-expressions. A test binary includes this header from one source
// file and instantiates the suite over its cases, in this namespace:
//
//   INSTANTIATE_TYPED_TEST_SUITE_P(Name, KeyedGroup, Cases, Keyed_case_names);
//
// A case is a struct with
//   using M;                           the module, or a struct naming its members
//   using description;                 the key description its group is made from
//   static constexpr const char* name;
//   static std::vector<description::t> keys();   three distinct keys
//   static constexpr const char* first_binding;  the text of the table {keys()[0] -> 0}

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/detail/keyed.hpp"
#include "base/plinth/lib/containers/hash_heap.hpp"
#include "base/plinth/lib/containers/hash_queue.hpp"
#include "base/plinth/lib/containers/hash_set.hpp"
#include "base/plinth/lib/containers/hashtbl.hpp"
#include "base/plinth/lib/containers/hashtbl_bin.hpp"
#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth::test_support {

struct Keyed_case_names {
    template <typename C>
    static std::string GetName(int) {
        return C::name;
    }
};

template <typename C>
class KeyedGroup : public ::testing::Test {};
TYPED_TEST_SUITE_P(KeyedGroup);

TYPED_TEST_P(KeyedGroup, MembersAreTheGroupOfTheDescription) {
    using M = typename TypeParam::M;
    using D = typename TypeParam::description;
    static_assert(std::is_same_v<typename M::Table, ::plinth::detail::keyed_binable<D>>);
    static_assert(std::is_same_v<typename M::Table::template t<int64_t>,
                                 Plinth_hashtbl::t<typename D::t, int64_t>>);
    static_assert(std::is_same_v<typename M::Hash_set, Hash_set::Make_binable<D>>);
    static_assert(std::is_same_v<typename M::Hash_queue, Hash_queue::Make<D>>);
    static_assert(std::is_same_v<typename M::Hash_heap, Hash_heap::Make<D>>);
    EXPECT_EQ(&M::hashable(), &::plinth::detail::keyed<D>::hashable());
    for (const auto& k : TypeParam::keys()) {
        EXPECT_EQ(M::hash(k), D::hash(k));
    }
}

TYPED_TEST_P(KeyedGroup, TablesAndHashSetsReadBackWhatTheyWrote) {
    using M = typename TypeParam::M;
    using T = typename M::Table;
    using Table_bin = typename T::template Bin_io<int64_t>;
    using Set_bin = typename M::Hash_set::Bin_io;
    const auto k = TypeParam::keys();
    const auto same = [](const int64_t& a, const int64_t& b) { return a == b; };
    const auto keep_first = [](const auto&, const auto&) { return std::optional<int64_t>(0); };

    auto tbl = T::template create<int64_t>();
    for (int64_t i = 0; i < 3; ++i) {
        Plinth_hashtbl::set(tbl, k[i], i * 10);
    }
    // Tables read back hold the module's record, so they merge with the module's own tables.
    const auto from_bin = bin_test::load<Table_bin>(bin_test::dump<Table_bin>(tbl));
    EXPECT_TRUE(Plinth_hashtbl::equal(from_bin, tbl, same));
    EXPECT_EQ(Plinth_hashtbl::length(Plinth_hashtbl::merge(from_bin, tbl, keep_first)), 3);

    const auto sexp_of_data = [](const int64_t& x) { return parenlib::Conv::sexp_of_int(x); };
    const auto data_of_sexp = [](const parenlib::Sexp::t& s) {
        return parenlib::Conv::int_of_sexp(s);
    };
    const auto from_sexp =
        T::t_of_sexp(data_of_sexp, T::template sexp_of_t<int64_t>(sexp_of_data, tbl));
    EXPECT_TRUE(Plinth_hashtbl::equal(from_sexp, tbl, same));
    EXPECT_EQ(Plinth_hashtbl::length(Plinth_hashtbl::merge(from_sexp, tbl, keep_first)), 3);
    const auto one = T::template of_alist_exn<int64_t>({{k[0], 0}});
    EXPECT_EQ(parenlib::Sexp::to_string_mach(T::template sexp_of_t<int64_t>(sexp_of_data, one)),
              TypeParam::first_binding);

    auto set = M::Hash_set::create();
    Hash_set::add(set, k[1]);
    Hash_set::add(set, k[2]);
    const auto set_back = bin_test::load<Set_bin>(bin_test::dump<Set_bin>(set));
    EXPECT_EQ(Hash_set::length(set_back), 2);
    EXPECT_TRUE(Hash_set::mem(set_back, k[2]));
    EXPECT_FALSE(Hash_set::mem(set_back, k[0]));
}

REGISTER_TYPED_TEST_SUITE_P(KeyedGroup, MembersAreTheGroupOfTheDescription,
                            TablesAndHashSetsReadBackWhatTheyWrote);

}  // namespace plinth::test_support
