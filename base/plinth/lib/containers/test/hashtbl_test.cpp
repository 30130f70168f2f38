/*
 * Exercises the hash table through its free functions: hashing, binding, lookup, removal, growth,
 * copying, listing and the `invariant` check. Several tests choose key types with a constant,
 * negative or shifting hash to steer keys into a known bucket or to provoke a failure. After a
 * change or a refused call they look the keys up again, to see that the other bindings survived.
 * Bucket counts and error texts are compared exactly, so these tests also pin the growth policy
 * and the wording of errors.
 */
#include "base/plinth/lib/containers/hashtbl.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/test/hashtbl_test_support.hpp"
#include "base/plinth/lib/containers/test/test_keys.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth {
namespace {

namespace H = Plinth_hashtbl;
using test::Int_key;
using test::int_table;
using test::make_int_table;
using test::raised;

// The bindings in iteration order.
std::vector<std::pair<int64_t, std::string>> in_order(const int_table& t) {
    std::vector<std::pair<int64_t, std::string>> out;
    H::iter(t, [&out](const int64_t& k, const std::string& d) { out.emplace_back(k, d); });
    return out;
}

TEST(PlinthHashtbl, StructuralHashIsBoundedAndLimitsMatter) {
    const std::vector<parenlib::Sexp::t> values = {
        parenlib::Sexp::atom("x"), parenlib::Sexp::list({}),
        parenlib::Sexp::list({parenlib::Sexp::atom("a"), parenlib::Sexp::list({})})};
    for (const auto& v : values) {
        // A structural hash lies in 0 to 2^30 - 1, and plain `hash` equals `hash_param` with the
        // limits 10 and 100.
        const int64_t h = H::hash(v);
        EXPECT_GE(h, 0);
        EXPECT_LT(h, int64_t{1} << 30);
        EXPECT_EQ(h, H::hash_param(10, 100, v));
    }
    // Negative and very large integers must also give a non-negative hash, since tables refuse
    // negative ones.
    for (int64_t i : {int64_t{0}, int64_t{-1}, int64_t{1} << 62}) {
        EXPECT_EQ(H::hash(i), H::hash_param(10, 100, i));
        EXPECT_GE(H::hash(i), 0);
    }
    // Only the first 10 scalars count.
    std::vector<int64_t> a(20, 1);
    std::vector<int64_t> b = a;
    // Index 15 lies beyond the first ten elements, so the hashes agree although the vectors
    // differ; index 3 lies within them.
    b[15] = 2;
    EXPECT_EQ(H::hash(a), H::hash(b));
    b[3] = 2;
    EXPECT_NE(H::hash(a), H::hash(b));
    // The two zeros compare equal, so they must hash alike or a lookup with one would miss a key
    // bound under the other.
    EXPECT_EQ(H::hash(0.0), H::hash(-0.0));
    EXPECT_EQ(H::hash(std::string("abc")), H::hash(std::string_view("abc")));
}

TEST(PlinthHashtbl, NegativeHashRaisesAndChangesNothing) {
    auto t = H::create<int64_t, std::string>(H::Hashable::of_key<test::Negative_hash_key>());
    // Bound first, so that the checks at the end can tell a refused call from one that altered the
    // table.
    H::set(t, int64_t{5}, std::string("five"));
    const std::string exn = "plinth_hashtbl.Hash_value_must_be_non_negative";
    EXPECT_EQ(raised([&] { (void)H::find(t, -1); }), exn);
    EXPECT_EQ(raised([&] { (void)H::mem(t, -1); }), exn);
    EXPECT_EQ(raised([&] { H::set(t, int64_t{-1}, std::string()); }), exn);
    EXPECT_EQ(raised([&] { (void)H::add(t, int64_t{-1}, std::string()); }), exn);
    EXPECT_EQ(raised([&] { H::remove(t, -1); }), exn);
    EXPECT_EQ(raised([&] {
                  (void)H::of_alist<int64_t, std::string>(t.hashable_, {{-1, "x"}});
              }),
              exn);
    EXPECT_EQ(H::length(t), 1);
    EXPECT_EQ(H::find(t, 5), "five");
}

TEST(PlinthHashtbl, ConstantHashKeepsEveryKeyInOneBucket) {
    auto t = H::create<int64_t, int64_t>(H::Hashable::of_key<test::Constant_hash_key>(),
                                         {.allow_growth = false, .size = 4});
    for (int64_t i = 0; i < 200; ++i) {
        // 37 and 200 share no factor, so the keys run through 0 to 199 once each in scattered
        // order: 0, 37, 74, 111, 148, 185, 22 and so on.
        H::set(t, (i * 37) % 200, i);
    }
    // Removing the even keys takes nodes out all over the tree, and leaves the 100 odd ones.
    for (int64_t i = 0; i < 200; i += 2) {
        H::remove(t, i);
    }
    EXPECT_NO_THROW(H::invariant(t));
    EXPECT_EQ(H::length(t), 100);
    for (int64_t i = 0; i < 200; ++i) {
        EXPECT_EQ(H::mem(t, i), i % 2 == 1);
    }
    // One bucket tree: iteration is increasing key order.
    std::vector<int64_t> ks;
    H::iter(t, [&ks](const int64_t& k, const int64_t&) { ks.push_back(k); });
    EXPECT_TRUE(std::is_sorted(ks.begin(), ks.end()));
}

// Integer keys whose hash a test moves after binding them.
struct Moving_hash_key : Int_key {
    // Shared by every table with this key type, so whoever moves it must put it back to 0.
    static inline int64_t offset = 0;
    static int64_t hash(int64_t k) { return k + offset; }
};

// Once the hash has moved, a key sits where lookups no longer search (or its block keeps other
// bits, or the table takes its hash for a narrow one): `invariant` says so.
TEST(PlinthHashtbl, InvariantChecksThatEveryKeySitsInItsBucket) {
    struct offset_case {
        const char* name;
        int64_t offset;
        bool holds;
    };
    // Take key 0 among 8 buckets. Offset 1 sends it to bucket 1. Offset 8 keeps bucket 0, as 8 mod
    // 8 = 0, but the hash bits become 8. Offset 2^32 keeps both the bucket and the low 32 bits, so
    // only the width of the hash gives it away.
    const offset_case cases[] = {
        {"unmoved", 0, true},
        {"another bucket", 1, false},
        {"the same bucket, other bits", 8, false},
        {"the same bits, wider", int64_t{1} << 32, false},
    };
    for (const offset_case& c : cases) {
        // The previous row left the offset moved; keys must be bound under their plain hash.
        Moving_hash_key::offset = 0;
        // With growth off, the 40 keys stay in 8 buckets, five in each.
        auto t = H::create<int64_t, int64_t>(H::Hashable::of_key<Moving_hash_key>(),
                                             {.allow_growth = false, .size = 8});
        for (int64_t k = 0; k < 40; ++k) {
            H::set(t, k, k);
        }
        Moving_hash_key::offset = c.offset;
        if (c.holds) {
            EXPECT_NO_THROW(H::invariant(t)) << c.name;
        } else {
            EXPECT_THROW(H::invariant(t), parenlib::Assert_failure) << c.name;
        }
    }
    Moving_hash_key::offset = 0;
}

TEST(PlinthHashtbl, CreateClampsTheBucketCount) {
    struct row {
        std::optional<int64_t> size;
        int64_t buckets;
    };
    // No size gives 128, zero and negative sizes are raised to 1, and 1000 is kept as it is rather
    // than rounded to a power of two.
    for (const row& r : {row{std::nullopt, 128}, row{0, 1}, row{-5, 1}, row{1000, 1000}}) {
        SCOPED_TRACE(r.size.value_or(-999));
        EXPECT_EQ(H::num_buckets(make_int_table({.size = r.size})), r.buckets);
    }
}

TEST(PlinthHashtbl, GrowsRightAfterTheBindingCountPassesTheBucketCount) {
    int_table t = make_int_table();
    for (int64_t i = 0; i < 128; ++i) {
        H::set(t, i, std::to_string(i));
    }
    EXPECT_EQ(H::num_buckets(t), 128);
    // 128 bindings fit 128 buckets without growth; the 129th doubles the count.
    H::set(t, int64_t{128}, std::string("128"));
    EXPECT_EQ(H::num_buckets(t), 256);
    for (int64_t i = 0; i <= 128; ++i) {
        EXPECT_EQ(H::find(t, i), std::to_string(i));
    }
    // Clearing drops the bindings but keeps the grown bucket count.
    H::clear(t);
    EXPECT_EQ(H::num_buckets(t), 256);
    EXPECT_EQ(H::length(t), 0);
    EXPECT_TRUE(H::is_empty(t));
}

TEST(PlinthHashtbl, WithoutGrowthOneBucketHoldsEverything) {
    int_table t = make_int_table({.allow_growth = false, .size = 1});
    for (int64_t i = 0; i < 1000; ++i) {
        H::set(t, i, std::to_string(i));
    }
    EXPECT_EQ(H::num_buckets(t), 1);
    for (int64_t i = 0; i < 1000; ++i) {
        EXPECT_EQ(H::find(t, i), std::to_string(i));
    }
    EXPECT_NO_THROW(H::invariant(t));
}

TEST(PlinthHashtbl, SetAddAndAddExnOnABoundKey) {
    int_table t = make_int_table();
    H::set(t, int64_t{1}, std::string("a"));
    H::set(t, int64_t{1}, std::string("b"));
    EXPECT_EQ(H::length(t), 1);
    EXPECT_EQ(H::find(t, 1), "b");
    // Unlike `set`, `add` on a bound key leaves the old data in place and reports it through its
    // result; `add_exn` raises instead and names the key.
    EXPECT_EQ(H::add(t, int64_t{1}, std::string("c")), H::add_result::Duplicate);
    EXPECT_EQ(H::find(t, 1), "b");
    EXPECT_EQ(H::add(t, int64_t{2}, std::string("c")), H::add_result::Ok);
    EXPECT_EQ(raised([&] { H::add_exn(t, int64_t{1}, std::string("d")); }),
              "(plinth_hashtbl.Add_key_already_present 1)");
    EXPECT_EQ(H::find(t, 1), "b");
}

TEST(PlinthHashtbl, RemoveAndLookupsOnAbsentKeys) {
    int_table t = make_int_table();
    EXPECT_EQ(H::find(t, 3), std::nullopt);
    EXPECT_EQ(raised([&] { (void)H::find_exn(t, 3); }), "Not_found");
    for (int64_t i = 0; i < 300; ++i) {
        H::set(t, i, std::string());
    }
    H::remove(t, 1000);
    EXPECT_EQ(H::length(t), 300);
    for (int64_t i = 0; i < 300; ++i) {
        H::remove(t, i);
    }
    EXPECT_EQ(H::length(t), 0);
    // The count doubles at the 129th and the 257th binding, 128 to 256 to 512, and removing
    // everything does not shrink it.
    EXPECT_EQ(H::num_buckets(t), 512);
}

// Keys that compare by their first component only, to tell key objects apart.
struct pair_key {
    using t = std::pair<int64_t, std::string>;
    // {3, "first"} and {3, "second"} are the same key here, so the string shows which object the
    // table holds.
    static int compare(const t& a, const t& b) { return Int_key::compare(a.first, b.first); }
    // Must use only the first component too: keys that compare equal need equal hashes.
    static int64_t hash(const t& k) { return k.first; }
    static parenlib::Sexp::t sexp_of_t(const t& k) { return Int_key::sexp_of_t(k.first); }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return {Int_key::t_of_sexp(s), ""}; }
};

TEST(PlinthHashtbl, SetReplacesTheKeyObjectOnlyInALoneBucket) {
    auto hashable = H::Hashable::of_key<pair_key>();
    struct row {
        const char* name;
        bool crowded;
        const char* kept;
    };
    // Setting an equal key swaps in the new key object when it is alone in its bucket, but keeps
    // the old one when the bucket holds another key. The data is replaced in both cases.
    for (const row& r : {row{"alone", false, "second"}, row{"crowded", true, "first"}}) {
        SCOPED_TRACE(r.name);
        auto t = H::create<pair_key::t, int>(hashable, {.size = 10});
        H::set(t, pair_key::t{3, "first"}, 1);
        if (r.crowded) {
            H::set(t, pair_key::t{13, "other"}, 0);  // same bucket: 13 mod 10 = 3
        }
        H::set(t, pair_key::t{3, "second"}, 2);
        std::string kept;
        // `find` returns only the data, so a walk is needed to see the stored key.
        H::iter(t, [&](const pair_key::t& k, const int& d) {
            if (k.first == 3) {
                kept = k.second;
                EXPECT_EQ(d, 2);
            }
        });
        EXPECT_EQ(kept, r.kept);
    }
}

TEST(PlinthHashtbl, CopyAndMapSizeFromTheBindingCount) {
    int_table t = make_int_table();
    for (int64_t i : {1, 2, 3}) {
        H::set(t, i, std::to_string(i));
    }
    int_table c = H::copy(t);
    // The source has 128 buckets, but the copy is sized for its three bindings.
    EXPECT_EQ(H::num_buckets(c), 3);
    EXPECT_TRUE(H::equal(t, c, std::equal_to<>()));
    // A binding added to the copy must not show up in the source.
    H::set(c, int64_t{4}, std::string("4"));
    EXPECT_FALSE(H::mem(t, 4));
    EXPECT_EQ(c.hashable_, t.hashable_);
    // Mapping an empty table gives one bucket, the lowest count.
    EXPECT_EQ(
        H::num_buckets(H::map(make_int_table(), [](const std::string& s) { return s.size(); })), 1);
}

TEST(PlinthHashtbl, ListsAreTheReverseOfIterationOrder) {
    // A constant hash puts all keys in one tree, walked as 1, 3, 5 whatever the insertion order,
    // so the lists must read 5, 3, 1.
    auto t = H::create<int64_t, std::string>(H::Hashable::of_key<test::Constant_hash_key>());
    for (int64_t i : {5, 1, 3}) {
        H::set(t, i, std::to_string(i));
    }
    const std::vector<std::pair<int64_t, std::string>> expected = {{5, "5"}, {3, "3"}, {1, "1"}};
    EXPECT_EQ(H::to_alist(t), expected);
    EXPECT_EQ(H::keys(t), (std::vector<int64_t>{5, 3, 1}));
    EXPECT_EQ(H::data(t), (std::vector<std::string>{"5", "3", "1"}));
    // Here the keys are not confined to one bucket, so the reversal must hold across buckets as
    // well as inside one.
    int_table u = make_int_table();
    for (int64_t i = 0; i < 50; ++i) {
        H::set(u, i * 7919, std::string());
    }
    auto forward = in_order(u);
    std::reverse(forward.begin(), forward.end());
    EXPECT_EQ(H::to_alist(u), forward);
}

}  // namespace
}  // namespace plinth
