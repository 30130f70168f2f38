// The comparison and hashable groups made with the key's binary converters: their maps, sets,
// tables and hash sets write keys in the key's own binary form and read back what they wrote.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/core/uuid.hpp"
#include "base/plinth/lib/containers/hash_set.hpp"
#include "base/plinth/lib/containers/hashtbl.hpp"
#include "base/plinth/lib/containers/map.hpp"
#include "base/plinth/lib/containers/set.hpp"
#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "domain/contract/options_position_effect_bin.hpp"
#include "domain/contract/options_type_bin.hpp"
#include "domain/market/iso_currency_bin.hpp"
#include "domain/symbol/currency.hpp"

namespace {

using namespace plinth;
using bin_test::Bytes;

// A module with its key's binary form and two keys in ascending order.
#define BINABLE_MODULE(NAME, M, LOW, HIGH)                                                         \
    struct NAME {                                                                                  \
        static constexpr const char* name = #NAME;                                                 \
        using t = M::t;                                                                            \
        using Comparable = M::Comparable;                                                          \
        using Table = M::Table;                                                                    \
        using Hash_set = M::Hash_set;                                                              \
        using Bin_io = M::Bin_io;                                                                  \
        static std::vector<t> keys() { return {LOW, HIGH}; }                                       \
    }

// The keys of each module below must be given lowest first, because the expected bytes are laid
// out in the order of `keys()` while maps and sets sort for themselves.
BINABLE_MODULE(ISO_currency_keys, tolvar::ISO_currency, tolvar::ISO_currency::t::AED,
               tolvar::ISO_currency::t::ZAR);
BINABLE_MODULE(Options_type_keys, tolvar::Options::Type, tolvar::Options::Type::t::Put,
               tolvar::Options::Type::t::Call);
BINABLE_MODULE(Position_effect_keys, tolvar::Options::Position_effect,
               tolvar::Options::Position_effect::t::Opening,
               tolvar::Options::Position_effect::t::Closing);
// The two keys use different constructors, an ISO currency and a minor one, so their order and
// their bytes are tested across constructors.
BINABLE_MODULE(Currency_keys, tolvar::Symbol::Currency,
               tolvar::Symbol::Currency::t{tolvar::ISO_currency::t::ZAR},
               tolvar::Symbol::Currency::t{tolvar::Symbol::Currency::Minor::t::GBp});
// The keys differ in a single digit, a against b at the end of the first group, and that alone
// puts them in ascending order.
BINABLE_MODULE(Uuid_keys, plinth_extended::Uuid, "0000000a-0000-3000-0000-000000000000",
               "0000000b-0000-3000-0000-000000000000");

// Expected bytes come from the key's own converters, so the tests check that a container agrees
// with the key's form, not what that form is.
template <typename M>
Bytes key_bytes(const typename M::t& k) {
    return bin_test::dump<typename M::Bin_io>(k);
}
// The count, then each key followed by its data's byte, in ascending key order.
template <typename M>
Bytes bindings_bytes(const std::vector<typename M::t>& keys, const std::vector<uint8_t>& data) {
    // The count is written as one byte, which is enough for the one or two keys the tests pass.
    Bytes out{static_cast<uint8_t>(keys.size())};
    for (size_t i = 0; i < keys.size(); ++i) {
        const Bytes k = key_bytes<M>(keys[i]);
        out.insert(out.end(), k.begin(), k.end());
        // Empty data means a set, whose keys stand alone; otherwise data needs an entry for every
        // key. Put and Call with {1, 2} give 2, 0, 1, 1, 2: the count, then Put with 1, then Call
        // with 2.
        if (!data.empty()) {
            out.push_back(data[i]);
        }
    }
    return out;
}

template <typename M>
class BinableGroup : public ::testing::Test {};
// GoogleTest calls this to label each instance of the suite with the module's name instead of its
// position in the type list.
struct Names {
    template <typename M>
    static std::string GetName(int) {
        return M::name;
    }
};
using Modules = ::testing::Types<ISO_currency_keys, Options_type_keys, Position_effect_keys,
                                 Currency_keys, Uuid_keys>;
TYPED_TEST_SUITE(BinableGroup, Modules, Names);

// Maps and sets iterate in key order, so their bytes are predictable and are compared exactly
// before being read back.
TYPED_TEST(BinableGroup, MapsAndSetsWriteTheKeysFormAndReadItBack) {
    using C = typename TypeParam::Comparable;
    using Map_bin = typename C::Map::template Bin_io<int64_t>;
    using Set_bin = typename C::Set::Bin_io;
    const auto k = TypeParam::keys();

    auto m = C::Map::template empty<int64_t>();
    // The higher key goes in first, so the bytes match only if the map writes in key order rather
    // than in order of insertion.
    m = Plinth_map::add(m, k[1], int64_t{2});
    m = Plinth_map::add(m, k[0], int64_t{1});
    const Bytes map_bytes = bin_test::dump<Map_bin>(m);
    EXPECT_EQ(map_bytes, bindings_bytes<TypeParam>(k, {1, 2}));
    const auto m_back = bin_test::load<Map_bin>(map_bytes);
    EXPECT_EQ(Plinth_map::to_alist(m_back), Plinth_map::to_alist(m));

    // The repeated higher key has to collapse: if it were kept, the count would be 3 and the bytes
    // would differ from those of the two keys.
    const auto s = Plinth_set::of_list(C::comparator(), std::vector{k[1], k[0], k[1]});
    const Bytes set_bytes = bin_test::dump<Set_bin>(s);
    EXPECT_EQ(set_bytes, bindings_bytes<TypeParam>(k, {}));
    EXPECT_EQ(Plinth_set::to_list(bin_test::load<Set_bin>(set_bytes)), k);
}

// The order in which a table holds its entries depends on hashing, so with two entries only the
// contents read back are checked, not the bytes.
TYPED_TEST(BinableGroup, TablesAndHashSetsReadBackWhatTheyWrote) {
    using H = TypeParam;
    using Table_bin = typename H::Table::template Bin_io<int64_t>;
    using Set_bin = typename H::Hash_set::Bin_io;
    const auto k = TypeParam::keys();

    auto tbl = H::Table::template create<int64_t>();
    Plinth_hashtbl::set(tbl, k[0], int64_t{1});
    Plinth_hashtbl::set(tbl, k[1], int64_t{2});
    const auto tbl_back = bin_test::load<Table_bin>(bin_test::dump<Table_bin>(tbl));
    // Together with the lookup of the second key, the length shows that neither entry was lost and
    // none was added on the way.
    EXPECT_EQ(Plinth_hashtbl::length(tbl_back), 2);
    EXPECT_EQ(Plinth_hashtbl::find(tbl_back, k[1]), std::optional<int64_t>(2));

    auto set = H::Hash_set::create();
    // With a single key there is just one possible order, so a hash set's bytes can be compared
    // exactly after all; for Call they are 1, 1, the count and the key.
    Hash_set::add(set, k[1]);
    const Bytes set_bytes = bin_test::dump<Set_bin>(set);
    EXPECT_EQ(set_bytes, bindings_bytes<TypeParam>({k[1]}, {}));
    const auto set_back = bin_test::load<Set_bin>(set_bytes);
    EXPECT_TRUE(Hash_set::mem(set_back, k[1]));
    // The key that was never added must stay absent, which a reader that produced the wrong key
    // would not ensure.
    EXPECT_FALSE(Hash_set::mem(set_back, k[0]));
}

}  // namespace
