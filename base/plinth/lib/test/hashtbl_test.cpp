/*
 * Exercises the hash table through its general functions, its per-key instances and its
 * polymorphic form, pinning results, bucket counts, iteration order and exact error texts. Most
 * tests build small tables on one shared hashable record, because merging demands that both tables
 * hold the same record object. Special key types force collisions or negative hashes to reach the
 * bucket trees and the error paths. A long random run compares the table with std::unordered_map,
 * and the closing tests cover instances, S-expression input and keys that are declared records.
 */
#include "base/plinth/lib/hashtbl.hpp"

#include <algorithm>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/test/test_keys.hpp"
#include "base/sexp/printer.hpp"

namespace plinth {
namespace {

namespace H = Plinth_hashtbl;
using test::Int_key;
using test::raised;
using int_table = H::t<int64_t, std::string>;

// Hands out one record, built on first use, so tables from make() can merge with each other.
// Calling of_key at each use would give a new record every time, and merge would raise.
const H::Hashable::ptr<int64_t>& int_hashable() {
    static const H::Hashable::ptr<int64_t> h = H::Hashable::of_key<Int_key>();
    return h;
}

// With no options given the table starts with 128 buckets and may grow; the bucket counts expected
// below depend on these defaults.
int_table make(H::create_options o = {}) {
    return H::create<int64_t, std::string>(int_hashable(), o);
}

// The bindings in iteration order.
std::vector<std::pair<int64_t, std::string>> in_order(const int_table& t) {
    std::vector<std::pair<int64_t, std::string>> out;
    H::iter(t, [&out](const int64_t& k, const std::string& d) { out.emplace_back(k, d); });
    return out;
}

// The plain hash is hash_param with limits 10 and 100, and its result lies from 0 up to but not
// including 2^30. Non-negative results matter because the table raises on a negative hash.
TEST(PlinthHashtbl, StructuralHashIsBoundedAndLimitsMatter) {
    const std::vector<parenlib::Sexp::t> values = {
        parenlib::Sexp::atom("x"), parenlib::Sexp::list({}),
        parenlib::Sexp::list({parenlib::Sexp::atom("a"), parenlib::Sexp::list({})})};
    for (const auto& v : values) {
        const int64_t h = H::hash(v);
        EXPECT_GE(h, 0);
        EXPECT_LT(h, int64_t{1} << 30);
        EXPECT_EQ(h, H::hash_param(10, 100, v));
    }
    for (int64_t i : {int64_t{0}, int64_t{-1}, int64_t{1} << 62}) {
        EXPECT_EQ(H::hash(i), H::hash_param(10, 100, i));
        EXPECT_GE(H::hash(i), 0);
    }
    // Only the first 10 scalars count.
    std::vector<int64_t> a(20, 1);
    std::vector<int64_t> b = a;
    // Index 15 is the sixteenth scalar, past the limit of 10, so the change goes unnoticed and the
    // two vectors collide. Index 3 is within the limit and alters the hash.
    b[15] = 2;
    EXPECT_EQ(H::hash(a), H::hash(b));
    b[3] = 2;
    EXPECT_NE(H::hash(a), H::hash(b));
    // The two zeros compare equal, so they must hash alike or one could not be found under the
    // other.
    EXPECT_EQ(H::hash(0.0), H::hash(-0.0));
    EXPECT_EQ(H::hash(std::string("abc")), H::hash(std::string_view("abc")));
}

// The key type accepts 5 but gives -1 a negative hash. Lookups, insertions, removal and building
// from a list must all raise the same exception, and the existing binding must survive.
TEST(PlinthHashtbl, NegativeHashRaisesAndChangesNothing) {
    auto t = H::create<int64_t, std::string>(H::Hashable::of_key<test::Negative_hash_key>());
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

// With one hash value for all keys, the whole load falls on a single bucket tree, so insertion,
// removal and rebalancing are tested rather than the spread over buckets.
TEST(PlinthHashtbl, ConstantHashKeepsEveryKeyInOneBucket) {
    auto t = H::create<int64_t, int64_t>(H::Hashable::of_key<test::Constant_hash_key>(),
                                         {.allow_growth = false, .size = 4});
    for (int64_t i = 0; i < 200; ++i) {
        // 37 and 200 share no factor, so i * 37 mod 200 takes each value from 0 to 199 once, in
        // scrambled order: 0, 37, 74, 111, 148, 185, 22 and so on.
        H::set(t, (i * 37) % 200, i);
    }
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

TEST(PlinthHashtbl, CreateClampsTheBucketCount) {
    struct row {
        std::optional<int64_t> size;
        int64_t buckets;
    };
    // A missing size means 128, sizes below 1 become 1, and 1000 stays 1000 instead of being
    // rounded to a power of two.
    for (const row& r : {row{std::nullopt, 128}, row{0, 1}, row{-5, 1}, row{1000, 1000}}) {
        SCOPED_TRACE(r.size.value_or(-999));
        EXPECT_EQ(H::num_buckets(make({.size = r.size})), r.buckets);
    }
}

// Growth needs more bindings than buckets, not as many: 128 keys leave 128 buckets, and the 129th
// doubles them. Clearing drops the bindings but keeps the 256 buckets.
TEST(PlinthHashtbl, GrowsRightAfterTheBindingCountPassesTheBucketCount) {
    int_table t = make();
    for (int64_t i = 0; i < 128; ++i) {
        H::set(t, i, std::to_string(i));
    }
    EXPECT_EQ(H::num_buckets(t), 128);
    H::set(t, int64_t{128}, std::string("128"));
    EXPECT_EQ(H::num_buckets(t), 256);
    for (int64_t i = 0; i <= 128; ++i) {
        EXPECT_EQ(H::find(t, i), std::to_string(i));
    }
    H::clear(t);
    EXPECT_EQ(H::num_buckets(t), 256);
    EXPECT_EQ(H::length(t), 0);
    EXPECT_TRUE(H::is_empty(t));
}

TEST(PlinthHashtbl, WithoutGrowthOneBucketHoldsEverything) {
    // Turning growth off keeps the count at 1 whatever the load, so all 1000 keys must be found
    // within one bucket.
    int_table t = make({.allow_growth = false, .size = 1});
    for (int64_t i = 0; i < 1000; ++i) {
        H::set(t, i, std::to_string(i));
    }
    EXPECT_EQ(H::num_buckets(t), 1);
    for (int64_t i = 0; i < 1000; ++i) {
        EXPECT_EQ(H::find(t, i), std::to_string(i));
    }
    EXPECT_NO_THROW(H::invariant(t));
}

// A set on a bound key replaces the data without adding a binding. Both forms of add leave the old
// data alone: one returns Duplicate, the other raises with the key in its message.
TEST(PlinthHashtbl, SetAddAndAddExnOnABoundKey) {
    int_table t = make();
    H::set(t, int64_t{1}, std::string("a"));
    H::set(t, int64_t{1}, std::string("b"));
    EXPECT_EQ(H::length(t), 1);
    EXPECT_EQ(H::find(t, 1), "b");
    EXPECT_EQ(H::add(t, int64_t{1}, std::string("c")), H::add_result::Duplicate);
    EXPECT_EQ(H::find(t, 1), "b");
    EXPECT_EQ(H::add(t, int64_t{2}, std::string("c")), H::add_result::Ok);
    EXPECT_EQ(raised([&] { H::add_exn(t, int64_t{1}, std::string("d")); }),
              "(plinth_hashtbl.Add_key_already_present 1)");
    EXPECT_EQ(H::find(t, 1), "b");
}

TEST(PlinthHashtbl, RemoveAndLookupsOnAbsentKeys) {
    int_table t = make();
    EXPECT_EQ(H::find(t, 3), std::nullopt);
    EXPECT_EQ(raised([&] { (void)H::find_exn(t, 3); }), "Not_found");
    for (int64_t i = 0; i < 300; ++i) {
        H::set(t, i, std::string());
    }
    // Removing an absent key must neither raise nor change the length.
    H::remove(t, 1000);
    EXPECT_EQ(H::length(t), 300);
    for (int64_t i = 0; i < 300; ++i) {
        H::remove(t, i);
    }
    EXPECT_EQ(H::length(t), 0);
    // The 300 insertions doubled the buckets twice, at the 129th key to 256 and at the 257th to
    // 512. Emptying the table does not shrink them again.
    EXPECT_EQ(H::num_buckets(t), 512);
}

// Keys that compare by their first component only, to tell key objects apart.
struct pair_key {
    using t = std::pair<int64_t, std::string>;
    static int compare(const t& a, const t& b) { return Int_key::compare(a.first, b.first); }
    static int64_t hash(const t& k) { return k.first; }
    static parenlib::Sexp::t sexp_of_t(const t& k) { return Int_key::sexp_of_t(k.first); }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return {Int_key::t_of_sexp(s), ""}; }
};

// When a bound key is set again, its data always changes, but the stored key object changes only
// if the binding is alone in its bucket. Callers whose equal keys carry different details can
// observe this.
TEST(PlinthHashtbl, SetReplacesTheKeyObjectOnlyInALoneBucket) {
    auto hashable = H::Hashable::of_key<pair_key>();
    struct row {
        const char* name;
        bool crowded;
        const char* kept;
    };
    // The size of 10 is chosen so that 3 and 13 collide. In the crowded row the bucket holds both,
    // and the key object stored first, labelled "first", stays.
    for (const row& r : {row{"alone", false, "second"}, row{"crowded", true, "first"}}) {
        SCOPED_TRACE(r.name);
        auto t = H::create<pair_key::t, int>(hashable, {.size = 10});
        H::set(t, pair_key::t{3, "first"}, 1);
        if (r.crowded) {
            H::set(t, pair_key::t{13, "other"}, 0);  // same bucket: 13 mod 10 = 3
        }
        H::set(t, pair_key::t{3, "second"}, 2);
        std::string kept;
        H::iter(t, [&](const pair_key::t& k, const int& d) {
            if (k.first == 3) {
                kept = k.second;
                EXPECT_EQ(d, 2);
            }
        });
        EXPECT_EQ(kept, r.kept);
    }
}

// Copies are sized by the number of bindings, not by the source's buckets: three bindings in 128
// buckets give a copy with 3. An empty source gives 1, the lowest count allowed.
TEST(PlinthHashtbl, CopyAndMapSizeFromTheBindingCount) {
    int_table t = make();
    for (int64_t i : {1, 2, 3}) {
        H::set(t, i, std::to_string(i));
    }
    int_table c = H::copy(t);
    EXPECT_EQ(H::num_buckets(c), 3);
    EXPECT_TRUE(H::equal(t, c, std::equal_to<>()));
    // The copy has its own bindings, so a key added to it must not show up in the source, while
    // the hashable record stays shared.
    H::set(c, int64_t{4}, std::string("4"));
    EXPECT_FALSE(H::mem(t, 4));
    EXPECT_EQ(c.hashable_, t.hashable_);
    EXPECT_EQ(H::num_buckets(H::map(make(), [](const std::string& s) { return s.size(); })), 1);
}

TEST(PlinthHashtbl, ListsAreTheReverseOfIterationOrder) {
    // The constant hash puts the keys into one tree, which iterates as 1, 3, 5, so the lists must
    // come out as 5, 3, 1.
    auto t = H::create<int64_t, std::string>(H::Hashable::of_key<test::Constant_hash_key>());
    for (int64_t i : {5, 1, 3}) {
        H::set(t, i, std::to_string(i));
    }
    const std::vector<std::pair<int64_t, std::string>> expected = {{5, "5"}, {3, "3"}, {1, "1"}};
    EXPECT_EQ(H::to_alist(t), expected);
    EXPECT_EQ(H::keys(t), (std::vector<int64_t>{5, 3, 1}));
    EXPECT_EQ(H::data(t), (std::vector<std::string>{"5", "3", "1"}));
    // Here the keys spread over many buckets, which checks that the reversal covers the order of
    // buckets as well as the order within one.
    int_table u = make();
    for (int64_t i = 0; i < 50; ++i) {
        H::set(u, i * 7919, std::string());
    }
    auto forward = in_order(u);
    std::reverse(forward.begin(), forward.end());
    EXPECT_EQ(H::to_alist(u), forward);
}

TEST(PlinthHashtbl, InPlaceUpdates) {
    auto counts = H::create<int64_t, int64_t>(int_hashable());
    // An absent key counts from 0, so the first step gives 5; the step defaults to 1, which then
    // gives 6.
    H::incr(counts, 1, 5);
    EXPECT_EQ(H::find(counts, 1), 5);
    H::incr(counts, 1);
    EXPECT_EQ(H::find(counts, 1), 6);

    int_table t = make();
    // Returning nothing for an absent key must not create a binding. In the next call the callback
    // sees no data, starts from the empty string and binds "x".
    H::change(t, 9, [](const std::optional<std::string>&) { return std::optional<std::string>(); });
    EXPECT_EQ(H::length(t), 0);
    H::change(t, 9, [](const std::optional<std::string>& d) {
        return std::optional<std::string>(d.value_or("") + "x");
    });
    EXPECT_EQ(H::find(t, 9), "x");

    int calls = 0;
    auto make_default = [&calls] {
        ++calls;
        return std::string("d");
    };
    // The default is built only when the key is absent, so after one hit and one miss the callback
    // has run once.
    EXPECT_EQ(H::find_or_add(t, 9, make_default), "x");
    EXPECT_EQ(H::find_or_add(t, 10, make_default), "d");
    EXPECT_EQ(calls, 1);

    auto multi = H::create<int64_t, std::vector<int>>(int_hashable());
    // New values go to the front, and remove_multi takes the front one, so {20, 10} becomes {10}.
    // Removing the last value of a key drops the key itself rather than leaving an empty vector.
    H::add_multi(multi, 1, 10);
    H::add_multi(multi, 1, 20);
    H::add_multi(multi, 2, 30);
    EXPECT_EQ(H::find(multi, 1), (std::vector<int>{20, 10}));
    H::remove_multi(multi, 1);
    EXPECT_EQ(H::find(multi, 1), (std::vector<int>{10}));
    H::remove_multi(multi, 2);
    EXPECT_FALSE(H::mem(multi, 2));
    // Key 7 was never bound, so the call must do nothing; the one key left is 1.
    H::remove_one(multi, 7);
    EXPECT_EQ(H::length(multi), 1);
}

TEST(PlinthHashtbl, FindOrAddCanGrowTheTable) {
    int_table t = make({.size = 1});
    H::set(t, int64_t{1}, std::string());
    // This insertion makes two bindings in one bucket and so triggers growth. The returned value
    // must be correct even though the bindings were rehoused during the call.
    EXPECT_EQ(H::find_or_add(t, 2, [] { return std::string("two"); }), "two");
    EXPECT_EQ(H::num_buckets(t), 2);
}

TEST(PlinthHashtbl, FiltersAndPartitions) {
    int_table t = make();
    for (int64_t i = 0; i < 10; ++i) {
        H::set(t, i, std::to_string(i));
    }
    auto evens = H::filteri(t, [](const int64_t& k, const std::string&) { return k % 2 == 0; });
    EXPECT_EQ(H::length(evens), 5);
    // Returning nothing drops the binding, so keys 0, 1 and 2 remain, and key 2 gets the length of
    // "2" plus 10, which is 11.
    auto lens = H::filter_mapi(t, [](const int64_t& k, const std::string& d) {
        return k < 3 ? std::optional<size_t>(d.size() + 10) : std::nullopt;
    });
    EXPECT_EQ(H::find(lens, 2), 11u);
    EXPECT_EQ(H::length(lens), 3);
    auto [small, big] = H::partition_tf(t, [](const std::string& d) { return d < "5"; });
    EXPECT_EQ(H::length(small), 5);
    EXPECT_EQ(H::length(big), 5);
    // Five bindings sit in 10 buckets: each half is sized by the source's binding count, since it
    // is not known beforehand how many go to which side.
    EXPECT_EQ(H::num_buckets(big), 10);
    // The alternative returned picks the table: Fst goes to the first and Snd to the second, which
    // lets the two have different data types. "2" becomes the number 2 on one side and "7" becomes
    // "7!" on the other.
    auto [ints, strs] = H::partition_map<int64_t, std::string>(
        t, [](const std::string& d) -> std::variant<H::Fst<int64_t>, H::Snd<std::string>> {
            if (d.size() == 1 && d < "3") {
                return H::Fst<int64_t>{std::stoll(d)};
            }
            return H::Snd<std::string>{d + "!"};
        });
    EXPECT_EQ(H::find(ints, 2), 2);
    EXPECT_EQ(H::find(strs, 7), "7!");

    const int64_t buckets = H::num_buckets(t);
    H::filter_inplace(t, [](const std::string&) { return false; });
    EXPECT_EQ(H::length(t), 0);
    EXPECT_EQ(H::num_buckets(t), buckets);
}

TEST(PlinthHashtbl, ExistsStopsAtTheFirstMatch) {
    int_table t = make();
    for (int64_t i = 0; i < 10; ++i) {
        H::set(t, i, std::to_string(i));
    }
    int seen = 0;
    // The callback answers true on its third call, so a count of 3 shows that the walk ended there
    // and did not visit the other seven bindings.
    EXPECT_TRUE(H::existsi(t, [&seen](const int64_t&, const std::string&) { return ++seen == 3; }));
    EXPECT_EQ(seen, 3);
    EXPECT_FALSE(H::exists(t, [](const std::string& d) { return d == "x"; }));
}

TEST(PlinthHashtbl, MergeIntoKeepsDestinationOnNone) {
    int_table src = make();
    int_table dst = make();
    H::set(src, int64_t{1}, std::string("s1"));
    H::set(src, int64_t{2}, std::string("s2"));
    H::set(dst, int64_t{1}, std::string("d1"));
    // Returning nothing leaves the destination's binding untouched instead of removing it, so key
    // 1 keeps "d1". Key 2 has no destination data, so the "-" stands in and the result is "s2-".
    H::merge_into(
        src, dst, [](const int64_t& k, const std::string& s, const std::optional<std::string>& d) {
            return k == 1 ? std::nullopt : std::optional<std::string>(s + d.value_or("-"));
        });
    EXPECT_EQ(H::find(dst, 1), "d1");
    EXPECT_EQ(H::find(dst, 2), "s2-");
}

TEST(PlinthHashtbl, MergeCallsOncePerKeyAndNeedsOneRecord) {
    int_table a = make();
    int_table b = make();
    H::set(a, int64_t{1}, std::string("a1"));
    H::set(a, int64_t{2}, std::string("a2"));
    H::set(b, int64_t{2}, std::string("b2"));
    H::set(b, int64_t{3}, std::string("b3"));
    int calls = 0;
    // Key 1 is in the left table, 2 in both and 3 in the right, which makes three calls and not
    // four. The last return is reached for the right-hand key, whose empty result keeps it out of
    // the merged table.
    auto m = H::merge(
        a, b, [&calls](const int64_t&, const H::merge_element<std::string, std::string>& e) {
            ++calls;
            if (auto* both = std::get_if<H::Both<std::string, std::string>>(&e)) {
                return std::optional<std::string>(both->first + both->second);
            }
            if (auto* l = std::get_if<H::Left<std::string>>(&e)) {
                return std::optional<std::string>(l->value);
            }
            return std::optional<std::string>();
        });
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(H::find(m, 1), "a1");
    EXPECT_EQ(H::find(m, 2), "a2b2");
    EXPECT_FALSE(H::mem(m, 3));

    // A table merged with itself must present both keys as Both, which covers the case where the
    // two arguments are the same object.
    int both = 0;
    (void)H::merge(a, a,
                   [&both](const int64_t&, const H::merge_element<std::string, std::string>& e) {
                       both += std::holds_alternative<H::Both<std::string, std::string>>(e);
                       return std::optional<int>();
                   });
    EXPECT_EQ(both, 2);

    // The second record has the same comparison and hash, yet merge still refuses it, because the
    // test is for the same record object and not for equal behaviour.
    auto other = H::create<int64_t, std::string>(H::Hashable::of_key<Int_key>());
    EXPECT_NE(other.hashable_, a.hashable_);
    EXPECT_EQ(raised([&] {
                  (void)H::merge(a, other,
                                 [](const int64_t&, const auto&) { return std::optional<int>(); });
              }),
              "(Invalid_argument\"Hashtbl.merge: different 'hashable' values\")");
}

// The tables hold the same bindings, inserted in opposite orders and with very different bucket
// counts, and must still be equal.
TEST(PlinthHashtbl, EqualIgnoresBucketCounts) {
    int_table a = make({.size = 1});
    int_table b = make({.size = 1000});
    for (int64_t i = 0; i < 20; ++i) {
        H::set(a, i, std::to_string(i));
        H::set(b, 19 - i, std::to_string(19 - i));
    }
    EXPECT_TRUE(H::equal(a, b, std::equal_to<>()));
    H::remove(b, 0);
    // After the removal the lengths are 19 and 20, so equality is ruled out before any data is
    // compared and the callback never runs.
    int calls = 0;
    EXPECT_FALSE(H::equal(a, b, [&calls](const std::string&, const std::string&) {
        ++calls;
        return true;
    }));
    EXPECT_EQ(calls, 0);
}

TEST(PlinthHashtbl, Builders) {
    using rows = std::vector<std::pair<int64_t, std::string>>;
    // Key 2 is the first to repeat in list order, but the single report names 1, whose repeat
    // comes last. The full report gives each repeated key once, as 1 and 2.
    const rows dup = {{1, "a"}, {2, "b"}, {2, "c"}, {1, "d"}};
    auto r1 = H::of_alist(int_hashable(), dup);
    ASSERT_TRUE(std::holds_alternative<H::Duplicate_key<int64_t>>(r1));
    EXPECT_EQ(std::get<H::Duplicate_key<int64_t>>(r1).key, 1);
    auto r2 = H::of_alist_report_all_dups(int_hashable(), dup);
    ASSERT_TRUE(std::holds_alternative<H::Duplicate_keys<int64_t>>(r2));
    EXPECT_EQ(std::get<H::Duplicate_keys<int64_t>>(r2).keys, (std::vector<int64_t>{1, 2}));

    auto empty = H::of_alist(int_hashable(), rows{});
    ASSERT_TRUE(std::holds_alternative<int_table>(empty));
    EXPECT_EQ(H::num_buckets(std::get<int_table>(empty)), 1);

    rows many;
    for (int64_t i = 0; i < 1000; ++i) {
        many.emplace_back(i, "");
    }
    // An explicit size of 1 leads to repeated doubling until 1024 buckets hold 1000 bindings.
    // Without a size the list's length is used, which gives 1000 at once.
    auto grown = H::of_alist(int_hashable(), many, {.size = 1});
    EXPECT_EQ(H::num_buckets(std::get<int_table>(grown)), 1024);
    EXPECT_EQ(H::num_buckets(std::get<int_table>(H::of_alist(int_hashable(), many))), 1000);

    auto multi = H::of_alist_multi<int64_t, int>(int_hashable(), {{7, 1}, {7, 2}, {7, 3}});
    EXPECT_EQ(H::find(multi, 7), (std::vector<int>{3, 2, 1}));

    using row = std::pair<int64_t, int64_t>;
    auto first = [](const row& r) { return r.first; };
    auto second = [](const row& r) { return r.second; };
    // Subtraction makes the argument order visible: the value so far is on the left and the new
    // one on the right, so 10 - 3 = 7. An empty list still gives the default 128 buckets, unlike
    // of_alist, which gives 1.
    auto g = H::group<int64_t, int64_t>(int_hashable(), std::vector<row>{{1, 10}, {1, 3}}, first,
                                        second, [](int64_t a, int64_t b) { return a - b; });
    EXPECT_EQ(H::find(g, 1), 7);
    EXPECT_EQ(H::num_buckets(H::group<int64_t, int64_t>(int_hashable(), std::vector<row>{}, first,
                                                        second, std::minus<>())),
              128);

    // Key 3 occurs three times, 1 twice and 2 once, so the report is {1, 3}: sorted, without
    // repetition and without the single key.
    auto mapped = H::create_mapped<int64_t, int64_t>(
        int_hashable(), std::vector<row>{{3, 0}, {1, 0}, {3, 1}, {1, 2}, {2, 0}, {3, 5}}, first,
        second);
    ASSERT_TRUE(std::holds_alternative<H::Duplicate_keys<int64_t>>(mapped));
    EXPECT_EQ(std::get<H::Duplicate_keys<int64_t>>(mapped).keys, (std::vector<int64_t>{1, 3}));
    auto keyed = H::create_with_key(int_hashable(), std::vector<row>{{4, 0}, {5, 1}}, first);
    EXPECT_EQ(H::find(std::get<0>(keyed), 5), (row{5, 1}));
}

TEST(PlinthHashtbl, SexpOfTListsPairsInReverseIterationOrder) {
    int_table t = make();
    EXPECT_EQ(parenlib::Sexp::to_string(H::sexp_of_t(test::sexp_of_int, test::sexp_of_string, t)),
              "()");
    for (int64_t i : {1, 2, 200}) {
        H::set(t, i, "v" + std::to_string(i));
    }
    // The expected text is built from to_alist, so the test does not depend on how keys fall into
    // buckets. The printer puts no space between neighbouring lists, as in (1 v1)(2 v2).
    std::string expected;
    for (const auto& [k, d] : H::to_alist(t)) {
        expected += "(" + std::to_string(k) + " " + d + ")";
    }
    EXPECT_EQ(parenlib::Sexp::to_string(H::sexp_of_t(test::sexp_of_int, test::sexp_of_string, t)),
              "(" + expected + ")");
}

// The callback removes the binding being visited and the next key, then inserts a new one. Which
// bindings are still visited is left open; the test asks that at least one is and that the table
// stays consistent.
TEST(PlinthHashtbl, ChangesDuringAWalkStaySafe) {
    int_table t = make({.size = 2});
    for (int64_t i = 0; i < 8; ++i) {
        H::set(t, i, std::string(40, 'x'));
    }
    int64_t visited = 0;
    H::iter(t, [&](const int64_t& k, const std::string& d) {
        ++visited;
        H::remove(t, k);
        H::remove(t, k + 1);
        H::set(t, k + 100, std::string(40, 'y'));  // grows the table under the walk
        // The binding behind this reference has just been removed, yet the data must remain
        // readable until the callback returns. Forty characters exceed the usual small-string
        // buffer, so the text has its own allocation.
        EXPECT_EQ(d.size(), 40u);
    });
    EXPECT_GT(visited, 0);
    EXPECT_NO_THROW(H::invariant(t));
}

// Random operation sequences checked against std::unordered_map.
TEST(PlinthHashtbl, ModelRandomOperations) {
    // The fixed seed makes each run repeat the same operations, so a failure can be reproduced.
    std::mt19937_64 rng(7);
    for (int64_t size : {1, 16, 128}) {
        SCOPED_TRACE(size);
        auto t = H::create<int64_t, int64_t>(int_hashable(), {.size = size});
        std::unordered_map<int64_t, int64_t> model;
        for (int step = 0; step < 30000; ++step) {
            // Keys come from 2000 values over 30000 steps, so operations often hit bound keys,
            // while the load is still enough to make each starting size grow.
            const int64_t k = static_cast<int64_t>(rng() % 2000);
            const int64_t v = static_cast<int64_t>(rng() % 1000);
            switch (rng() % 6) {
            case 0:
            case 1:
                H::set(t, k, v);
                model[k] = v;
                break;
            case 2:
                EXPECT_EQ(H::add(t, k, v) == H::add_result::Ok, model.emplace(k, v).second);
                break;
            case 3:
                H::remove(t, k);
                model.erase(k);
                break;
            case 4: {
                auto it = model.find(k);
                EXPECT_EQ(H::find(t, k),
                          it == model.end() ? std::nullopt : std::optional<int64_t>(it->second));
                break;
            }
            default:
                H::incr(t, k, v);
                // The model's operator[] starts an absent key at 0, which matches how incr treats
                // one.
                model[k] += v;
            }
            // Stopping at the first difference in length keeps one fault from producing thousands
            // of follow-up failures.
            ASSERT_EQ(H::length(t), static_cast<int64_t>(model.size()));
        }
        EXPECT_NO_THROW(H::invariant(t));
        // The bindings are gathered by iteration and compared with the model, which also catches a
        // binding that lookups never asked about.
        std::unordered_map<int64_t, int64_t> back;
        H::iter(t, [&back](const int64_t& k, const int64_t& d) { back.emplace(k, d); });
        EXPECT_EQ(back, model);
    }
}

}  // namespace
}  // namespace plinth

namespace plinth {
namespace {

namespace H = Plinth_hashtbl;
using test::raised;

using int_table_make = H::Make<test::Int_key>;

std::string string_of_sexp(const parenlib::Sexp::t& s) {
    return s.text();
}

TEST(PlinthHashtbl, RaisingBuildersNameTheKeys) {
    using rows = std::vector<std::pair<int64_t, std::string>>;
    // The raising form names a single key, 1, the same choice of_alist makes for this key order.
    EXPECT_EQ(raised([] {
                  (void)int_table_make::of_alist_exn<std::string>(
                      rows{{2, "a"}, {1, "b"}, {2, "c"}, {1, "d"}});
              }),
              "(\"Hashtbl.of_alist_exn: duplicate key\"1)");
    // The polymorphic table has no converter for its keys, so the message shows an underscore in
    // place of the key.
    EXPECT_EQ(raised([] {
                  (void)H::Poly::of_alist_exn<int64_t, std::string>(rows{{1, "a"}, {1, "b"}});
              }),
              "(\"Hashtbl.of_alist_exn: duplicate key\"_)");
    // Building with a key function reports all repeated keys rather than one, sorted and each
    // once, although 3 repeats before 1 in the input.
    EXPECT_EQ(raised([] {
                  (void)int_table_make::create_with_key_exn(std::vector<int64_t>{3, 1, 3, 2, 1},
                                                            [](int64_t r) { return r; });
              }),
              "(\"Hashtbl.create_with_key: duplicate keys\"(1 3))");
}

TEST(PlinthHashtbl, TableFromSexp) {
    using parenlib::Sexp::atom;
    using parenlib::Sexp::list;
    // The instance reads the keys with its own converter, so the caller passes only the one for
    // the data. The two rows give a table of 2 buckets, and an empty list gives 1.
    auto t = int_table_make::t_of_sexp(
        string_of_sexp, list({list({atom("1"), atom("a")}), list({atom("2"), atom("b")})}));
    EXPECT_EQ(H::length(t), 2);
    EXPECT_EQ(H::num_buckets(t), 2);
    EXPECT_EQ(H::find(t, 2), "b");
    std::string expected;
    for (const auto& [k, d] : H::to_alist(t)) {
        expected += "(" + std::to_string(k) + " " + d + ")";
    }
    EXPECT_EQ(
        parenlib::Sexp::to_string(int_table_make::sexp_of_t<std::string>(test::sexp_of_string, t)),
        "(" + expected + ")");
    auto empty = int_table_make::t_of_sexp(string_of_sexp, list({}));
    EXPECT_EQ(H::num_buckets(empty), 1);

    struct row {
        const char* name;
        parenlib::Sexp::t input;
        std::string expected;
    };
    // Each row breaks the input in a different way: not a list, a row of three items, and a
    // repeated key. The first two messages carry the offending part of the input; the last is the
    // one of_alist_exn gives.
    const row rows[] = {
        {"atom", atom("x"), "(Parenlib.Conv.Of_sexp_error(Failure\"list_of_sexp: list needed\")x)"},
        {"triple", list({list({atom("1"), atom("a"), atom("b")})}),
         "(Parenlib.Conv.Of_sexp_error(Failure\"plinth_hashtbl.Creators line 634:  (k * d) list "
         "_of_sexp: "
         "tuple of size 2 expected\")(1 a b))"},
        {"duplicate", list({list({atom("1"), atom("a")}), list({atom("1"), atom("b")})}),
         "(\"Hashtbl.of_alist_exn: duplicate key\"1)"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(raised([&] { (void)int_table_make::t_of_sexp(string_of_sexp, r.input); }),
                  r.expected);
    }
}

// An instance keeps one record per description type, so two tables from the same instance merge,
// while of_key makes a new record with each call.
TEST(PlinthHashtbl, InstancesEachHoldTheirOwnRecord) {
    // The derived type changes no behaviour, but being another type it gets its own instance and
    // therefore its own record.
    struct other_instance : test::Int_key {};
    auto a = int_table_make::create<int>();
    auto b = int_table_make::create<int>();
    auto c = H::Make<other_instance>::create<int>();
    EXPECT_EQ(a.hashable_, b.hashable_);
    EXPECT_NE(a.hashable_, c.hashable_);
    EXPECT_NE(H::Hashable::of_key<test::Int_key>(), H::Hashable::of_key<test::Int_key>());
    auto none = [](const int64_t&, const auto&) { return std::optional<int>(); };
    EXPECT_NO_THROW((void)H::merge(a, b, none));
    // Both tables are empty and the call still throws, so the records are compared whatever the
    // tables hold.
    EXPECT_THROW((void)H::merge(a, c, none), parenlib::Invalid_argument);
}

}  // namespace
}  // namespace plinth

namespace plinth_test_records {
// The defaulted three-way comparison also supplies equality, and it goes field by field, x first
// and then label.
struct point {
    int64_t x = 0;
    std::string label;
    auto operator<=>(const point&) const = default;
};
// The function sits beside point so that argument-dependent lookup can find it through the tag's
// template argument. A field left out of this list would not be part of the description.
constexpr auto describe(parenlib::tag<point>) {
    return parenlib::record<point>("test.point", parenlib::field("x", &point::x),
                                   parenlib::field("label", &point::label));
}
}  // namespace plinth_test_records

namespace plinth {
namespace {

// Equal field values give equal hashes and a changed label gives another one, so a declared record
// works as a table key without a key module of its own.
TEST(PlinthHashtbl, DeclaredRecordsHashByTheirFields) {
    using plinth_test_records::point;
    const point p{3, "a"};
    EXPECT_EQ(Hash::hash_value(p), Hash::hash_value(point{3, "a"}));
    EXPECT_NE(Hash::hash_value(p), Hash::hash_value(point{3, "b"}));
    auto t = Plinth_hashtbl::Poly::create<point, int>();
    Plinth_hashtbl::set(t, point{1, "x"}, 1);
    // A second object with equal fields must count as the same key, so this replaces the data 1
    // with 2 and the table ends with two bindings instead of three.
    Plinth_hashtbl::set(t, point{1, "x"}, 2);
    Plinth_hashtbl::set(t, point{2, "x"}, 3);
    EXPECT_EQ(Plinth_hashtbl::length(t), 2);
    EXPECT_EQ(Plinth_hashtbl::find(t, point{1, "x"}), 2);
    EXPECT_EQ(test::raised([&] {
                  Plinth_hashtbl::add_exn(t, point{2, "x"}, 0);
              }),
              "(plinth_hashtbl.Add_key_already_present _)");
}

}  // namespace
}  // namespace plinth
