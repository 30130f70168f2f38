/*
 * Checks maps that keep a running fold per key: Sum starts from 0 and adds, Product starts from 1
 * and multiplies, and Cons pushes onto the front of a list. Operations such as add, set and remove
 * hand back the resulting map, so the tests assign it to a variable before looking again. Results
 * are compared through sorted association lists or through S-expressions, which carry accumulated
 * values rather than the additions behind them.
 */
#include "base/plinth/extended/lib/containers/fold_map.hpp"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/reader.hpp"

namespace {

using plinth_extended::Fold_map::Cons;
using plinth_extended::Fold_map::Product;
using plinth_extended::Fold_map::Sum;
using Fold_pairs = std::vector<std::pair<std::string, int64_t>>;

TEST(FoldMapTest, FindGivesTheInitialValueForAnAbsentKey) {
    EXPECT_EQ(Sum::find(Sum::empty<std::string>(), "a"), 0);
    EXPECT_EQ(Product::find(Product::empty<std::string>(), "a"), 1);
    EXPECT_TRUE((Cons::find(Cons::empty<std::string, int64_t>(), "a").empty()));
    // A lookup cannot tell an absent key from one whose total happens to be 0; mem can.
    EXPECT_FALSE(Sum::mem(Sum::empty<std::string>(), std::string("a")));
}

TEST(FoldMapTest, AddFoldsInOrder) {
    auto c = Cons::empty<std::string, int64_t>();
    for (int64_t x : {1, 2, 3}) {
        c = Cons::add(c, "k", x);
    }
    // Adding 1, 2, 3 conses each onto the front, so the newest value comes first.
    EXPECT_EQ(Cons::find(c, "k"), (std::vector<int64_t>{3, 2, 1}));
    EXPECT_EQ(Cons::find(Cons::singleton(std::string("k"), int64_t{4}), "k"),
              (std::vector<int64_t>{4}));

    Fold_pairs pairs{{"a", 1}, {"b", 5}, {"a", 2}};
    auto sums = Sum::of_list(pairs);
    // The two entries for "a" fold from 0: 0 + 1 + 2 = 3.
    EXPECT_EQ(Sum::to_alist(sums), (Fold_pairs{{"a", 3}, {"b", 5}}));
    // The same pairs fold from 1 here: 1 * 1 * 2 = 2 for "a" and 1 * 5 = 5 for "b".
    EXPECT_EQ(Product::to_alist(Product::of_list(pairs)), (Fold_pairs{{"a", 2}, {"b", 5}}));
    EXPECT_EQ(Sum::length(sums), 2);
    EXPECT_EQ(Sum::keys(sums), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Sum::data(sums), (std::vector<int64_t>{3, 5}));
    EXPECT_TRUE(Sum::exists(sums, [](int64_t v) { return v == 5; }));
    EXPECT_FALSE(Sum::for_all(sums, [](int64_t v) { return v == 5; }));
    EXPECT_EQ(
        Sum::to_alist(Sum::filter(sums, [](const std::string& k, int64_t) { return k == "b"; })),
        (Fold_pairs{{"b", 5}}));
    EXPECT_EQ(Sum::find(Sum::singleton(std::string("x"), int64_t{7}), "x"), 7);
}

TEST(FoldMapTest, SetStoresAValueUnfoldedAndRemoveForgetsIt) {
    // Folding would have given 1 + 10 = 11; set replaces the total, and the later add continues
    // from it: 10 + 5 = 15.
    auto m = Sum::set(Sum::of_list(Fold_pairs{{"a", 1}}), std::string("a"), int64_t{10});
    EXPECT_EQ(Sum::find(m, "a"), 10);
    m = Sum::add(m, "a", 5);
    EXPECT_EQ(Sum::find(m, "a"), 15);
    m = Sum::remove(m, std::string("a"));
    EXPECT_EQ(Sum::find(m, "a"), 0);
    // The 0 found above is also what an absent key gives, so mem and is_empty are needed to show
    // that the binding is gone.
    EXPECT_FALSE(Sum::mem(m, std::string("a")));
    EXPECT_TRUE(Sum::is_empty(m));
}

TEST(FoldMapTest, SexpValuesAreAccumulatedValues) {
    auto sums = Sum::of_list(Fold_pairs{{"b", 2}, {"a", 1}, {"b", 3}});
    parenlib::Sexp::t s = Sum::sexp_of_t<std::string>(parenlib::Conv::sexp_of_string, sums);
    EXPECT_EQ(plinth::test::mach(s), "((a 1)(b 5))");
    auto back = Sum::t_of_sexp(parenlib::Conv::string_of_sexp, s);
    EXPECT_EQ(Sum::to_alist(back), Sum::to_alist(sums));
    // Read as it stands: a product of 0 is not folded from 1.
    auto products =
        Product::t_of_sexp(parenlib::Conv::string_of_sexp, parenlib::Sexp::of_string("((a 0))"));
    EXPECT_EQ(Product::find(products, "a"), 0);

    auto c = Cons::add(Cons::add(Cons::empty<std::string, int64_t>(), "a", 1), "a", 2);
    parenlib::Sexp::t cs = Cons::sexp_of_t<std::string, int64_t>(parenlib::Conv::sexp_of_string,
                                                                 parenlib::Conv::sexp_of_int, c);
    EXPECT_EQ(plinth::test::mach(cs), "((a(2 1)))");
    auto cback = Cons::t_of_sexp(parenlib::Conv::string_of_sexp, parenlib::Conv::int_of_sexp, cs);
    // Reading back must not cons the elements again from the front, which would turn (2 1) into 1,
    // 2.
    EXPECT_EQ(Cons::find(cback, "a"), (std::vector<int64_t>{2, 1}));
    // The value's own converter fails on x, and its message has to reach the caller.
    EXPECT_EQ(plinth::test::of_sexp_message([] {
                  Sum::t_of_sexp(parenlib::Conv::string_of_sexp,
                                 parenlib::Sexp::of_string("((a x))"));
              }),
              "int_of_sexp: (Failure int_of_string)");
}

}  // namespace
