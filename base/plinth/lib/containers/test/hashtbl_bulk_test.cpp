/*
 * The tests cover table operations that update entries through a caller's function or work on
 * whole tables: filters, merges, comparison, builders and walks. Several let the caller's function
 * grow, empty or replace the table in the middle of the call, since hashes and bucket positions
 * worked out earlier may then be stale. Others count calls of the hash or of the function to pin
 * down how much work is done. A final random run compares the table with std::unordered_map.
 */
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/hashtbl.hpp"
#include "base/plinth/lib/containers/test/hashtbl_test_support.hpp"
#include "base/plinth/lib/containers/test/test_keys.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth {
namespace {

namespace H = Plinth_hashtbl;
using test::int_hashable;
using test::Int_key;
using test::int_table;
using test::make_int_table;
using test::raised;

TEST(PlinthHashtbl, InPlaceUpdates) {
    auto counts = H::create<int64_t, int64_t>(int_hashable());
    // A missing key counts as 0, so this stores 5; the next call uses the default step of 1 and
    // makes it 6.
    H::incr(counts, 1, 5);
    EXPECT_EQ(H::find(counts, 1), 5);
    H::incr(counts, 1);
    EXPECT_EQ(H::find(counts, 1), 6);

    int_table t = make_int_table();
    // Returning nullopt for an absent key binds nothing, so the table stays empty.
    H::change(t, 9, [](const std::optional<std::string>&) { return std::optional<std::string>(); });
    EXPECT_EQ(H::length(t), 0);
    H::change(t, 9, [](const std::optional<std::string>& d) {
        return std::optional<std::string>(d.value_or("") + "x");
    });
    EXPECT_EQ(H::find(t, 9), "x");

    // Counts the calls of the default function: key 9 is found and needs none, key 10 is missing
    // and needs one.
    int calls = 0;
    auto make_default = [&calls] {
        ++calls;
        return std::string("d");
    };
    EXPECT_EQ(H::find_or_add(t, 9, make_default), "x");
    EXPECT_EQ(H::find_or_add(t, 10, make_default), "d");
    EXPECT_EQ(calls, 1);

    auto multi = H::create<int64_t, std::vector<int>>(int_hashable());
    H::add_multi(multi, 1, 10);
    H::add_multi(multi, 1, 20);
    H::add_multi(multi, 2, 30);
    // New values go to the front, so adding 10 and then 20 gives {20, 10}. Removal also works at
    // the front and takes the 20.
    EXPECT_EQ(H::find(multi, 1), (std::vector<int>{20, 10}));
    H::remove_multi(multi, 1);
    EXPECT_EQ(H::find(multi, 1), (std::vector<int>{10}));
    // Taking the last value of key 2 unbinds the key, so no empty vector is left behind.
    H::remove_multi(multi, 2);
    EXPECT_FALSE(H::mem(multi, 2));
    // Key 7 was never bound, so nothing changes and key 1 is the one entry left.
    H::remove_one(multi, 7);
    EXPECT_EQ(H::length(multi), 1);
}

TEST(PlinthHashtbl, FindOrAddCanGrowTheTable) {
    int_table t = make_int_table({.size = 1});
    H::set(t, int64_t{1}, std::string());
    // The single bucket already holds key 1. Adding key 2 makes two entries and doubles the
    // buckets to 2, and the value returned must still be the new one after that growth.
    EXPECT_EQ(H::find_or_add(t, 2, [] { return std::string("two"); }), "two");
    EXPECT_EQ(H::num_buckets(t), 2);
}

// Integer keys that count how often they are hashed.
struct Counting_hash_key : Int_key {
    // Shared by all tables with this key type, so a test has to reset it just before the call it
    // measures.
    static inline int64_t hashes = 0;
    static int64_t hash(int64_t k) {
        ++hashes;
        return Int_key::hash(k);
    }
};

TEST(PlinthHashtbl, FindOrAddHashesTheKeyOnce) {
    struct hash_case {
        const char* name;
        int64_t size;
        int64_t key;
        bool moved_from;
        int64_t grown_by_default;          // keys the default function binds first
        int64_t defaults;                  // calls of the default function
        bool replaced_by_default = false;  // by a table of the same record, with other buckets
    };
    // Each table starts with keys 1 and 2, so key 1 is a hit and key 5 a miss. With a size of 2
    // the table is already full, and binding key 5 makes it grow.
    const hash_case cases[] = {
        {"hit", 8, 1, false, 0, 0},
        {"miss", 8, 5, false, 0, 1},
        {"miss that grows the table", 2, 5, false, 0, 1},
        {"moved-from table", 8, 5, true, 0, 1},
        {"default that grows the table", 2, 5, false, 20, 1},
        {"default that replaces the table", 8, 5, false, 0, 1, true},
    };
    for (const hash_case& c : cases) {
        auto t = H::create<int64_t, std::string>(H::Hashable::of_key<Counting_hash_key>(),
                                                 {.size = c.size});
        H::set(t, int64_t{1}, std::string("one"));
        H::set(t, int64_t{2}, std::string("two"));
        if (c.moved_from) {
            // The entries go to a table that dies at the end of this block. The moved-from t must
            // then act as an empty table that can still be filled.
            auto elsewhere = std::move(t);
        }
        int64_t defaults = 0;
        // Binding the two starting keys hashed them too, so the count restarts here.
        Counting_hash_key::hashes = 0;
        const std::string d = H::find_or_add(t, c.key, [&] {
            ++defaults;
            if (c.replaced_by_default) {
                // The size is now 3 instead of 8, so a bucket index worked out before the default
                // ran no longer applies. The hash does, because the new table keeps the same
                // record.
                t = H::create<int64_t, std::string>(t.hashable_, {.size = 3});
            }
            for (int64_t k = 100; k < 100 + c.grown_by_default; ++k) {
                H::set(t, k, std::string("other"));
            }
            // Takes off one hash for each key bound above. With 20 such keys the count reaches 1
            // again only if growing the table hashes no key a second time.
            Counting_hash_key::hashes -= c.grown_by_default;
            return std::string("new");
        });
        EXPECT_EQ(Counting_hash_key::hashes, 1) << c.name;
        EXPECT_EQ(defaults, c.defaults) << c.name;
        EXPECT_EQ(d, c.defaults == 0 ? "one" : "new") << c.name;
        EXPECT_EQ(H::find(t, c.key), d) << c.name;
        H::invariant(t);
    }
}

// The structural hash moved one bucket on.
struct Next_bucket_key : Int_key {
    static int64_t hash(int64_t k) { return Int_key::hash(k) + 1; }
};

// A caller's function that puts a table of another record in place of this one: the key it
// was called for goes where that record's lookups search.
TEST(PlinthHashtbl, UpdatesPlaceTheKeyByTheRecordTheTableEndsWith) {
    using table = H::t<int64_t, std::string>;
    struct update_case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the rows capture nothing; what
        // varies arrives through replace.
        void (*update)(table& t, int64_t key, const std::function<void()>& replace);
    };
    const update_case cases[] = {
        {"find_or_add",
         [](table& t, int64_t key, const std::function<void()>& replace) {
             // The swap happens inside the default function, after the lookup has missed and
             // before the value is bound.
             H::find_or_add(t, key, [&] {
                 replace();
                 return std::string("new");
             });
         }},
        {"change",
         [](table& t, int64_t key, const std::function<void()>& replace) {
             H::change(t, key, [&](const std::optional<std::string>&) {
                 replace();
                 return std::optional<std::string>("new");
             });
         }},
    };
    for (const update_case& c : cases) {
        int64_t misses = 0;
        // Going through 64 keys tries many buckets, so a correct result for one key by chance
        // cannot hide a misplaced one.
        for (int64_t k = 0; k < 64; ++k) {
            table t = H::create<int64_t, std::string>(int_hashable(), {.size = 64});
            // The size stays 64 and only the record differs. A key placed by the old hash would
            // land one bucket off, and find, which uses the new hash, would miss it.
            c.update(t, k, [&t] {
                t = H::create<int64_t, std::string>(H::Hashable::of_key<Next_bucket_key>(),
                                                    {.size = 64});
            });
            // The comparison adds 0 or 1, so a failure is reported once per update with the number
            // of lost keys.
            misses += H::find(t, k) != "new";
            EXPECT_NO_THROW(H::invariant(t)) << c.name << " " << k;
        }
        EXPECT_EQ(misses, 0) << c.name;
    }
}

TEST(PlinthHashtbl, FiltersAndPartitions) {
    int_table t = make_int_table();
    for (int64_t i = 0; i < 10; ++i) {
        H::set(t, i, std::to_string(i));
    }
    auto evens = H::filteri(t, [](const int64_t& k, const std::string&) { return k % 2 == 0; });
    EXPECT_EQ(H::length(evens), 5);
    auto lens = H::filter_mapi(t, [](const int64_t& k, const std::string& d) {
        // Keys 0, 1 and 2 pass, each with a one-character value, so key 2 maps to 1 + 10 = 11.
        return k < 3 ? std::optional<size_t>(d.size() + 10) : std::nullopt;
    });
    EXPECT_EQ(H::find(lens, 2), 11u);
    EXPECT_EQ(H::length(lens), 3);
    // Comparing as strings works because the values are single digits: "0" to "4" go to the first
    // table and "5" to "9" to the second.
    auto [small, big] = H::partition_tf(t, [](const std::string& d) { return d < "5"; });
    EXPECT_EQ(H::length(small), 5);
    EXPECT_EQ(H::length(big), 5);
    // The second table holds 5 entries but has 10 buckets, the number of entries in t.
    EXPECT_EQ(H::num_buckets(big), 10);
    auto [ints, strs] = H::partition_map<int64_t, std::string>(
        t, [](const std::string& d) -> std::variant<H::Fst<int64_t>, H::Snd<std::string>> {
            // The values "0", "1" and "2" become integers in the first table; the other seven get
            // a "!" and go to the second.
            if (d.size() == 1 && d < "3") {
                return H::Fst<int64_t>{std::stoll(d)};
            }
            return H::Snd<std::string>{d + "!"};
        });
    EXPECT_EQ(H::find(ints, 2), 2);
    EXPECT_EQ(H::find(strs, 7), "7!");

    // Filtering in place empties the table but must not shrink it, so the bucket count is taken
    // beforehand.
    const int64_t buckets = H::num_buckets(t);
    H::filter_inplace(t, [](const std::string&) { return false; });
    EXPECT_EQ(H::length(t), 0);
    EXPECT_EQ(H::num_buckets(t), buckets);
}

TEST(PlinthHashtbl, ExistsStopsAtTheFirstMatch) {
    int_table t = make_int_table();
    for (int64_t i = 0; i < 10; ++i) {
        H::set(t, i, std::to_string(i));
    }
    int seen = 0;
    // The predicate turns true on its third call, and seen staying at 3 shows that no entry was
    // visited after that.
    EXPECT_TRUE(H::existsi(t, [&seen](const int64_t&, const std::string&) { return ++seen == 3; }));
    EXPECT_EQ(seen, 3);
    EXPECT_FALSE(H::exists(t, [](const std::string& d) { return d == "x"; }));
}

TEST(PlinthHashtbl, MergeIntoKeepsDestinationOnNone) {
    int_table src = make_int_table();
    int_table dst = make_int_table();
    H::set(src, int64_t{1}, std::string("s1"));
    H::set(src, int64_t{2}, std::string("s2"));
    H::set(dst, int64_t{1}, std::string("d1"));
    H::merge_into(
        src, dst, [](const int64_t& k, const std::string& s, const std::optional<std::string>& d) {
            // For key 1 nullopt leaves "d1" alone and does not remove it. Key 2 is absent from
            // dst, so d is empty and the result is "s2" + "-".
            return k == 1 ? std::nullopt : std::optional<std::string>(s + d.value_or("-"));
        });
    EXPECT_EQ(H::find(dst, 1), "d1");
    EXPECT_EQ(H::find(dst, 2), "s2-");
}

TEST(PlinthHashtbl, MergeCallsOncePerKeyAndNeedsOneRecord) {
    int_table a = make_int_table();
    int_table b = make_int_table();
    H::set(a, int64_t{1}, std::string("a1"));
    H::set(a, int64_t{2}, std::string("a2"));
    H::set(b, int64_t{2}, std::string("b2"));
    H::set(b, int64_t{3}, std::string("b3"));
    int calls = 0;
    // Key 1 arrives as Left, key 2 as Both and key 3 from the right side alone. That makes three
    // calls for four entries, and the nullopt for key 3 keeps it out of the result.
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

    // Merging a table with itself must pair each key with itself, so both of its keys arrive as
    // Both.
    int both = 0;
    (void)H::merge(a, a,
                   [&both](const int64_t&, const H::merge_element<std::string, std::string>& e) {
                       both += std::holds_alternative<H::Both<std::string, std::string>>(e);
                       return std::optional<int>();
                   });
    EXPECT_EQ(both, 2);

    // The key functions are the same, but of_key gives a different record, and merge refuses to
    // combine tables whose records differ.
    auto other = H::create<int64_t, std::string>(H::Hashable::of_key<Int_key>());
    EXPECT_NE(other.hashable_, a.hashable_);
    EXPECT_EQ(raised([&] {
                  (void)H::merge(a, other,
                                 [](const int64_t&, const auto&) { return std::optional<int>(); });
              }),
              "(Invalid_argument\"Hashtbl.merge: different 'hashable' values\")");
}

TEST(PlinthHashtbl, EqualIgnoresBucketCounts) {
    // The two tables differ in size and are filled in opposite orders, from 0 up and from 19 down,
    // and must still compare equal.
    int_table a = make_int_table({.size = 1});
    int_table b = make_int_table({.size = 1000});
    for (int64_t i = 0; i < 20; ++i) {
        H::set(a, i, std::to_string(i));
        H::set(b, 19 - i, std::to_string(19 - i));
    }
    EXPECT_TRUE(H::equal(a, b, std::equal_to<>()));
    // With 19 entries against 20 the lengths already differ, so equal must answer without calling
    // the comparison.
    H::remove(b, 0);
    int calls = 0;
    EXPECT_FALSE(H::equal(a, b, [&calls](const std::string&, const std::string&) {
        ++calls;
        return true;
    }));
    EXPECT_EQ(calls, 0);
}

TEST(PlinthHashtbl, Builders) {
    using rows = std::vector<std::pair<int64_t, std::string>>;
    // Read from the front, key 2 repeats at the third row and key 1 at the fourth. The single
    // report must still name key 1, and the full report lists both.
    const rows dup = {{1, "a"}, {2, "b"}, {2, "c"}, {1, "d"}};
    auto r1 = H::of_alist(int_hashable(), dup);
    ASSERT_TRUE(std::holds_alternative<H::Duplicate_key<int64_t>>(r1));
    EXPECT_EQ(std::get<H::Duplicate_key<int64_t>>(r1).key, 1);
    auto r2 = H::of_alist_report_all_dups(int_hashable(), dup);
    ASSERT_TRUE(std::holds_alternative<H::Duplicate_keys<int64_t>>(r2));
    EXPECT_EQ(std::get<H::Duplicate_keys<int64_t>>(r2).keys, (std::vector<int64_t>{1, 2}));

    auto empty = H::of_alist(int_hashable(), rows{});
    ASSERT_TRUE(std::holds_alternative<H::Ok<int_table>>(empty));
    EXPECT_EQ(H::num_buckets(std::get<H::Ok<int_table>>(empty).value), 1);

    rows many;
    for (int64_t i = 0; i < 1000; ++i) {
        many.emplace_back(i, "");
    }
    // Starting from one bucket, doubling for 1000 entries ends at 1024. Without a size the bucket
    // count is the number of rows, 1000.
    auto grown = H::of_alist(int_hashable(), many, {.size = 1});
    EXPECT_EQ(H::num_buckets(std::get<H::Ok<int_table>>(grown).value), 1024);
    EXPECT_EQ(H::num_buckets(std::get<H::Ok<int_table>>(H::of_alist(int_hashable(), many)).value),
              1000);

    // The values come out in reverse row order, as with add_multi.
    auto multi = H::of_alist_multi<int64_t, int>(int_hashable(), {{7, 1}, {7, 2}, {7, 3}});
    EXPECT_EQ(H::find(multi, 7), (std::vector<int>{3, 2, 1}));

    using row = std::pair<int64_t, int64_t>;
    auto first = [](const row& r) { return r.first; };
    auto second = [](const row& r) { return r.second; };
    // Subtraction shows the order of combining: the earlier row is the left operand, so 10 - 3 =
    // 7.
    auto g = H::group<int64_t, int64_t>(int_hashable(), std::vector<row>{{1, 10}, {1, 3}}, first,
                                        second, [](int64_t a, int64_t b) { return a - b; });
    EXPECT_EQ(H::find(g, 1), 7);
    // With no rows group falls back to 128 buckets, unlike of_alist, which gives an empty list one
    // bucket.
    EXPECT_EQ(H::num_buckets(H::group<int64_t, int64_t>(int_hashable(), std::vector<row>{}, first,
                                                        second, std::minus<>())),
              128);

    // Key 3 occurs three times, key 1 twice and key 2 once. Each repeated key is reported once,
    // and 1 comes before 3 although 3 appears first in the rows.
    auto mapped = H::create_mapped<int64_t, int64_t>(
        int_hashable(), std::vector<row>{{3, 0}, {1, 0}, {3, 1}, {1, 2}, {2, 0}, {3, 5}}, first,
        second);
    ASSERT_TRUE(std::holds_alternative<H::Duplicate_keys<int64_t>>(mapped));
    EXPECT_EQ(std::get<H::Duplicate_keys<int64_t>>(mapped).keys, (std::vector<int64_t>{1, 3}));
    auto keyed = H::create_with_key(int_hashable(), std::vector<row>{{4, 0}, {5, 1}}, first);
    // The whole row is kept as the value, so key 5 gives back {5, 1}.
    EXPECT_EQ(H::find(std::get<0>(keyed).value, 5), (row{5, 1}));
}

TEST(PlinthHashtbl, SexpOfTListsPairsInReverseIterationOrder) {
    int_table t = make_int_table();
    EXPECT_EQ(parenlib::Sexp::to_string(H::sexp_of_t(test::sexp_of_int, test::sexp_of_string, t)),
              "()");
    for (int64_t i : {1, 2, 200}) {
        H::set(t, i, "v" + std::to_string(i));
    }
    std::string expected;
    // The expected text is built from to_alist, so the test needs no knowledge of which bucket a
    // key falls in.
    for (const auto& [k, d] : H::to_alist(t)) {
        expected += "(" + std::to_string(k) + " " + d + ")";
    }
    EXPECT_EQ(parenlib::Sexp::to_string(H::sexp_of_t(test::sexp_of_int, test::sexp_of_string, t)),
              "(" + expected + ")");
}

TEST(PlinthHashtbl, ChangesDuringAWalkStaySafe) {
    int_table t = make_int_table({.size = 2});
    for (int64_t i = 0; i < 8; ++i) {
        // Forty characters are too long for the inline buffer of the common standard libraries, so
        // each value owns heap memory and a read after its release can be noticed by memory
        // checkers.
        H::set(t, i, std::string(40, 'x'));
    }
    int64_t visited = 0;
    H::iter(t, [&](const int64_t& k, const std::string& d) {
        ++visited;
        // Removes the very entry the walk has passed in. Both k and d are used again below, so the
        // entry has to stay alive until the function returns.
        H::remove(t, k);
        H::remove(t, k + 1);
        H::set(t, k + 100, std::string(40, 'y'));  // grows the table under the walk
        EXPECT_EQ(d.size(), 40u);
    });
    // No exact count is expected, because entries removed ahead of the walk and keys added behind
    // or before it change how many are seen.
    EXPECT_GT(visited, 0);
    EXPECT_NO_THROW(H::invariant(t));
}

// Random operation sequences checked against std::unordered_map.
TEST(PlinthHashtbl, ModelRandomOperations) {
    std::mt19937_64 rng(7);
    // Keys range over 0 to 1999, so even the table that starts with 128 buckets comes to hold more
    // entries than buckets.
    for (int64_t size : {1, 16, 128}) {
        SCOPED_TRACE(size);
        auto t = H::create<int64_t, int64_t>(int_hashable(), {.size = size});
        std::unordered_map<int64_t, int64_t> model;
        for (int step = 0; step < 30000; ++step) {
            const int64_t k = static_cast<int64_t>(rng() % 2000);
            const int64_t v = static_cast<int64_t>(rng() % 1000);
            switch (rng() % 6) {
            case 0:
            case 1:
                H::set(t, k, v);
                model[k] = v;
                break;
            case 2:
                // Like add, emplace leaves an existing key alone, and its second member tells
                // whether it inserted. Table and model are both updated in this one line.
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
                // The model's operator[] creates a missing key with 0, which matches how incr
                // treats an absent key.
                model[k] += v;
            }
            // Ends the run at the first step where the sizes part, close to the operation that
            // caused it.
            ASSERT_EQ(H::length(t), static_cast<int64_t>(model.size()));
        }
        EXPECT_NO_THROW(H::invariant(t));
        std::unordered_map<int64_t, int64_t> back;
        H::iter(t, [&back](const int64_t& k, const int64_t& d) { back.emplace(k, d); });
        // Equality of unordered maps ignores order, so this compares the contents found by the
        // walk.
        EXPECT_EQ(back, model);
    }
}

}  // namespace
}  // namespace plinth
