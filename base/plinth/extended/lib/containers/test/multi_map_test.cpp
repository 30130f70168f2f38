/*
 * Checks a map from keys to lists of values, where adding a value puts it at the front of its
 * key's list. Most tests build a map with multi_of and read it back with find or with
 * multi_visits, which records the pairs in visiting order: keys ascending, then each list from
 * front to back. One test counts copies and moves of the values to show that adding does not copy
 * the list already there. The last covers the s-expression form, which can hold a key with an
 * empty list.
 */
#include "base/plinth/extended/lib/containers/multi_map.hpp"

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/reader.hpp"
#include "base/sexp/core/test/conv_test_util.hpp"

namespace {

namespace Multi_map = plinth_extended::Multi_map;
using Multi_ints = Multi_map::t<std::string, int64_t>;
using Multi_visits = std::vector<std::pair<std::string, int64_t>>;
using Multi_counted = parenlib::test::counted;

// Adds the pairs from first to last, so the last value given for a key ends up first in its list.
// Each add returns a new map, which replaces m.
Multi_ints multi_of(const Multi_visits& added) {
    Multi_ints m = Multi_map::empty<std::string, int64_t>();
    for (const auto& [k, v] : added) {
        m = Multi_map::add(m, k, v);
    }
    return m;
}

Multi_visits multi_visits(const Multi_ints& m) {
    Multi_visits out;
    Multi_map::iter(m, [&](const std::string& k, int64_t v) { out.emplace_back(k, v); });
    return out;
}

TEST(MultiMapTest, ValuesComeMostRecentFirstPerKey) {
    Multi_ints m = multi_of({{"b", 9}, {"a", 1}, {"a", 2}, {"a", 3}});
    EXPECT_EQ(Multi_map::find(m, "a"), (std::vector<int64_t>{3, 2, 1}));
    // "b" was added first but is visited last, since keys are visited in order; within "a" the
    // latest value, 3, leads.
    EXPECT_EQ(multi_visits(m), (Multi_visits{{"a", 3}, {"a", 2}, {"a", 1}, {"b", 9}}));
    EXPECT_EQ(Multi_map::fold(m, std::string(),
                              [](const std::string& k, int64_t v, std::string acc) {
                                  return acc + k + std::to_string(v);
                              }),
              "a3a2a1b9");
    // An absent key gives an empty list and not an error; mem tells whether the key is there.
    EXPECT_TRUE(Multi_map::find(m, "c").empty());
    EXPECT_FALSE(Multi_map::mem(m, "c"));
    EXPECT_EQ(Multi_map::find(Multi_map::singleton(std::string("z"), int64_t{4}), "z"),
              (std::vector<int64_t>{4}));
    // One remove takes the key with both of its values.
    EXPECT_TRUE(Multi_map::is_empty(Multi_map::remove(multi_of({{"a", 1}, {"a", 2}}), "a")));
}

TEST(MultiMapTest, SetReplacesTheListOrRemovesTheKey) {
    Multi_ints m = multi_of({{"a", 1}, {"b", 2}});
    // Setting an empty list takes the key out of the map.
    EXPECT_EQ(Multi_map::keys(Multi_map::set(m, "a", {})), (std::vector<std::string>{"b"}));
    // The list is stored as given, 5 first; adding 5 and then 6 would give 6 first.
    EXPECT_EQ(Multi_map::find(Multi_map::set(m, "a", {5, 6}), "a"), (std::vector<int64_t>{5, 6}));
}

TEST(MultiMapTest, PerValueMapsFiltersAndReduce) {
    Multi_ints m = multi_of({{"a", 1}, {"a", 2}, {"b", 3}});
    auto doubled = Multi_map::map(m, [](int64_t v) { return v * 2; });
    EXPECT_EQ(multi_visits(doubled), (Multi_visits{{"a", 4}, {"a", 2}, {"b", 6}}));
    auto tagged =
        Multi_map::mapi(m, [](const std::string& k, int64_t v) { return k + std::to_string(v); });
    EXPECT_EQ(Multi_map::find(tagged, "a"), (std::vector<std::string>{"a2", "a1"}));
    auto odd = Multi_map::filter(m, [](const std::string&, int64_t v) { return v % 2 == 1; });
    // The filter judges value by value: "a" loses 2 but stays with 1.
    EXPECT_EQ(multi_visits(odd), (Multi_visits{{"a", 1}, {"b", 3}}));
    auto no_b = Multi_map::filter(m, [](const std::string& k, int64_t) { return k != "b"; });
    // "b" loses its sole value, and the key goes with it.
    EXPECT_EQ(Multi_map::keys(no_b), (std::vector<std::string>{"a"}));
    // The function gets a key's whole list at once, so the result is a plain map with one number
    // per key.
    auto counts = Multi_map::reduce(
        m, [](const std::vector<int64_t>& vs) { return static_cast<int64_t>(vs.size()); });
    EXPECT_EQ(plinth::Plinth_map::to_alist(counts),
              (std::vector<std::pair<std::string, int64_t>>{{"a", 2}, {"b", 1}}));
}

// Each add under one key shares the key's list: it copies or moves the new value a few
// times, never the list.
TEST(MultiMapTest, AddUnderOneKeyCopiesTheValueAlone) {
    using Counted_map = Multi_map::t<std::string, Multi_counted>;
    using adder = std::function<Counted_map(const Counted_map&, const Multi_counted&)>;
    const std::vector<std::pair<const char*, adder>> adders = {
        {"Multi_map::add",
         [](const Counted_map& m, const Multi_counted& x) { return Multi_map::add(m, "k", x); }},
        {"Fold_map::Cons::add",
         [](const Counted_map& m, const Multi_counted& x) {
             return plinth_extended::Fold_map::Cons::add(m, "k", x);
         }},
    };
    constexpr int64_t n = 2000;
    for (const auto& [name, add] : adders) {
        SCOPED_TRACE(name);
        Counted_map m = Multi_map::empty<std::string, Multi_counted>();
        const Counted_map one = Multi_map::singleton(std::string("k"), Multi_counted(-1));
        // Reset after the singleton is built, so that its own copies are not counted.
        Multi_counted::transfers = 0;
        for (int64_t i = 0; i < n; ++i) {
            m = add(m, Multi_counted(i));
        }
        // One more add, the reason for n + 1 in the bound. The map it extends is still held by
        // one, so the new value must not show up there; the sizes 1 and 2 below check that.
        const Counted_map two = add(one, Multi_counted(-2));
        // Copying the list on each add would take 0 + 1 + ... + 1999 = 1999000 transfers, far
        // above the bound of 8004. The count is read before find, whose vector may need copies of
        // its own.
        EXPECT_LE(Multi_counted::transfers, 4 * (n + 1));
        const std::vector<Multi_counted> all = Multi_map::find(m, "k");
        ASSERT_EQ(all.size(), static_cast<size_t>(n));
        EXPECT_EQ(all.front().v, n - 1);
        EXPECT_EQ(all.back().v, 0);
        EXPECT_EQ(Multi_map::find(one, "k").size(), 1U);
        EXPECT_EQ(Multi_map::find(two, "k").size(), 2U);
    }
}

TEST(MultiMapTest, SexpForms) {
    auto read = [](const char* text) {
        return Multi_map::t_of_sexp(parenlib::Conv::string_of_sexp, parenlib::Conv::int_of_sexp,
                                    parenlib::Sexp::of_string(text));
    };
    Multi_ints m = read("((a (1 2)))");
    // Reading keeps the written order; it does not go through front insertion, which would give 2,
    // 1.
    EXPECT_EQ(Multi_map::find(m, "a"), (std::vector<int64_t>{1, 2}));
    // Reading can make a key with an empty list, although set with an empty list removes the key.
    // Since find gives the same result for this key and for an absent one, mem is what tells them
    // apart.
    Multi_ints hollow = read("((a ()))");
    EXPECT_TRUE(Multi_map::mem(hollow, "a"));
    EXPECT_TRUE(Multi_map::find(hollow, "a").empty());
    for (const Multi_ints& x : {m, hollow, multi_of({{"b", 1}, {"a", 2}, {"b", 3}})}) {
        parenlib::Sexp::t s = Multi_map::sexp_of_t<std::string, int64_t>(
            parenlib::Conv::sexp_of_string, parenlib::Conv::sexp_of_int, x);
        // Compares printed text: the map is printed, read back and printed again, and both texts
        // must agree, also for the key with the empty list.
        EXPECT_EQ(plinth::test::mach(Multi_map::sexp_of_t<std::string, int64_t>(
                      parenlib::Conv::sexp_of_string, parenlib::Conv::sexp_of_int,
                      read(plinth::test::mach(s).c_str()))),
                  plinth::test::mach(s));
    }
    EXPECT_EQ(plinth::test::mach(Multi_map::sexp_of_t<std::string, int64_t>(
                  parenlib::Conv::sexp_of_string, parenlib::Conv::sexp_of_int,
                  multi_of({{"b", 1}, {"a", 2}, {"b", 3}}))),
              "((a(2))(b(3 1)))");
}

}  // namespace
