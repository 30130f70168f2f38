/*
 * Exercises what a program gets from the internal prelude namespace: list deduplication,
 * comparison of the special field types, S-expression conversion of big numbers, and the short
 * module names and operators. The tests sit inside that namespace, so unqualified calls also prove
 * that the names are in scope.
 */
#include "base/plinth/lib/prelude/std_internal.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace plinth::Std_internal {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Compares without subtracting, so operands far apart cannot overflow.
int three_way(int64_t a, int64_t b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

TEST(StdInternal, DeduplicationKeepsFirstOccurrences) {
    std::vector<int64_t> l{3, 1, 3, 2, 1};
    EXPECT_THAT(List::stable_dedup(l), ElementsAre(3, 1, 2));
    // Takes only the comparison and returns a function, which is then reused on several lists, the
    // empty one included. Its result keeps input order, not the order of the comparison: 3 stays
    // ahead of 1.
    auto dedup = List::stable_dedup_involving_an_application_of_the_set_functor(three_way);
    EXPECT_THAT(dedup(l), ElementsAre(3, 1, 2));
    EXPECT_THAT(dedup(std::vector<int64_t>{}), IsEmpty());
    EXPECT_THAT(dedup(std::vector<int64_t>{1, 1}), ElementsAre(1));
    // The list module's own operations are there too.
    EXPECT_THAT(List::rev(std::vector<int64_t>{1, 2}), ElementsAre(2, 1));
}

TEST(StdInternal, FieldTypeComparisons) {
    EXPECT_EQ(compare_sexp_option(three_way, sexp_option<int64_t>(), sexp_option<int64_t>()), 0);
    // A present value sorts before an empty one, the reverse of what `std::optional` does with
    // `<`.
    EXPECT_EQ(compare_sexp_option(three_way, sexp_option<int64_t>(1), sexp_option<int64_t>()), -1);
    EXPECT_EQ(compare_sexp_option(three_way, sexp_option<int64_t>(), sexp_option<int64_t>(1)), 1);
    EXPECT_EQ(compare_sexp_list(three_way, sexp_list<int64_t>{}, sexp_list<int64_t>{1}), -1);
    // Length decides before the elements do: two 5s come before three 1s, though 5 is greater than
    // 1.
    EXPECT_EQ(
        compare_sexp_array(three_way, sexp_array<int64_t>{5, 5}, sexp_array<int64_t>{1, 1, 1}), -1);
    EXPECT_EQ(compare_sexp_opaque(three_way, int64_t{1}, int64_t{1}), 0);
}

TEST(StdInternal, PreludeAndConvertersAreInScope) {
    EXPECT_TRUE(implies(false, true));
    EXPECT_EQ(sexp_of_int(3), parenlib::Sexp::atom("3"));
    EXPECT_EQ(Sexp::to_string_mach(sexp_of_decimal(0.5)), "0.5");
}

TEST(StdInternal, ArbitraryPrecisionNumbersRoundTrip) {
    // Thirty digits do not fit in 64 bits, so a conversion passing through a machine integer would
    // lose some.
    const parenlib::Sexp::t big = parenlib::Sexp::atom("123456789012345678901234567890");
    EXPECT_EQ(Big_int::sexp_of_t(Big_int::t_of_sexp(big)), big);
    const parenlib::Sexp::t n = parenlib::Sexp::atom("98765432109876543210");
    EXPECT_EQ(Nat::sexp_of_t(Nat::t_of_sexp(n)), n);
    // Ratios are reduced on the way, so the text 2/4 comes back as 1/2; only the value round-trips
    // here.
    const Ratio::t half = Ratio::t_of_sexp(parenlib::Sexp::atom("2/4"));
    EXPECT_EQ(Ratio::sexp_of_t(half), parenlib::Sexp::atom("1/2"));
    EXPECT_EQ(Num::sexp_of_t(Num::t_of_sexp(parenlib::Sexp::atom("7"))), parenlib::Sexp::atom("7"));
}

TEST(StdInternal, ShortNamesAndOperators) {
    namespace S = ::plinth::Std_internal;
    // The qualified names go through an alias, the way an outside program would write them.
    S::Queue::t<int64_t> q = S::Queue::create<int64_t>();
    S::Queue::enqueue(q, int64_t{1});
    S::Stack::t<int64_t> st = S::Stack::create<int64_t>();
    S::Stack::push(st, int64_t{2});
    auto table = S::Hashtbl::create<std::string, int64_t>(S::String::hashable());
    S::Hashtbl::set(table, "a", 3);
    // One value from each container: 1 + 2 + 3. The reads of the queue and the stack also remove
    // their elements.
    EXPECT_EQ(S::Queue::dequeue_exn(q) + S::Stack::pop_exn(st) + *S::Hashtbl::find_ptr(table, "a"),
              6);
    EXPECT_EQ(S::Char::to_int('a'), 97);
    EXPECT_EQ(S::Int32::max_value, int32_t{2147483647});

    // The result is not negative for a positive divisor: -7 = 3 * -3 + 2, where the built-in `%`
    // gives -1.
    EXPECT_EQ(S::modulo(-7, 3), 2);
    // Rounds toward negative infinity: -3.5 becomes -4, where the built-in division gives -3.
    EXPECT_EQ(S::floor_div(-7, 2), -4);
    EXPECT_EQ(S::float_div(1, 4), 0.25);
    EXPECT_THAT(S::append(std::vector<int64_t>{1}, std::vector<int64_t>{2}), ElementsAre(1, 2));
    // A negative bound counts from the end, and a stop of 0 means the end itself: with four
    // elements, -2 starts at index 2 and yields 3 and 4.
    EXPECT_THAT(S::slice(std::vector<int64_t>{1, 2, 3, 4}, -2, 0), ElementsAre(3, 4));
    // The stop is exclusive: -1 becomes 5 - 1 = 4, so indices 1 to 3 remain.
    EXPECT_EQ(S::slice(std::string_view("hello"), 1, -1), "ell");
    // Robust comparison has a tolerance: a gap of 1e-9 counts as equal, a gap of 0.1 does not.
    EXPECT_TRUE(S::robustly_eq(1.0, 1.0 + 1e-9));
    EXPECT_TRUE(S::robustly_lt(1.0, 1.1) && S::robustly_ne(1.0, 1.1));
    EXPECT_EQ(S::robustly_compare(1.0, 1.0 - 1e-9), 0);
    EXPECT_EQ(S::round(2.5), Float::round(2.5));
    EXPECT_EQ(S::sprintf("%d-%s", int64_t{3}, "x"), "3-x");
    int64_t n = 0;
    std::string word;
    // The targets are passed by name, not by address, and are filled in the order of the
    // conversions.
    S::sscanf("3-x", "%d-%s", n, word);
    EXPECT_EQ(S::sprintf("%d %s", n, word), "3 x");
    EXPECT_EQ(S::bin_size_int(300), 3);
}

}  // namespace
}  // namespace plinth::Std_internal
