// A typed instance reaches the same hash and order as a table over the description's record, so
// both must hold the same bindings in the same order, through growth and removals, whatever
// the width of the hashes.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/hashtbl.hpp"
#include "base/plinth/lib/containers/test/test_keys.hpp"

namespace plinth {
namespace {

// Hashes wider than the 32 bits a block keeps: growing to a bucket count that is not a power of
// two must not place keys by the kept bits.
struct Wide_hash_key : test::Int_key {
    static int64_t hash(int64_t k) { return (k << 33) | (k & 0xFF); }
};
// Hashes that differ above bit 32 only: every key's kept bits are the same.
struct High_bits_key : test::Int_key {
    static int64_t hash(int64_t k) { return (k & 0xFFFF) << 32; }
};

template <typename Key>
class HashtblTyped : public ::testing::Test {};
using Typed_keys =
    ::testing::Types<test::Int_key, test::Constant_hash_key, Wide_hash_key, High_bits_key>;
TYPED_TEST_SUITE(HashtblTyped, Typed_keys);

TYPED_TEST(HashtblTyped, MatchesTheRecordTableThroughGrowthAndRemovals) {
    using Instance = Plinth_hashtbl::Make<TypeParam>;
    auto typed = Instance::template create<int64_t>({.size = 3});
    auto by_record = Plinth_hashtbl::create<int64_t, int64_t>(Instance::hashable(), {.size = 3});
    for (int64_t i = 0; i < 300; ++i) {
        const int64_t k = (i * 7919) % 1000;
        Plinth_hashtbl::set(typed, k, i);
        Plinth_hashtbl::set(by_record, k, i);
        if (i % 3 == 0) {
            Plinth_hashtbl::remove(typed, k / 2);
            Plinth_hashtbl::remove(by_record, k / 2);
        }
    }
    Plinth_hashtbl::invariant(typed);
    EXPECT_EQ(Plinth_hashtbl::num_buckets(typed), Plinth_hashtbl::num_buckets(by_record));
    EXPECT_EQ(Plinth_hashtbl::to_alist(typed), Plinth_hashtbl::to_alist(by_record));
    for (const auto& [k, d] : Plinth_hashtbl::to_alist(by_record)) {
        EXPECT_EQ(Plinth_hashtbl::find(typed, k), d) << k;
    }
    for (int64_t k = 1000; k < 1100; ++k) {
        EXPECT_FALSE(Plinth_hashtbl::mem(typed, k)) << k;
    }
    EXPECT_TRUE(Plinth_hashtbl::equal(typed, by_record, std::equal_to<>()));
}

}  // namespace
}  // namespace plinth
