// The 64-bit key modules' maps, sets, tables and hash sets keep every key of the full 64-bit
// range through their binary forms, beyond the native integer's 63 bits.

#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/containers_bin.hpp"
#include "base/plinth/lib/containers/hash_set.hpp"
#include "base/plinth/lib/containers/hashtbl.hpp"
#include "base/plinth/lib/containers/hashtbl_bin.hpp"
#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/numbers/int64.hpp"
#include "base/plinth/lib/numbers/nativeint.hpp"
#include "base/plinth/lib/time/weekday.hpp"

namespace plinth {
namespace {

using bin_test::Bytes;

const std::vector<int64_t> wide_keys = {
    0, -1, (int64_t{1} << 62) - 1, int64_t{1} << 62, INT64_MAX, INT64_MIN};

// A key module's containers as the tests see them.
#define WIDE_KEY_MODULE(NAME, M)                                                                   \
    struct NAME {                                                                                  \
        using Map = M::Map::t<int64_t>;                                                            \
        using Set = M::Set::t;                                                                     \
        using Table_bin = M::Table::Bin_io<int64_t>;                                               \
        using Hash_set = M::Hash_set;                                                              \
        static const auto& comparator() { return M::comparator(); }                                \
        static const auto& hashable() { return M::hashable(); }                                    \
    }
WIDE_KEY_MODULE(Int64_module, Int64);
WIDE_KEY_MODULE(Nativeint_module, Nativeint);

// The keys' form comes from the description, not from another witness: the map and set types
// stay those of every other user of the description (weekdays name the machine-word integer's).
static_assert(
    std::is_same_v<Int64::Map::t<int64_t>,
                   Plinth_map::t<int64_t, int64_t, Comparator::Make<Int64::description>>>);
static_assert(std::is_same_v<Weekday::Set::t, Nativeint::Set::t>);

template <typename M>
class WideIntKeys : public ::testing::Test {};
using Wide_int_modules = ::testing::Types<Int64_module, Nativeint_module>;
TYPED_TEST_SUITE(WideIntKeys, Wide_int_modules);

TYPED_TEST(WideIntKeys, EveryKeyReadsBackInEachContainer) {
    using M = TypeParam;
    using Map_bin = wirepack::Binable::S<typename M::Map>;
    using Set_bin = wirepack::Binable::S<typename M::Set>;
    using Hash_set_bin = typename M::Hash_set::Bin_io;
    for (const int64_t k : wide_keys) {
        SCOPED_TRACE(k);
        const auto map = Plinth_map::singleton(M::comparator(), k, int64_t{7});
        const auto map_back = bin_test::load<Map_bin>(bin_test::dump<Map_bin>(map));
        EXPECT_EQ(Plinth_map::find(map_back, k), std::optional<int64_t>(7));

        const auto set = Plinth_set::singleton(M::comparator(), k);
        EXPECT_TRUE(Plinth_set::mem(bin_test::load<Set_bin>(bin_test::dump<Set_bin>(set)), k));

        auto table = Plinth_hashtbl::create<int64_t, int64_t>(M::hashable());
        Plinth_hashtbl::set(table, k, int64_t{7});
        const auto table_back =
            bin_test::load<typename M::Table_bin>(bin_test::dump<typename M::Table_bin>(table));
        EXPECT_EQ(Plinth_hashtbl::find(table_back, k), std::optional<int64_t>(7));

        auto hash_set = M::Hash_set::create();
        Hash_set::add(hash_set, k);
        EXPECT_TRUE(
            Hash_set::mem(bin_test::load<Hash_set_bin>(bin_test::dump<Hash_set_bin>(hash_set)), k));
    }
}

// The count, then each key in the 64-bit integer's form (code 0xFC and eight bytes, least
// significant first, beyond 32 bits) and its datum.
TEST(WideIntKeys, MapKeysAreWrittenIn64BitForm) {
    auto map = Plinth_map::empty<int64_t, int64_t>(Int64::comparator());
    map = Plinth_map::add(map, INT64_MIN, int64_t{1});
    map = Plinth_map::add(map, int64_t{1} << 62, int64_t{2});
    map = Plinth_map::add(map, int64_t{-1}, int64_t{3});
    EXPECT_EQ(bin_test::dump<wirepack::Binable::S<Int64::Map::t<int64_t>>>(map),
              (Bytes{0x03,                                                  // count
                     0xFC, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80,  // INT64_MIN
                     0x01,                                                  //
                     0xFF, 0xFF,                                            // -1
                     0x03,                                                  //
                     0xFC, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40,  // 2^62
                     0x02}));
}

}  // namespace
}  // namespace plinth
