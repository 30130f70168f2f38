// A typed instance reaches the same hash and order as a table over the description's record, so
// both must hold the same bindings in the same order, through growth and removals, whatever
// the width of the hashes.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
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

// Keys whose kept bits are shared in threes: a lookup meets blocks with its bits and another key.
struct Bits_in_threes_key : test::Int_key {
    static int64_t hash(int64_t k) { return k / 3; }
};

template <typename Key>
class HashtblTyped : public ::testing::Test {};
using Typed_keys = ::testing::Types<test::Int_key, test::Constant_hash_key, Wide_hash_key,
                                    High_bits_key, Bits_in_threes_key>;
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

// All keys in one bucket tree several levels deep: every present key is found wherever it sits
// (the top, a node, a leaf), and every absent one falls off the side it belongs to, through
// the record and typed alike.
TYPED_TEST(HashtblTyped, LookupsReachEveryPlaceOfOneBucketTree) {
    using Instance = Plinth_hashtbl::Make<TypeParam>;
    const Plinth_hashtbl::create_options one_bucket{.allow_growth = false, .size = 1};
    auto typed = Instance::template create<int64_t>(one_bucket);
    auto by_record = Plinth_hashtbl::create<int64_t, int64_t>(Instance::hashable(), one_bucket);
    for (int64_t i = 0; i < 32; ++i) {
        const int64_t k = (i * 13) % 32 * 2 + 2;  // the even keys 2 .. 64, scattered
        Plinth_hashtbl::set(typed, k, 10 * k);
        Plinth_hashtbl::set(by_record, k, 10 * k);
    }
    ASSERT_EQ(Plinth_hashtbl::num_buckets(typed), 1);
    for (int64_t k = 0; k <= 67; ++k) {
        const std::optional<int64_t> want =
            k >= 2 && k <= 64 && k % 2 == 0 ? std::optional<int64_t>(10 * k) : std::nullopt;
        EXPECT_EQ(Plinth_hashtbl::find(typed, k), want) << k;
        EXPECT_EQ(Plinth_hashtbl::find(by_record, k), want) << k;
    }
}

// String keys keep their root's hash bits in the bucket instead of a copy of its key.
template <typename Key>
class HashtblBucketRoots : public ::testing::Test {};
using Root_keys = ::testing::Types<test::Int_key, test::Constant_hash_key, test::String_key,
                                   test::Constant_hash_string_key>;
TYPED_TEST_SUITE(HashtblBucketRoots, Root_keys);

template <typename K>
K key_of(int64_t i) {
    if constexpr (std::is_same_v<K, std::string>) {
        return std::to_string(i);
    } else {
        return i;
    }
}

// What each bucket keeps of its root follows every change of the root (a new key, a rotation,
// the root's removal, growth, clearing, removals during a walk): every key stays found through
// the bucket, and only those.
TYPED_TEST(HashtblBucketRoots, FollowEveryChangeOfTheRoot) {
    using K = typename TypeParam::t;
    namespace H = Plinth_hashtbl;
    auto tbl = H::Make<TypeParam>::template create<int64_t>({.size = 1});
    std::map<K, int64_t> model;
    auto check = [&](int64_t step) {
        H::invariant(tbl);
        ASSERT_EQ(H::length(tbl), static_cast<int64_t>(model.size())) << step;
        for (int64_t i = 0; i < 100; ++i) {
            const auto it = model.find(key_of<K>(i));
            const std::optional<int64_t> want =
                it == model.end() ? std::nullopt : std::optional<int64_t>(it->second);
            ASSERT_EQ(H::find(tbl, key_of<K>(i)), want) << step << " " << i;
        }
    };
    for (int64_t step = 0; step < 300; ++step) {
        const K k = key_of<K>(step * 7919 % 97);
        if (step % 5 == 3) {
            H::remove(tbl, k);
            model.erase(k);
        } else if (step % 5 == 4 && !model.empty()) {
            const K first = model.begin()->first;
            H::remove(tbl, first);
            model.erase(first);
        } else {
            H::set(tbl, k, step);
            model[k] = step;
        }
        check(step);
        if (step == 150) {
            H::clear(tbl);
            model.clear();
            check(step);
        }
    }
    H::iter(tbl, [&](const K& k, const int64_t& d) {
        if (d % 2 == 0) {
            H::remove(tbl, k);
            model.erase(k);
        }
    });
    check(300);
}

}  // namespace
}  // namespace plinth
