/*
 * Exercises the pair and triple helpers: comparison, mapping, currying, s-expression conversion
 * and hashed or ordered keys. Call counters show that a later component is left alone once an
 * earlier one has decided the result. The conversion tests feed in wrong shapes and compare the
 * full error text, so rewording a message breaks them. The hashing test pins exact numbers, so a
 * change to the mixing formula shows up there.
 */
#include "base/plinth/lib/containers/tuple.hpp"

#include <cstdint>
#include <string>
#include <tuple>
#include <utility>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/space_safe_tuple.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"

namespace {

using namespace plinth;
using parenlib::Conv::int_of_sexp;
using parenlib::Conv::sexp_of_int;
using parenlib::Conv::sexp_of_string;
using parenlib::Conv::string_of_sexp;

// An integer comparison that counts its calls.
struct counting_compare {
    // Points at a counter owned by the test, so copies of the comparison share one count and the
    // const call operator can still update it.
    int* calls;
    int operator()(int64_t a, int64_t b) const {
        ++*calls;
        return a < b ? -1 : a > b ? 1 : 0;
    }
};

TEST(Tuple, pair_comparison_and_equality_are_lazy) {
    int first = 0;
    int second = 0;
    const counting_compare c1{&first}, c2{&second};
    // 1 < 2 settles the result, so the second comparison must not run and `second` stays 0.
    EXPECT_EQ(Tuple::T2::compare(c1, c2, std::pair<int64_t, int64_t>{1, 9}, {2, 0}), -1);
    EXPECT_EQ(second, 0);
    // The first components tie at 1, so 2 against 3 decides and the second comparison runs exactly
    // once.
    EXPECT_EQ(Tuple::T2::compare(c1, c2, std::pair<int64_t, int64_t>{1, 2}, {1, 3}), -1);
    EXPECT_EQ(second, 1);
    auto eq_second = [&](int64_t a, int64_t b) {
        ++second;
        return a == b;
    };
    // `eq_second` counts in the same variable, which still holds 1 from the comparison above.
    second = 0;
    EXPECT_FALSE(
        Tuple::T2::equal(std::equal_to<>{}, eq_second, std::pair<int64_t, int64_t>{1, 2}, {2, 2}));
    EXPECT_EQ(second, 0);
    EXPECT_TRUE(Tuple::T3::equal(std::equal_to<>{}, std::equal_to<>{}, std::equal_to<>{},
                                 std::tuple(1, 2, 3), std::tuple(1, 2, 3)));
    // The first two components tie, so 4 against 3 gives the positive result.
    EXPECT_EQ(
        Tuple::T3::compare(c1, c1, c1, std::tuple<int64_t, int64_t, int64_t>(1, 2, 4), {1, 2, 3}),
        1);
}

TEST(Tuple, pair_and_triple_operations) {
    EXPECT_EQ(Tuple::T2::swap(std::pair(1, std::string("a"))), std::pair(std::string("a"), 1));
    EXPECT_EQ(Tuple::T2::map1([](int x) { return x + 1; }, std::pair(1, 2)), std::pair(2, 2));
    EXPECT_EQ(Tuple::T2::map2([](int x) { return x + 1; }, std::pair(1, 2)), std::pair(1, 3));
    // Subtraction makes argument order visible: 5 - 2 is 3, while swapped arguments would give -3.
    EXPECT_EQ(Tuple::T2::curry([](std::pair<int, int> p) { return p.first - p.second; })(5, 2), 3);
    EXPECT_EQ(Tuple::T2::uncurry([](int a, int b) { return a - b; })(std::pair(5, 2)), 3);
    const auto t = Tuple::T3::create(1, 2, 3);
    EXPECT_EQ(Tuple::T3::get3(t), 3);
    EXPECT_EQ(Tuple::T3::map3([](int x) { return x * 10; }, t), std::tuple(1, 2, 30));
    EXPECT_EQ(Tuple::T3::uncurry([](int a, int b, int c) { return a + b + c; })(t), 6);
    EXPECT_EQ(Space_safe_tuple::T3::get3(Space_safe_tuple::T3::create(1, 2, 'c')), 'c');
}

TEST(Tuple, readers_want_the_exact_size) {
    auto read2 = [](const char* s) {
        return Tuple::T2::t_of_sexp(int_of_sexp, string_of_sexp, parenlib::Sexp::of_string(s));
    };
    EXPECT_EQ(read2("(1 a)"), (std::pair<int64_t, std::string>(1, "a")));
    // A list that is too long, a bare atom and an empty list must all give the same size message.
    for (const char* bad : {"(1 a b)", "a", "()"}) {
        EXPECT_EQ(test::of_sexp_message([&] { read2(bad); }),
                  "tuple.ml.T2.t_of_sexp: tuple of size 2 expected")
            << bad;
    }
    EXPECT_EQ(test::of_sexp_message([] {
                  Tuple::T3::t_of_sexp(int_of_sexp, int_of_sexp, int_of_sexp,
                                       parenlib::Sexp::of_string("(1 2)"));
              }),
              "tuple.ml.T3.t_of_sexp: tuple of size 3 expected");
    EXPECT_EQ(parenlib::Sexp::to_string_mach(
                  Tuple::T3::sexp_of_t(sexp_of_int, sexp_of_string, sexp_of_int,
                                       std::tuple<int64_t, std::string, int64_t>(1, "b", 2))),
              "(1 b 2)");
    using S = Tuple::Sexpable<Int::description, String::description>;
    EXPECT_EQ(test::of_sexp_message([] { S::t_of_sexp(parenlib::Sexp::atom("x")); }),
              "tuple.ml.Sexpable.t_of_sexp: tuple of size 2 expected");
    EXPECT_EQ(parenlib::Sexp::to_string_mach(S::sexp_of_t({3, "c"})), "(3 c)");
}

TEST(Tuple, pair_keys_hash_with_65599) {
    using H = Tuple::Hashable_t<Int::description, Int::description>;
    // The sums below assume that an integer such as 7 hashes to itself, so the test stops here if
    // it does not.
    ASSERT_EQ(Int::description::hash(7), 7);
    // The first component is added to 65599 times the second: 2 + 65599 * 1 = 65601.
    EXPECT_EQ(H::hash({2, 1}), 65601);
    // The product is below 2^57, so the expected value is computed without signed overflow. Its
    // low 40 bits are zero, so the 30-bit mask leaves 0.
    EXPECT_EQ(H::hash({0, int64_t{1} << 40}), (65599 * (int64_t{1} << 40)) & 0x3FFFFFFF);
    EXPECT_EQ(H::compare({1, 9}, {2, 0}), -1);
    auto table = H::Table::create<std::string>();
    Plinth_hashtbl::set(table, std::pair<int64_t, int64_t>{2, 1}, std::string("x"));
    // The lookup builds a fresh pair, so it succeeds only if keys are matched by value.
    EXPECT_EQ(Plinth_hashtbl::find(table, {2, 1}), "x");
    using C = Tuple::Comparable<Int::description, Int::description>;
    EXPECT_TRUE(C::lt({1, 2}, {1, 3}));
    EXPECT_EQ(C::compare({2, 0}, {1, 9}), 1);
}

}  // namespace
