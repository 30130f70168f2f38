/*
 * Runs the list operations on a million elements, where a function that used a stack frame per
 * element could exhaust the stack. Inputs are mostly the range from 0 to n - 1 and its reverse, so
 * the expected values follow from n by simple arithmetic. The first test writes its checks out one
 * by one; the second gathers the rest in a table whose rows reduce each result to one integer.
 */
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/lists/plinth_list.hpp"
#include "base/plinth/lib/lists/test/plinth_list_test_support.hpp"

namespace plinth {
namespace {

using test::list_support::cmp_int;
using test::list_support::ints;
using test::list_support::sexp_of_int;

// Many checks look at the last element or the length, which can be right only if the operation got
// through the whole list.
TEST(List, MillionElementListsTakeConstantStack) {
    const int64_t n = 1'000'000;
    const ints l = List::range(0, n);
    const ints r = List::rev(l);
    EXPECT_EQ(List::length(List::append(l, l)), 2 * n);
    EXPECT_EQ(List::map(l, [](int64_t x) { return x + 1; }).back(), n);
    EXPECT_EQ(List::fold_right(
                  l, [](int64_t x, int64_t acc) { return x + acc; }, int64_t{0}),
              n * (n - 1) / 2);
    EXPECT_EQ(List::sort(r, cmp_int), l);
    // Every value occurs twice in the joined list; one copy of each remains, in ascending order.
    EXPECT_EQ(List::dedup(List::append(l, r)), l);
    // 5 is the one value that occurs twice, and its second copy lies at the far end.
    EXPECT_EQ(List::find_a_dup(List::append(l, ints{5})), 5);
    EXPECT_EQ(List::unzip(List::zip_exn(l, r)), std::pair(l, r));
    EXPECT_EQ(
        List::map3_exn(l, l, l, [](int64_t a, int64_t b, int64_t c) { return a + b + c; }).back(),
        3 * (n - 1));
    EXPECT_EQ(List::length(List::permute(l)), n);
    EXPECT_EQ(List::last_exn(List::concat_map(l, [](int64_t x) { return ints{x, x}; })), n - 1);
    // A break after each odd number gives the pairs {0, 1}, {2, 3} and so on, n / 2 groups.
    EXPECT_EQ(List::length(List::group(l, [](int64_t a, int64_t) { return a % 2 == 1; })), n / 2);
    EXPECT_EQ(List::merge(l, l, cmp_int).size(), 2u * n);
    EXPECT_EQ(List::length(*List::transpose(List::t<ints>{l})), n);
    EXPECT_EQ(List::init(n, [](int64_t i) { return i; }), l);
    EXPECT_EQ(List::slice(l, -2, 0), (ints{n - 2, n - 1}));
    EXPECT_EQ(List::length(List::filter(l, [](int64_t x) { return x % 2 == 0; })), n / 2);
    // Choosing one element from each one-element list can be done in a single way, so all returns
    // one list, equal to l.
    const auto singletons = List::map(l, [](int64_t x) { return ints{x}; });
    EXPECT_EQ(List::all(singletons), List::t<ints>{l});
    EXPECT_EQ(List::concat(singletons), l);
    EXPECT_EQ(List::compare(l, r, cmp_int), -1);
    EXPECT_TRUE(List::is_sorted(l, cmp_int));
}

TEST(List, MillionElementListsThroughTheRestOfTheModule) {
    const int64_t n = 1'000'000;
    const ints l = List::range(0, n);
    auto even = [](int64_t x) { return x % 2 == 0; };
    auto some_even = [](int64_t x) { return x % 2 == 0 ? std::optional(x) : std::nullopt; };
    // Booleans are turned into 1 or 0 and lists into a length or one element, so all rows share
    // one result type.
    struct row {
        const char* name;
        std::function<int64_t()> run;
        int64_t expected;
    };
    const row rows[] = {
        {"rev_map", [&] { return List::rev_map(l, [](int64_t x) { return x; }).front(); }, n - 1},
        {"mapi", [&] { return List::mapi(l, [](int64_t i, int64_t x) { return i + x; }).back(); },
         2 * (n - 1)},
        {"rev_append", [&] { return List::length(List::rev_append(l, l)); }, 2 * n},
        {"filter_map", [&] { return List::length(List::filter_map(l, some_even)); }, n / 2},
        {"rev_filter_mapi",
         [&] {
             return List::rev_filter_mapi(l, [](int64_t, int64_t x) { return std::optional(x); })
                 .front();
         },
         n - 1},
        {"partition_tf", [&] { return List::length(List::partition_tf(l, even).second); }, n / 2},
        {"split_n", [&] { return List::length(List::split_n(l, n / 4).second); }, 3 * n / 4},
        {"take_while",
         [&] { return List::length(List::take_while(l, [](int64_t) { return true; })); }, n},
        {"drop_while",
         [&] { return List::length(List::drop_while(l, [](int64_t x) { return x < 10; })); },
         n - 10},
        {"concat_no_order",
         [&] {
             // The result begins with the last element of an input, not with 0 as an ordered
             // concatenation would.
             return List::concat_no_order(List::t<ints>{l, l}).front();
         },
         n - 1},
        {"cartesian_product", [&] { return List::length(List::cartesian_product(l, ints{0})); }, n},
        {"count", [&] { return List::count(l, even); }, n / 2},
        {"exists", [&] { return int64_t{List::exists(l, [&](int64_t x) { return x == n - 1; })}; },
         1},
        {"find_map",
         [&] {
             // Only the last element matches, so the search has to cross the whole list.
             return *List::find_map(
                 l, [&](int64_t x) { return x == n - 1 ? std::optional(x) : std::nullopt; });
         },
         n - 1},
        {"fold2_exn",
         [&] {
             // Adds 1 for each odd element, and half of the range is odd.
             return List::fold2_exn(l, l, int64_t{0},
                                    [](int64_t acc, int64_t a, int64_t) { return acc + (a & 1); });
         },
         n / 2},
        {"for_all2_exn", [&] { return int64_t{List::for_all2_exn(l, l, std::equal_to<>())}; }, 1},
        {"equal", [&] { return int64_t{List::equal(l, l, std::equal_to<>())}; }, 1},
        {"contains_dup", [&] { return int64_t{List::contains_dup(l)}; }, 0},
        {"sub", [&] { return List::length(List::sub(l, 1, n - 2)); }, n - 2},
        {"to_string",
         [&] {
             // The remainder keeps each element to one character; the other n + 1 characters come
             // from the list format.
             return static_cast<int64_t>(
                 List::to_string(l, [](int64_t x) { return std::to_string(x % 10); }).size());
         },
         2 * n + 1},
        {"Assoc.find", [&] { return *List::Assoc::find(List::zip_exn(l, l), n - 1); }, n - 1},
        {"sexp round trip",
         [&] {
             return List::length(
                 List::t_of_sexp(parenlib::Conv::int_of_sexp, List::sexp_of_t(sexp_of_int, l)));
         },
         n},
        {"groupi",
         [&] {
             // Breaks fall before the elements at 1000, 2000 and so on up to 999'000. These 999
             // breaks give 1000 groups; index 0 has no element before it to be parted from.
             return List::length(
                 List::groupi(l, [](int64_t i, int64_t, int64_t) { return i % 1000 == 0; }));
         },
         n / 1000},
        {"reduce",
         [&] { return *List::reduce(l, [](int64_t a, int64_t b) { return a > b ? a : b; }); },
         n - 1},
        {"join",
         [&] {
             return List::length(List::join(List::t<ints>{l, l}));
         },
         2 * n},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.run(), r.expected);
    }
}

}  // namespace
}  // namespace plinth
