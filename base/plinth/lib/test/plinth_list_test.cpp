/*
 * Pins the results of `List` operations, along with their exact error texts, the order in which
 * callbacks run and the S-expression forms. Many tests are tables of rows walked by one loop, with
 * a trace naming the row that failed. Failures are checked by running a lambda under `message_of`
 * or `rendering_of`, and a `recorder` logs the arguments callbacks receive. The last two tests
 * repeat much of the module on a million elements, where a stack frame per element would risk
 * running out of stack. Each test builds its own lists and random states, so they can run in any
 * order.
 */
#include "base/plinth/lib/plinth_list.hpp"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/sexp/conv_error.hpp"
#include "base/sexp/exn_converter.hpp"
#include "base/sexp/printer.hpp"

namespace plinth {
namespace {

using ints = List::t<int64_t>;
using List::bound_kind;
// Short names that keep the rows of the range table readable.
constexpr bound_kind inc = bound_kind::inclusive;
constexpr bound_kind exc = bound_kind::exclusive;

// The message of the Invalid_argument (or Failure) `f` raises, or "no exception".
template <typename F>
std::string message_of(F&& f) {
    // Only `Text_exception` is caught. Another exception type passes through and fails the test
    // under its own name, and a missing one gives a text that matches no expected message.
    try {
        f();
    } catch (const parenlib::Text_exception& e) {
        return e.message();
    }
    return "no exception";
}

// Catches any std::exception, so it also serves exceptions that are not a `Text_exception`. The
// result is the exception's whole S-expression in compact form, with constructor name and
// arguments.
template <typename F>
std::string rendering_of(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return parenlib::Sexp::to_string_mach(parenlib::Conv::sexp_of_exn(e));
    }
    return "no exception";
}

// Comparing, where a subtraction could overflow, gives exactly -1, 0 or 1. The million-element
// test relies on that when it expects -1 from `List::compare`.
int cmp_int(int64_t a, int64_t b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

TEST(List, RangeTable) {
    struct row {
        int64_t stride, start;
        bound_kind start_kind;
        int64_t stop;
        bound_kind stop_kind;
        ints expected;
    };
    // Steps go from start by the stride until they pass the stop. Stride 3 from 4 gives 4, 7, 10,
    // 13 for both 14 exclusive and 13 inclusive. An exclusive start drops just the first value, so
    // 4 to 10 exclusive leaves 7. A stride pointing away from the stop gives an empty list and no
    // error.
    const row rows[] = {
        {1, 3, inc, 1, exc, {}},
        {1, 3, inc, 3, exc, {}},
        {1, 3, inc, 4, exc, {3}},
        {1, 3, inc, 8, exc, {3, 4, 5, 6, 7}},
        {1, 3, exc, 4, exc, {}},
        {1, 3, exc, 4, inc, {4}},
        {1, 3, inc, 3, inc, {3}},
        {3, 4, inc, 10, exc, {4, 7}},
        {3, 4, inc, 11, exc, {4, 7, 10}},
        {3, 4, inc, 14, exc, {4, 7, 10, 13}},
        {3, 4, inc, 13, inc, {4, 7, 10, 13}},
        {3, 4, exc, 10, exc, {7}},
        {3, 4, exc, 13, inc, {7, 10, 13}},
        {-1, 3, inc, 3, exc, {}},
        {-1, 4, inc, 3, exc, {4}},
        {-1, 8, inc, 3, exc, {8, 7, 6, 5, 4}},
        {-1, 1, inc, 3, inc, {}},
        {-1, 8, exc, 3, inc, {7, 6, 5, 4, 3}},
        {-3, 10, inc, 4, exc, {10, 7}},
        {-3, 10, inc, 0, exc, {10, 7, 4, 1}},
        {-3, 10, inc, 1, inc, {10, 7, 4, 1}},
        {-3, 10, exc, 4, exc, {7}},
        {-3, 10, exc, 0, inc, {7, 4, 1}},
    };
    for (const row& r : rows) {
        // The kinds print as 1 for inclusive and 0 for exclusive, start first.
        SCOPED_TRACE(testing::Message()
                     << "stride " << r.stride << " " << r.start << ".." << r.stop << " kinds "
                     << (r.start_kind == inc) << (r.stop_kind == inc));
        EXPECT_EQ(List::range(r.start, r.stop,
                              {.stride = r.stride, .start = r.start_kind, .stop = r.stop_kind}),
                  r.expected);
        // Negating stride and both values negates every element, in the same order.
        EXPECT_EQ(List::range(-r.start, -r.stop,
                              {.stride = -r.stride, .start = r.start_kind, .stop = r.stop_kind}),
                  List::map(r.expected, [](int64_t x) { return -x; }));
    }
}

TEST(List, RangeRejectsZeroStrideAndDefaultsToInclusiveExclusive) {
    EXPECT_EQ(message_of([] { return List::range(1, 5, {.stride = 0}); }),
              "Plinth_list.range: stride must be non-zero");
    // With start 5 and stop 1 there might be nothing to produce, yet the zero stride is still
    // rejected, so the check cannot be left to the stepping loop.
    EXPECT_EQ(message_of([] { return List::range(5, 1, {.stride = 0, .start = exc}); }),
              "Plinth_list.range: stride must be non-zero");
    // With no options the stride is 1, the start is included and the stop is not, hence 99'999
    // elements ending at 99'999.
    const ints l = List::range(1, 100'000);
    ASSERT_EQ(l.size(), 99'999u);
    EXPECT_EQ(l.front(), 1);
    EXPECT_EQ(l.back(), 99'999);
    // There is no room below the smallest int64_t, so an implementation that computed start - 1
    // would overflow here.
    EXPECT_EQ(List::length(List::range(INT64_MIN, INT64_MIN + 3)), 3);
}

TEST(List, AccessFailuresCarryTheirTexts) {
    const ints l = {1, 2, 3};
    // An index outside the list, negative or equal to the length, gives an empty optional and does
    // not throw.
    EXPECT_EQ(List::nth(l, -1), std::nullopt);
    EXPECT_EQ(List::nth(l, 2), 3);
    EXPECT_EQ(List::nth(l, 3), std::nullopt);
    // The text carries both the index asked for and the length, and negative indexes use the same
    // wording as those past the end.
    EXPECT_EQ(message_of([&] { return List::nth_exn(l, 5); }),
              "List.nth_exn 5 called on list of length 3");
    EXPECT_EQ(message_of([&] { return List::nth_exn(l, -1); }),
              "List.nth_exn -1 called on list of length 3");
    EXPECT_EQ(message_of([] { return List::hd_exn(ints{}); }), "hd");
    EXPECT_EQ(message_of([] { return List::tl_exn(ints{}); }), "tl");
    EXPECT_EQ(List::tl_exn(l), (ints{2, 3}));
    EXPECT_EQ(List::hd(ints{}), std::nullopt);
    EXPECT_EQ(List::tl(ints{}), std::nullopt);
    EXPECT_EQ(List::last_exn(l), 3);
    EXPECT_EQ(List::last(ints{}), std::nullopt);
    // Messages are compared whole, so the mix of `List.` and `Plinth_list.` prefixes and the bare
    // "hd" and "tl" must be kept as they are.
    EXPECT_EQ(message_of([] { return List::last_exn(ints{}); }), "Plinth_list.last");
    EXPECT_EQ(message_of([] { return List::reduce_exn(ints{}, std::plus<>()); }),
              "List.reduce_exn");
    // The optional form turns the empty list into no value where `reduce_exn` raises.
    EXPECT_EQ(List::reduce(ints{}, std::plus<>()), std::nullopt);
    EXPECT_THROW(List::find_exn(l, [](int64_t x) { return x > 3; }), parenlib::Not_found);
}

TEST(List, AppendingAndReversing) {
    EXPECT_EQ(List::rev_append(ints{1, 2, 3}, ints{4, 5, 6}), (ints{3, 2, 1, 4, 5, 6}));
    EXPECT_EQ(List::append(ints{1, 2, 3}, ints{4, 5, 6}), (ints{1, 2, 3, 4, 5, 6}));
    // The first list comes out reversed in front of the second, but with an empty second list it
    // keeps its order. The test pins both outcomes, so callers can count on the elements but not
    // on one fixed order.
    EXPECT_EQ(List::unordered_append(ints{1, 2}, ints{3}), (ints{2, 1, 3}));
    EXPECT_EQ(List::unordered_append(ints{1, 2}, ints{}), (ints{1, 2}));
    // The mapped elements are pushed one by one onto the front of the second list, so 1 to 5
    // doubled come out as 10 down to 2 before the 6.
    EXPECT_EQ(List::rev_map_append(ints{1, 2, 3, 4, 5}, ints{6}, [](int64_t x) { return 2 * x; }),
              (ints{10, 8, 6, 4, 2, 6}));
    // For each size the length, the last element and the whole prefix are checked, so an element
    // lost, repeated or moved anywhere in the first list is noticed.
    for (int64_t n : {4, 5, 5010, 5011}) {
        SCOPED_TRACE(n);
        const ints a = List::range(0, n);
        const ints b = List::append(a, ints{-1});
        ASSERT_EQ(List::length(b), n + 1);
        EXPECT_EQ(List::last_exn(b), -1);
        EXPECT_EQ(List::take(b, n), a);
    }
    // The empty inner list leaves no trace, and the result is 1 to 12 because the range's stop is
    // exclusive.
    EXPECT_EQ(List::concat(List::t<ints>{{1, 2, 3, 4}, {5, 6, 7}, {8, 9, 10}, {}, {11, 12}}),
              List::range(1, 13));
    EXPECT_EQ(List::concat(List::t<ints>{{}}), ints{});
    // Despite the name the outcome is fixed here: the whole concatenation reversed, 4, 3, 2, 1.
    EXPECT_EQ(List::concat_no_order(List::t<ints>{{1, 2}, {3, 4}}), (ints{4, 3, 2, 1}));
}

// Records the arguments its callbacks see, so that tests pin the order of calls.
struct recorder {
    ints seen;
    // The callback holds a pointer to the recorder, so the recorder has to outlive it.
    auto id() {
        return [this](int64_t x) {
            seen.push_back(x);
            return x;
        };
    }
    // The answer is constant, so how many elements get logged shows whether the operation stops
    // early or visits the whole list.
    auto pred(bool answer) {
        return [this, answer](int64_t x) {
            seen.push_back(x);
            return answer;
        };
    }
};

TEST(List, CallbacksRunInTheStatedOrder) {
    const ints l = {1, 2, 3, 4};
    struct row {
        const char* name;
        // The operation's result is discarded and only the log in the recorder is compared.
        std::function<void(recorder&)> run;
        ints expected;
    };
    const row rows[] = {
        {"map", [&](recorder& r) { List::map(l, r.id()); }, {1, 2, 3, 4}},
        {"rev_map", [&](recorder& r) { List::rev_map(l, r.id()); }, {1, 2, 3, 4}},
        {"filter", [&](recorder& r) { List::filter(l, r.pred(true)); }, {1, 2, 3, 4}},
        {"exists stops at true", [&](recorder& r) { List::exists(l, r.pred(true)); }, {1}},
        {"for_all stops at false", [&](recorder& r) { List::for_all(l, r.pred(false)); }, {1}},
        {"count visits all", [&](recorder& r) { List::count(l, r.pred(true)); }, {1, 2, 3, 4}},
        {"find", [&](recorder& r) { List::find(l, r.pred(true)); }, {1}},
        {"init from the end",
         [&](recorder& r) { List::init(4, [&](int64_t i) { return r.id()(i); }); },
         {3, 2, 1, 0}},
        {"fold_right from the end",
         [&](recorder& r) {
             // The sum itself is not used. Logging `x` on each call shows that the walk starts at
             // the last element.
             List::fold_right(
                 l, [&](int64_t x, int64_t acc) { return r.id()(x) + acc; }, 0);
         },
         {4, 3, 2, 1}},
        {"fold",
         [&](recorder& r) { List::fold(l, 0, [&](int64_t, int64_t x) { return r.id()(x); }); },
         {1, 2, 3, 4}},
        {"take_while stops at the first failure",
         [&](recorder& r) { List::take_while(l, [&](int64_t x) { return r.id()(x) < 2; }); },
         {1, 2}},
        {"mem passes the searched value first",
         [&](recorder& r) {
             // Both arguments are packed into one number, searched value first: looking for 3 logs
             // 31 and then 32. The callback says yes at element 2, so the search stops there and
             // never reaches the real 3.
             List::mem(l, int64_t{3}, [&](int64_t a, int64_t x) {
                 r.seen.push_back(a * 10 + x);
                 return x == 2;
             });
         },
         {31, 32}},
        {"sort of one element calls nothing",
         [&](recorder& r) {
             // With a single element there is nothing to compare, so the log must stay empty.
             List::sort(ints{7}, [&](int64_t a, int64_t b) { return cmp_int(r.id()(a), b); });
         },
         {}},
        {"map2_exn",
         [&](recorder& r) {
             // Logging the sums 2, 4, 6, 8 shows that elements are paired by position, from the
             // front.
             List::map2_exn(l, l, [&](int64_t a, int64_t b) { return r.id()(a + b); });
         },
         {2, 4, 6, 8}},
        {"exists2_exn stops at true",
         [&](recorder& r) {
             // Only the first argument is logged. The walk ends at 2, where the answer becomes
             // true.
             List::exists2_exn(l, l, [&](int64_t a, int64_t) { return r.id()(a) == 2; });
         },
         {1, 2}},
        {"for_all2_exn stops at false",
         [&](recorder& r) {
             List::for_all2_exn(l, l, [&](int64_t a, int64_t) { return r.id()(a) < 2; });
         },
         {1, 2}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // A fresh recorder per row keeps one row's log out of the next.
        recorder rec;
        r.run(rec);
        EXPECT_EQ(rec.seen, r.expected);
    }
}

TEST(List, IndexedOperations) {
    const List::t<std::string> words = {"one", "two", "three", "four"};
    EXPECT_EQ(List::mapi(words, [](int64_t i, const std::string& w) { return std::pair(i, w); }),
              (List::t<std::pair<int64_t, std::string>>{
                  {0, "one"}, {1, "two"}, {2, "three"}, {3, "four"}}));
    // Indexes 0 and 2 are kept, which hold 1 and 3. The index counts input positions, not the
    // elements kept so far.
    EXPECT_EQ(List::filter_mapi(ints{1, -1, 3},
                                [](int64_t i, int64_t x) {
                                    return i % 2 == 0 ? std::optional(x) : std::nullopt;
                                }),
              (ints{1, 3}));
    // 0 + 5 is 5 and 1 + 6 is 7, so the second element matches and comes back with its index.
    EXPECT_EQ(List::findi(ints{5, 6, 7}, [](int64_t i, int64_t x) { return i + x == 7; }),
              (std::pair<int64_t, int64_t>(1, 6)));
    // The callback takes the index first, then the accumulator, then the element: 0 * 10 + 1 * 20
    // = 20.
    EXPECT_EQ(List::foldi(ints{10, 20}, int64_t{0},
                          [](int64_t i, int64_t acc, int64_t x) { return acc + i * x; }),
              20);
    // The combination runs from the right, "2" + "3" and then "1" + "23". A fold from the left
    // with the same callback would give "213".
    EXPECT_EQ(List::fold_right(
                  List::t<std::string>{"1", "2"},
                  [](const std::string& x, std::string acc) { return x + acc; }, std::string("3")),
              "123");
}

TEST(List, GroupCutsRunsWhereBreakHolds) {
    const List::t<char> word = {'M', 'i', 's', 's', 'i', 's', 's', 'i', 'p', 'p', 'i'};
    auto strings = [](const List::t<List::t<char>>& groups) {
        return List::map(groups,
                         [](const List::t<char>& g) { return std::string(g.begin(), g.end()); });
    };
    using texts = List::t<std::string>;
    // The predicate sees two neighbours and answers whether to cut between them, so "differs"
    // leaves runs of equal letters together.
    EXPECT_EQ(strings(List::group(word, [](char a, char b) { return a != b; })),
              (texts{"M", "i", "ss", "i", "ss", "i", "pp", "i"}));
    EXPECT_EQ(strings(List::group(word, [](char, char) { return false; })), (texts{"Mississippi"}));
    // The index passed is that of the second neighbour: cuts fall before positions 3, 6 and 9,
    // giving groups of three and a rest of two.
    EXPECT_EQ(strings(List::groupi(word, [](int64_t i, char, char) { return i % 3 == 0; })),
              (texts{"Mis", "sis", "sip", "pi"}));
    EXPECT_EQ(List::group(ints{1, 2, 3, 4}, [](int64_t, int64_t b) { return b == 3; }),
              (List::t<ints>{{1, 2}, {3, 4}}));
    bool called = false;
    // An empty list gives no groups at all, not one empty group, and has no neighbours to ask
    // about.
    EXPECT_TRUE(List::group(ints{}, [&](int64_t, int64_t) { return called = true; }).empty());
    EXPECT_FALSE(called);
}

using tagged = std::pair<int64_t, char>;
// Looks at the number only, so pairs with equal numbers count as equal and their letters reveal
// whether the order was kept.
int by_first(const tagged& a, const tagged& b) {
    return cmp_int(a.first, b.first);
}

TEST(List, SortAndMergeKeepEqualElementsInOrder) {
    const List::t<tagged> l = {{2, 'a'}, {1, 'b'}, {2, 'c'}, {1, 'd'}, {0, 'e'}};
    const List::t<tagged> sorted = {{0, 'e'}, {1, 'b'}, {1, 'd'}, {2, 'a'}, {2, 'c'}};
    // The plain `sort` is held to the same stable result as `stable_sort`: 'b' stays before 'd'
    // and 'a' before 'c'.
    EXPECT_EQ(List::sort(l, by_first), sorted);
    EXPECT_EQ(List::stable_sort(l, by_first), sorted);
    // On the tie at 3 the element of the first list goes first.
    EXPECT_EQ(List::merge(List::t<tagged>{{1, 'x'}, {3, 'x'}}, List::t<tagged>{{2, 'y'}, {3, 'y'}},
                          by_first),
              (List::t<tagged>{{1, 'x'}, {2, 'y'}, {3, 'x'}, {3, 'y'}}));
    struct row {
        ints l;
        bool sorted;
    };
    // Equal neighbours, as in 1, 2, 2, still count as sorted. Only a step down makes the answer
    // false.
    for (const row& r : {row{{}, true}, row{{1}, true}, row{{1, 2, 3, 4}, true},
                         row{{1, 2, 2}, true}, row{{2, 1}, false}, row{{1, 3, 2}, false}}) {
        EXPECT_EQ(List::is_sorted(r.l, cmp_int), r.sorted);
    }
}

TEST(List, DedupKeepsTheLastOfEachClassInIncreasingOrder) {
    struct row {
        ints l;
        ints dedup;
        std::optional<int64_t> dup;
    };
    // The result is sorted as well as free of duplicates, so 2, 1, 5, 3, 4 changes although
    // nothing repeats. In the last row both 5 and 12 repeat, and 5 is the one reported.
    const row rows[] = {
        {{}, {}, std::nullopt},
        {{3}, {3}, std::nullopt},
        {{3, 4}, {3, 4}, std::nullopt},
        {{5, 5, 5, 5, 5}, {5}, 5},
        {{2, 1, 5, 3, 4}, {1, 2, 3, 4, 5}, std::nullopt},
        {{2, 3, 5, 3, 4}, {2, 3, 4, 5}, 3},
        {{3, 5, 4, 6, 12}, {3, 4, 5, 6, 12}, std::nullopt},
        {{3, 3}, {3}, 3},
        {{3, 5, 4, 5, 12}, {3, 4, 5, 12}, 5},
        {{3, 5, 12, 5, 12}, {3, 5, 12}, 5},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(List::to_string(r.l, [](int64_t x) { return std::to_string(x); }));
        EXPECT_EQ(List::dedup(r.l), r.dedup);
        EXPECT_EQ(List::find_a_dup(r.l), r.dup);
        EXPECT_EQ(List::contains_dup(r.l), r.dup.has_value());
    }
    using pairs = List::t<std::pair<int64_t, int64_t>>;
    // The pairs are all different as wholes but repeat in each component, so what counts as a
    // duplicate depends on the comparison passed.
    const pairs l = {{0, 1}, {2, 2}, {0, 2}, {4, 1}};
    auto first = [](const auto& a, const auto& b) { return cmp_int(a.first, b.first); };
    auto second = [](const auto& a, const auto& b) { return cmp_int(a.second, b.second); };
    // {0, 1} and {0, 2} are one class by first component, and the later {0, 2} stays.
    EXPECT_EQ(List::dedup(l, first), (pairs{{0, 2}, {2, 2}, {4, 1}}));
    // By second component the classes are 1 and 2. Their last members are {4, 1} and {0, 2},
    // listed in the order of the component compared.
    EXPECT_EQ(List::dedup(l, second), (pairs{{4, 1}, {0, 2}}));
    EXPECT_EQ(List::find_a_dup(l), std::nullopt);
    // Unlike `dedup`, which keeps the last of a class, this returns the class's first member: {0,
    // 1} and not {4, 1}.
    EXPECT_EQ(List::find_a_dup(l, second), (std::pair<int64_t, int64_t>(0, 1)));
    EXPECT_EQ(List::find_a_dup(l, first), (std::pair<int64_t, int64_t>(0, 1)));
}

TEST(List, ExnIfDupRendersTheElementOnlyWhenRendered) {
    int conversions = 0;
    // Counts its calls, so the test can tell when the conversion runs and not just what it gives.
    auto sexp_of = [&](int64_t x) {
        ++conversions;
        return parenlib::Sexp::atom(std::to_string(x));
    };
    List::exn_if_dup(ints{1, 2, 3}, sexp_of);
    EXPECT_EQ(conversions, 0);
    try {
        List::exn_if_dup(ints{4, 1, 4}, sexp_of, {.context = "ids"});
        FAIL() << "no exception";
    } catch (const List::Duplicate_found& e) {
        // The count is still zero with the exception already caught. The conversion waits until
        // the next check renders it, so a caller that only catches does not pay for it.
        EXPECT_EQ(conversions, 0);
        EXPECT_EQ(parenlib::Sexp::to_string_mach(parenlib::Conv::sexp_of_exn(e)),
                  "(plinth_list.Duplicate_found 4 ids)");
    }
    // With no context given, the rendering falls back to the function's own name.
    EXPECT_EQ(rendering_of([&] {
                  List::exn_if_dup(ints{2, 2}, sexp_of);
              }),
              "(plinth_list.Duplicate_found 2 exn_if_dup)");
}

TEST(List, SplittingAndSlicing) {
    const ints l = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(List::split_n(l, 3), std::pair(ints{1, 2, 3}, ints{4, 5, 6}));
    // Counts outside the list are clamped: 100 takes everything and -5 takes nothing. Neither
    // raises.
    EXPECT_EQ(List::split_n(l, 100), std::pair(l, ints{}));
    EXPECT_EQ(List::split_n(l, 0), std::pair(ints{}, l));
    EXPECT_EQ(List::split_n(l, -5), std::pair(ints{}, l));
    EXPECT_EQ(List::drop(l, 6), ints{});
    EXPECT_EQ(List::drop_while(l, [](int64_t x) { return x < 3; }), (ints{3, 4, 5, 6}));
    struct row {
        const char* op;
        int64_t a, b;
        std::optional<ints> expected;  // none: "List.sub"
    };
    // `sub` takes a position and a length, and position 3 with length 0 is allowed in a list of
    // three. `slice` takes start and stop, where negatives count from the end and a stop of 0
    // means the end: 1, -1 on four elements is positions 1 to 3, giving 2, 3. A start beyond the
    // stop, or -5 on four elements, raises.
    const row rows[] = {
        {"sub", 3, 0, ints{}},         {"sub", 2, 2, std::nullopt},
        {"sub", -1, 1, std::nullopt},  {"sub", 0, -1, std::nullopt},
        {"sub", 1, 2, ints{2, 3}},     {"slice", 0, 0, ints{1, 2, 3, 4}},
        {"slice", -2, 0, ints{3, 4}},  {"slice", 1, -1, ints{2, 3}},
        {"slice", 3, 1, std::nullopt}, {"slice", -5, 0, std::nullopt},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.op << " " << r.a << " " << r.b);
        const bool is_sub = std::string(r.op) == "sub";
        const ints base = is_sub ? ints{1, 2, 3} : ints{1, 2, 3, 4};
        auto run = [&] { return is_sub ? List::sub(base, r.a, r.b) : List::slice(base, r.a, r.b); };
        if (r.expected.has_value()) {
            EXPECT_EQ(run(), *r.expected);
        } else {
            // `slice` fails with the message of `sub`, so both kinds of row expect the same text.
            EXPECT_EQ(message_of(run), "List.sub");
        }
    }
}

TEST(List, InitRejectsNegativeCounts) {
    // The rejected count is part of the message.
    EXPECT_EQ(message_of([] { return List::init(-1, [](int64_t i) { return i; }); }),
              "List.init -1");
    bool called = false;
    EXPECT_TRUE(List::init(0, [&](int64_t i) { return called = i; }).empty());
    EXPECT_FALSE(called);
}

TEST(List, FilterMapsAndPartitions) {
    auto positive = [](int64_t x) { return x > 0 ? std::optional(x) : std::nullopt; };
    EXPECT_EQ(List::filter_map(ints{1, -1, 3}, positive), (ints{1, 3}));
    EXPECT_EQ(List::rev_filter_map(ints{1, -1, 3}, positive), (ints{3, 1}));
    EXPECT_EQ(List::filter_opt(List::t<std::optional<int64_t>>{1, std::nullopt, 2}), (ints{1, 2}));
    // Elements that satisfy the predicate form the first list, the others the second, and both
    // keep the input order.
    EXPECT_EQ(List::partition_tf(ints{1, 2, 3, 4}, [](int64_t x) { return x % 2 == 0; }),
              std::pair(ints{2, 4}, ints{1, 3}));
    // The alternative returned picks the list, and the two lists may have different element types:
    // 2 stays a number while 1 and 3 become strings.
    auto [evens, odds] =
        List::partition_map(ints{1, 2, 3}, [](int64_t x) -> List::choice<int64_t, std::string> {
            if (x % 2 == 0) {
                return List::Fst<int64_t>{x};
            }
            return List::Snd<std::string>{std::to_string(x)};
        });
    EXPECT_EQ(evens, ints{2});
    EXPECT_EQ(odds, (List::t<std::string>{"1", "3"}));
}

TEST(List, TransposeTable) {
    using rows = List::t<ints>;
    struct row {
        rows in;
        // Holds no value when the input rows differ in length.
        std::optional<rows> out;
    };
    // Rows without columns transpose to no rows, so {{}} and {{}, {}, {}} both give an empty list,
    // and transposing again cannot bring the count back. A 2 by 3 input gives three rows of two.
    const row table[] = {
        {{}, rows{}},
        {{{}}, rows{}},
        {{{}, {}, {}}, rows{}},
        {{{1}}, rows{{1}}},
        {{{1}, {2}}, rows{{1, 2}}},
        {{{1, 2}}, rows{{1}, {2}}},
        {{{1}, {2}, {3}}, rows{{1, 2, 3}}},
        {{{1, 2}, {3, 4}}, rows{{1, 3}, {2, 4}}},
        {{{1, 2, 3}, {4, 5, 6}}, rows{{1, 4}, {2, 5}, {3, 6}}},
        {{{}, {1}}, std::nullopt},
        {{{1, 2}, {3}}, std::nullopt},
    };
    for (const row& r : table) {
        EXPECT_EQ(List::transpose(r.in), r.out);
    }
    // The exception carries the lengths of the input rows, 2 and 1, in their order.
    EXPECT_EQ(rendering_of([] {
                  return List::transpose_exn(rows{{1, 2}, {3}});
              }),
              "(plinth_list.Transpose_got_lists_of_different_lengths(2 1))");
}

TEST(List, PermuteDrawsAsManyTimesAsTheLengthRequires) {
    struct row {
        ints l;
        // The number of draws is one less than the length, and none for an empty list. It is
        // pinned because a change would shift all later values drawn from the same state.
        int draws;
    };
    for (const row& r :
         {row{{}, 0}, row{{7}, 0}, row{{1, 2}, 1}, row{{1, 2, 3}, 2}, row{List::range(0, 10), 9}}) {
        SCOPED_TRACE(r.l.size());
        auto s = Plinth_random::State::make({42});
        // The copy is moved on by the expected number of draws while `permute` uses the original.
        // If the next bits of both agree, `permute` drew exactly that many times.
        auto expected = Plinth_random::State::copy(s);
        for (int i = 0; i < r.draws; ++i) {
            Plinth_random::State::bits(expected);
        }
        const ints p = List::permute(r.l, s);
        // The inputs are already increasing, so sorting the permuted list must restore them. This
        // shows that no element is lost or repeated.
        EXPECT_EQ(List::sort(p, cmp_int), r.l);
        EXPECT_EQ(Plinth_random::State::bits(s), Plinth_random::State::bits(expected));
    }
    auto a = Plinth_random::State::make({1, 2});
    auto b = Plinth_random::State::make({1, 2});
    const ints l = List::range(0, 50);
    // States made from equal seeds give equal permutations, so the result depends on nothing but
    // the list and the state.
    EXPECT_EQ(List::permute(l, a), List::permute(l, b));
}

TEST(List, TwoElementPermuteSwapsOnTrue) {
    auto s = Plinth_random::State::make({9});
    for (int i = 0; i < 20; ++i) {
        // The probe is copied before the call, so it sees the same draw that `permute` is about to
        // take, while `s` itself moves on and gives each round a new one.
        auto probe = Plinth_random::State::copy(s);
        const bool swap = Plinth_random::State::bool_(probe);
        EXPECT_EQ(List::permute(ints{1, 2}, s), swap ? (ints{2, 1}) : (ints{1, 2}));
    }
}

TEST(List, AssociationLists) {
    using assoc = List::Assoc::t<int64_t, int64_t>;
    // Key 1 is bound twice, which an association list allows. The cases below show which
    // operations see both bindings.
    const assoc l = {{1, 10}, {2, 20}, {1, 30}};
    // Adding drops both old bindings of the key and puts the new one at the front.
    EXPECT_EQ(List::Assoc::add(l, int64_t{1}, int64_t{40}), (assoc{{1, 40}, {2, 20}}));
    EXPECT_EQ(List::Assoc::remove(l, int64_t{1}), (assoc{{2, 20}}));
    // The first binding wins, so 30 stays hidden behind 10.
    EXPECT_EQ(List::Assoc::find(l, int64_t{1}), 10);
    EXPECT_EQ(List::Assoc::find(l, int64_t{3}), std::nullopt);
    EXPECT_THROW(List::Assoc::find_exn(l, int64_t{3}), parenlib::Not_found);
    EXPECT_TRUE(List::Assoc::mem(l, int64_t{2}));
    EXPECT_EQ(List::Assoc::inverse(assoc{{1, 10}}), (assoc{{10, 1}}));
    // Mapping changes the data and keeps both bindings of key 1, in place.
    EXPECT_EQ(List::Assoc::map(l, [](int64_t v) { return v + 1; }),
              (assoc{{1, 11}, {2, 21}, {1, 31}}));
    ints seen;
    // The equality gets the searched key first and the list's key second, which matters when it is
    // not symmetric. The search for 2 logs 21, then 22, and stops.
    List::Assoc::find(l, int64_t{2}, [&](int64_t searched, int64_t key) {
        seen.push_back(searched * 10 + key);
        return searched == key;
    });
    EXPECT_EQ(seen, (ints{21, 22}));
}

TEST(List, CompareEqualAndText) {
    // A list that is a proper prefix of the other compares as smaller.
    EXPECT_LT(List::compare(ints{1, 2}, ints{1, 2, 3}, cmp_int), 0);
    EXPECT_EQ(List::compare(ints{}, ints{}, cmp_int), 0);
    // The comparator's own value at the first difference is returned unchanged, 5 - 2 = 3, so
    // callers should look at the sign only.
    EXPECT_EQ(
        List::compare(ints{1, 5}, ints{1, 2}, [](int64_t a, int64_t b) { return int(a - b); }), 3);
    EXPECT_FALSE(List::equal(ints{1}, ints{1, 1}, std::equal_to<>()));
    EXPECT_TRUE(List::equal(ints{1, 2}, ints{1, 2}, std::equal_to<>()));
    auto dec = [](int64_t x) { return std::to_string(x); };
    EXPECT_EQ(List::to_string(ints{1, 2, 3}, dec), "(1 2 3)");
    EXPECT_EQ(List::to_string(ints{}, dec), "()");
    // Elements are written as S-expression atoms, so one with a space and an empty one are quoted,
    // and two quoted atoms need no space between them.
    EXPECT_EQ(
        List::to_string(List::t<std::string>{"a b", ""}, [](const std::string& s) { return s; }),
        "(\"a b\"\"\")");
    // The first list varies slowest. If either list is empty there are no pairs.
    EXPECT_EQ(List::cartesian_product(ints{1, 2}, List::t<char>{'a', 'b'}),
              (List::t<std::pair<int64_t, char>>{{1, 'a'}, {1, 'b'}, {2, 'a'}, {2, 'b'}}));
    EXPECT_TRUE(List::cartesian_product(ints{1}, ints{}).empty());
}

TEST(List, LengthMismatchesAreReportedBeforeAnyCallback) {
    int calls = 0;
    // Counts its calls, so that the check after the loop can show that none happened before a
    // mismatch was reported.
    auto f2 = [&](int64_t a, int64_t) {
        ++calls;
        return a;
    };
    const ints two = {1, 2};
    const ints one = {1};
    struct row {
        const char* name;
        std::function<void()> run;
        const char* message;
    };
    // The texts name the function that does the check, not always the one called: `map2_exn` and
    // `zip_exn` report rev_map2_exn, and `map3_exn` reports rev_map3. The trailing space in the
    // two-list texts counts too, since messages are compared whole. The three-list text gives both
    // comparisons, even one that holds, as in 1 <> 1 || 1 <> 2.
    const row rows[] = {
        {"iter2_exn", [&] { List::iter2_exn(two, one, f2); },
         "length mismatch in iter2_exn: 2 <> 1 "},
        {"rev_map2_exn", [&] { List::rev_map2_exn(two, one, f2); },
         "length mismatch in rev_map2_exn: 2 <> 1 "},
        {"map2_exn",
         [&] {
             List::map2_exn(ints{1, 2, 3}, two, f2);
         },
         "length mismatch in rev_map2_exn: 3 <> 2 "},
        {"fold2_exn",
         [&] {
             List::fold2_exn(one, two, int64_t{0}, [&](int64_t acc, int64_t, int64_t) {
                 ++calls;
                 return acc;
             });
         },
         "length mismatch in fold2_exn: 1 <> 2 "},
        {"for_all2_exn", [&] { List::for_all2_exn(two, one, f2); },
         "length mismatch in for_all2_exn: 2 <> 1 "},
        {"exists2_exn", [&] { List::exists2_exn(two, one, f2); },
         "length mismatch in exists2_exn: 2 <> 1 "},
        {"zip_exn", [&] { List::zip_exn(two, one); }, "length mismatch in rev_map2_exn: 2 <> 1 "},
        {"map3_exn",
         [&] {
             // The call counter is part of the result, so a callback run before the length check
             // would show in `calls`.
             List::map3_exn(one, one, two,
                            [&](int64_t a, int64_t, int64_t) { return a + ++calls; });
         },
         "length mismatch in rev_map3: 1 <> 1 || 1 <> 2"},
        {"rev_map3_exn",
         [&] {
             List::rev_map3_exn(two, one, one,
                                [&](int64_t a, int64_t, int64_t) { return a + ++calls; });
         },
         "length mismatch in rev_map3: 2 <> 1 || 1 <> 1"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(message_of(r.run), r.message);
    }
    // This has to come before the calls on matching lists further down, which also use `f2`.
    EXPECT_EQ(calls, 0);
    // `zip` reports a mismatch as an empty optional, where `zip_exn` raises.
    EXPECT_EQ(List::zip(one, ints{4, 5, 6}), std::nullopt);
    EXPECT_EQ(List::zip(ints{1, 2, 3}, ints{4, 5, 6}),
              (List::t<std::pair<int64_t, int64_t>>{{1, 4}, {2, 5}, {3, 6}}));
    // Over two empty lists "for all" holds and "exists" does not, and the lengths match, so
    // nothing is raised.
    EXPECT_TRUE(List::for_all2_exn(ints{}, ints{}, f2));
    EXPECT_FALSE(List::exists2_exn(ints{}, ints{}, f2));
    EXPECT_EQ(
        List::map3_exn(one, one, one, [](int64_t a, int64_t b, int64_t c) { return a + b + c; }),
        ints{3});
    // The sums 1 + 3 = 4 and 2 + 4 = 6 come out in reverse.
    EXPECT_EQ(List::rev_map2_exn(ints{1, 2}, ints{3, 4}, std::plus<>()), (ints{6, 4}));
}

TEST(List, MonadSequencesInOrder) {
    using namespace List::Monad_infix;
    EXPECT_EQ(List::return_(int64_t{3}), ints{3});
    // Each element is replaced by the list its callback returns, and those lists are joined in
    // order.
    EXPECT_EQ((ints{1, 2} >>= [](int64_t x) { return ints{x, 10 * x}; }), (ints{1, 10, 2, 20}));
    EXPECT_EQ((ints{1, 2} | [](int64_t x) { return x + 1; }), (ints{2, 3}));
    EXPECT_EQ(List::join(List::t<ints>{{1}, {2, 3}}), (ints{1, 2, 3}));
    // Takes one element from each list in all possible ways, with the first list varying slowest.
    EXPECT_EQ(List::all(List::t<ints>{{1, 2}, {3, 4}}),
              (List::t<ints>{{1, 3}, {1, 4}, {2, 3}, {2, 4}}));
    // With no lists there is exactly one way to choose, the empty one. With an empty list among
    // them there is none, so the two results differ.
    EXPECT_EQ(List::all(List::t<ints>{}), List::t<ints>{ints{}});
    EXPECT_EQ(List::all(List::t<ints>{{1}, {}, {2}}), List::t<ints>{});
    const std::monostate u;
    // Units carry no information, so only the number of combinations, 2 * 1, can be checked.
    EXPECT_EQ(List::all_ignore(List::t<List::t<std::monostate>>{{u, u}, {u}}).size(), 2u);
    EXPECT_EQ(List::ignore(ints{1, 2}).size(), 2u);
}

// A plain function that the tests can hand to `sexp_of_t` as its element converter.
parenlib::Sexp::t sexp_of_int(int64_t x) {
    return parenlib::Conv::sexp_of_int(x);
}
std::string mach(const parenlib::Sexp::t& s) {
    return parenlib::Sexp::to_string_mach(s);
}

TEST(List, SexpFormsAndTheirReadErrors) {
    using parenlib::Sexp::atom;
    using parenlib::Sexp::list;
    EXPECT_EQ(mach(List::sexp_of_t(sexp_of_int, ints{1, 2})), "(1 2)");
    EXPECT_EQ(mach(List::sexp_of_t(sexp_of_int, ints{})), "()");
    EXPECT_EQ(List::t_of_sexp(parenlib::Conv::int_of_sexp, list({atom("3"), atom("4")})),
              (ints{3, 4}));
    // The rendering ends with the S-expression that was refused, here the atom x in place of a
    // list.
    EXPECT_EQ(rendering_of([] { return List::t_of_sexp(parenlib::Conv::int_of_sexp, atom("x")); }),
              "(Parenlib.Conv.Of_sexp_error(Failure\"list_of_sexp: list needed\")x)");
    // The lambda promises an int64_t but has no return, so it relies on `no_variant_match` not
    // coming back.
    auto no_variant = [](const parenlib::Sexp::t& s) -> int64_t {
        parenlib::Conv_error::no_variant_match("thing", s);
    };
    // The given name gets the suffix "_of_sexp" in the text. The refused part is the element y,
    // not the list around it, as the element's reader raised the error.
    EXPECT_EQ(
        rendering_of([&] { return List::t_of_sexp(no_variant, list({atom("y")})); }),
        "(Parenlib.Conv.Of_sexp_error(Failure\"thing_of_sexp: no matching variant found\")y)");
    using assoc = List::Assoc::t<int64_t, std::string>;
    const assoc a = {{1, "one"}, {2, "two"}};
    const auto form = List::Assoc::sexp_of_t(sexp_of_int, parenlib::Conv::sexp_of_string, a);
    EXPECT_EQ(mach(form), "((1 one)(2 two))");
    EXPECT_EQ(
        List::Assoc::t_of_sexp(parenlib::Conv::int_of_sexp, parenlib::Conv::string_of_sexp, form),
        a);
    // The inner list has one item where a key and a value are needed, and the error shows that
    // inner list, (1), and not the whole input.
    EXPECT_EQ(rendering_of([] {
                  return List::Assoc::t_of_sexp(parenlib::Conv::int_of_sexp,
                                                parenlib::Conv::string_of_sexp,
                                                list({list({atom("1")})}));
              }),
              "(Parenlib.Conv.Of_sexp_error(Failure\"plinth_list.Assoc.t_of_sexp: tuple of size 2 "
              "expected\")(1))");
}

TEST(List, MillionElementListsTakeConstantStack) {
    const int64_t n = 1'000'000;
    const ints l = List::range(0, n);
    const ints r = List::rev(l);
    EXPECT_EQ(List::length(List::append(l, l)), 2 * n);
    EXPECT_EQ(List::map(l, [](int64_t x) { return x + 1; }).back(), n);
    // The sum of 0 to n - 1 is 499'999'500'000, which needs the 64-bit accumulator given by
    // `int64_t{0}`.
    EXPECT_EQ(List::fold_right(
                  l, [](int64_t x, int64_t acc) { return x + acc; }, int64_t{0}),
              n * (n - 1) / 2);
    EXPECT_EQ(List::sort(r, cmp_int), l);
    // In `l` followed by its reverse each value occurs twice, so removing duplicates must give
    // back `l`.
    EXPECT_EQ(List::dedup(List::append(l, r)), l);
    // Only 5 occurs twice, its second copy at the very end.
    EXPECT_EQ(List::find_a_dup(List::append(l, ints{5})), 5);
    EXPECT_EQ(List::unzip(List::zip_exn(l, r)), std::pair(l, r));
    EXPECT_EQ(
        List::map3_exn(l, l, l, [](int64_t a, int64_t b, int64_t c) { return a + b + c; }).back(),
        3 * (n - 1));
    EXPECT_EQ(List::length(List::permute(l)), n);
    EXPECT_EQ(List::last_exn(List::concat_map(l, [](int64_t x) { return ints{x, x}; })), n - 1);
    // A cut after each odd number leaves the pairs 0 1, 2 3 and so on, which makes n / 2 groups.
    EXPECT_EQ(List::length(List::group(l, [](int64_t a, int64_t) { return a % 2 == 1; })), n / 2);
    EXPECT_EQ(List::merge(l, l, cmp_int).size(), 2u * n);
    // One row of n columns turns into n rows, so the depth to worry about is in the outer list of
    // the result.
    EXPECT_EQ(List::length(*List::transpose(List::t<ints>{l})), n);
    EXPECT_EQ(List::init(n, [](int64_t i) { return i; }), l);
    EXPECT_EQ(List::slice(l, -2, 0), (ints{n - 2, n - 1}));
    EXPECT_EQ(List::length(List::filter(l, [](int64_t x) { return x % 2 == 0; })), n / 2);
    const auto singletons = List::map(l, [](int64_t x) { return ints{x}; });
    // A million lists of one element allow a single choice, so the result is one long list. This
    // stresses the number of lists and not the number of combinations.
    EXPECT_EQ(List::all(singletons), List::t<ints>{l});
    EXPECT_EQ(List::concat(singletons), l);
    // The lists differ at the first element, 0 against n - 1, so the answer is the comparator's
    // -1.
    EXPECT_EQ(List::compare(l, r, cmp_int), -1);
    EXPECT_TRUE(List::is_sorted(l, cmp_int));
}

TEST(List, MillionElementListsThroughTheRestOfTheModule) {
    const int64_t n = 1'000'000;
    const ints l = List::range(0, n);
    auto even = [](int64_t x) { return x % 2 == 0; };
    auto some_even = [](int64_t x) { return x % 2 == 0 ? std::optional(x) : std::nullopt; };
    struct row {
        const char* name;
        // Each operation is reduced to one number, a length, an element or a flag turned into 0 or
        // 1, so that very different results fit one table.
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
             // Everything is kept and the result is reversed, so the last element, n - 1, is at
             // the front.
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
             // The result is reversed, so its front is the last element of the second list.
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
             // Adds 1 for each odd number, so half of the elements count.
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
             // n single digits, n - 1 spaces and two parentheses add up to 2n + 1 characters.
             return static_cast<int64_t>(
                 List::to_string(l, [](int64_t x) { return std::to_string(x % 10); }).size());
         },
         2 * n + 1},
        {"Assoc.find", [&] { return *List::Assoc::find(List::zip_exn(l, l), n - 1); }, n - 1},
        {"sexp round trip",
         [&] {
             // Writing and reading are both run at full length, with the length compared at the
             // end.
             return List::length(
                 List::t_of_sexp(parenlib::Conv::int_of_sexp, List::sexp_of_t(sexp_of_int, l)));
         },
         n},
        {"groupi",
         [&] {
             // Cuts fall before 1000, 2000 and so on. There is none before position 0, so the
             // first group starts there and the total is n / 1000.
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
