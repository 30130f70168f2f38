/*
 * The tests cover building hash sets, strict and lenient changes, reading from s-expressions, list
 * order and set operations. Iteration order follows the hash, so contents are passed through
 * sorted before they are compared with written-out lists. The order itself is tested against a
 * walk of the same set.
 */
#include "base/plinth/lib/containers/hash_set.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/plinth/lib/containers/test/test_keys.hpp"
#include "base/plinth/lib/core/test/result_matchers.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth {
namespace {

namespace HS = Hash_set;
using IntSet = HS::Make<test::Int_key>;
using test::raised;
using testing_matchers::IsErrorWithText;
using testing_matchers::IsOk;

// Takes the vector by value, so sorting leaves the caller's own order alone.
std::vector<int64_t> sorted(std::vector<int64_t> v) {
    std::sort(v.begin(), v.end());
    return v;
}

TEST(HashSet, CreationClampsAndDeduplicates) {
    struct row {
        std::optional<int64_t> size;
        int64_t buckets;
    };
    // Sizes 0 and -3 are both raised to one bucket, while leaving the size out gives 128.
    for (const row& r : {row{0, 1}, row{-3, 1}, row{std::nullopt, 128}}) {
        EXPECT_EQ(Plinth_hashtbl::num_buckets(IntSet::create({.size = r.size})), r.buckets);
    }
    EXPECT_EQ(Plinth_hashtbl::num_buckets(IntSet::of_list({})), 1);
    auto s = IntSet::of_list({4, 4});
    EXPECT_EQ(HS::length(s), 1);
}

TEST(HashSet, StrictAddAndRemove) {
    auto s = IntSet::of_list({1, 2});
    // The strict forms report a refusal as an error result and leave the set as it was, so the
    // length stays 2.
    EXPECT_THAT(HS::strict_add(s, 1), IsErrorWithText("element already exists"));
    EXPECT_EQ(HS::length(s), 2);
    EXPECT_THAT(HS::strict_add(s, 3), IsOk());
    EXPECT_EQ(HS::length(s), 3);
    EXPECT_THAT(HS::strict_remove(s, 9), IsErrorWithText("element not in set: 9"));
    // The raising forms show the same errors as s-expressions, hence the quotes and the missing
    // colon.
    EXPECT_EQ(raised([&] { HS::strict_remove_exn(s, 9); }), "(\"element not in set\"9)");
    EXPECT_EQ(raised([&] { HS::strict_add_exn(s, 1); }), "\"element already exists\"");
    EXPECT_THAT(HS::strict_remove(s, 3), IsOk());
    // Plain remove ignores an absent element, where strict_remove reports it.
    HS::remove(s, 42);
    EXPECT_EQ(HS::length(s), 2);
    // A Poly set shows "_" in place of the element in its message.
    auto p = HS::Poly::of_list<int64_t>({1});
    EXPECT_THAT(HS::strict_remove(p, 2), IsErrorWithText("element not in set: _"));
}

TEST(HashSet, ReadingFromSexp) {
    using parenlib::Sexp::atom;
    using parenlib::Sexp::list;
    EXPECT_EQ(raised([] { (void)IntSet::t_of_sexp(atom("x")); }),
              "(Parenlib.Conv.Of_sexp_error(Failure\"Hash_set.t_of_sexp requires a list\")x)");
    // Reading is stricter than of_list: the repeated 1 is an error here, whereas of_list({4, 4})
    // keeps one element.
    EXPECT_EQ(raised([] {
                  (void)IntSet::t_of_sexp(list({atom("1"), atom("2"), atom("1")}));
              }),
              "(Parenlib.Conv.Of_sexp_error(\"Hash_set.t_of_sexp got a duplicate element\"1)1)");
    auto empty = IntSet::t_of_sexp(list({}));
    EXPECT_EQ(Plinth_hashtbl::num_buckets(empty), 1);
    EXPECT_EQ(parenlib::Sexp::to_string(IntSet::sexp_of_t(empty)), "()");
    auto s = IntSet::t_of_sexp(list({atom("3"), atom("1")}));
    EXPECT_EQ(sorted(HS::to_list(s)), (std::vector<int64_t>{1, 3}));
}

TEST(HashSet, ListsAreTheReverseOfIteration) {
    auto s = IntSet::of_list({5, 17, 300, 2, 9});
    std::vector<int64_t> forward;
    HS::iter(s, [&forward](int64_t x) { forward.push_back(x); });
    // The expected list is derived from iter, so the test holds whatever order the hash gives.
    std::reverse(forward.begin(), forward.end());
    EXPECT_EQ(HS::to_list(s), forward);
    EXPECT_EQ(HS::to_array(s), forward);
}

TEST(HashSet, SetOperations) {
    auto a = IntSet::of_list({1, 2, 3});
    // The larger size must not matter, since equality concerns the elements alone.
    auto b = IntSet::of_list({3, 2, 1}, {.size = 500});
    EXPECT_TRUE(HS::equal(a, b));
    HS::remove(b, 1);
    EXPECT_FALSE(HS::equal(a, b));
    EXPECT_EQ(sorted(HS::to_list(HS::diff(a, IntSet::create()))), (std::vector<int64_t>{1, 2, 3}));
    EXPECT_TRUE(HS::is_empty(HS::diff(a, a)));
    EXPECT_EQ(sorted(HS::to_list(HS::diff(a, b))), std::vector<int64_t>{1});
    // The copy is filtered down to nothing while a keeps its three elements, so the two must not
    // share storage.
    auto c = HS::copy(a);
    HS::filter_inplace(c, [](int64_t) { return true; });
    EXPECT_EQ(HS::length(c), 3);
    HS::filter_inplace(c, [](int64_t) { return false; });
    EXPECT_TRUE(HS::is_empty(c));
    EXPECT_EQ(HS::length(a), 3);
    EXPECT_EQ(HS::count(a, [](int64_t x) { return x > 1; }), 2);
    EXPECT_TRUE(HS::for_all(a, [](int64_t x) { return x > 0; }));
    EXPECT_TRUE(HS::exists(a, [](int64_t x) { return x == 2; }));
    EXPECT_EQ(HS::find(a, [](int64_t x) { return x == 2; }), 2);
    auto tbl = Plinth_hashtbl::create<int64_t, std::string>(IntSet::hashable());
    Plinth_hashtbl::set(tbl, int64_t{7}, std::string("x"));
    auto keys = HS::of_hashtbl_keys(tbl);
    // The set takes over the table's own record, compared here by pointer.
    EXPECT_EQ(keys.hashable_, tbl.hashable_);
    EXPECT_TRUE(HS::mem(keys, 7));
}

}  // namespace
}  // namespace plinth
