/*
 * Pins the list functions by running them on small literal lists and comparing whole results,
 * exact error texts or the sequence of arguments their callbacks receive. Several tests are
 * tables: a local row struct pairs input with expected output, and one loop runs the rows, usually
 * under a trace that names the failing row. Calls expected to fail go through message_of or
 * rendering_of, which turn the exception into text and yield "no exception" when nothing is
 * raised. The tests share no mutable state, so they can run in any order.
 */
#include "base/plinth/lib/lists/plinth_list.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/lists/test/plinth_list_test_support.hpp"

namespace plinth {
namespace {

using List::bound_kind;
using test::list_support::cmp_int;
using test::list_support::exc;
using test::list_support::inc;
using test::list_support::ints;
using test::list_support::message_of;
using test::list_support::rendering_of;

TEST(List, RangeTable) {
    struct row {
        int64_t stride, start;
        bound_kind start_kind;
        int64_t stop;
        bound_kind stop_kind;
        ints expected;
    };
    // The stop kind matters when the steps land exactly on stop. With stride 3 from 4, stop 13
    // inclusive gives 4, 7, 10, 13, and stop 14 exclusive gives the same, because the next value,
    // 16, is past it. An exclusive start drops the first value but steps are still counted from
    // it, so 4 to 10 with both ends exclusive gives just 7. A stop on the wrong side of start for
    // the stride's sign gives an empty list, not an error.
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
    // One row covers both directions: stride 3 over 4..10 giving 4, 7 is run again as stride -3
    // over -4..-10 and must give -4, -7.
    for (const row& r : rows) {
        // The kinds print as two digits, start then stop, with 1 for inclusive: "kinds 10" is an
        // inclusive start and an exclusive stop.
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
    // A zero stride could not advance towards stop, so it is refused whichever way the bounds lie
    // and whatever the start kind.
    EXPECT_EQ(message_of([] { return List::range(1, 5, {.stride = 0}); }),
              "Plinth_list.range: stride must be non-zero");
    EXPECT_EQ(message_of([] { return List::range(5, 1, {.stride = 0, .start = exc}); }),
              "Plinth_list.range: stride must be non-zero");
    // Without options the stride is 1, the start is included and the stop is not, so 1 to 100,000
    // has 99,999 elements. The size check is an ASSERT because front and back need a non-empty
    // list.
    const ints l = List::range(1, 100'000);
    ASSERT_EQ(l.size(), 99'999u);
    EXPECT_EQ(l.front(), 1);
    EXPECT_EQ(l.back(), 99'999);
    // The start is the smallest int64_t, so code that stepped back from it or negated it would
    // overflow. The three elements are the minimum and the two values after it.
    EXPECT_EQ(List::length(List::range(INT64_MIN, INT64_MIN + 3)), 3);
}

TEST(List, AccessFailuresCarryTheirTexts) {
    const ints l = {1, 2, 3};
    // Valid positions run from 0 to length - 1. A negative position and one equal to the length
    // both give nullopt.
    EXPECT_EQ(List::nth(l, -1), std::nullopt);
    EXPECT_EQ(List::nth(l, 2), 3);
    EXPECT_EQ(List::nth(l, 3), std::nullopt);
    // The text carries the requested position and the real length, in the same form for a position
    // that is too large and for a negative one.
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
    EXPECT_EQ(message_of([] { return List::last_exn(ints{}); }), "Plinth_list.last");
    EXPECT_EQ(message_of([] { return List::reduce_exn(ints{}, std::plus<>()); }),
              "List.reduce_exn");
    EXPECT_EQ(List::reduce(ints{}, std::plus<>()), std::nullopt);
    // No element exceeds 3, so the search runs out. This failure is checked by its type, without
    // pinning a text.
    EXPECT_THROW(List::find_exn(l, [](int64_t x) { return x > 3; }), parenlib::Not_found);
}

TEST(List, AppendingAndReversing) {
    // Just the first list is reversed; the second follows in its own order.
    EXPECT_EQ(List::rev_append(ints{1, 2, 3}, ints{4, 5, 6}), (ints{3, 2, 1, 4, 5, 6}));
    EXPECT_EQ(List::append(ints{1, 2, 3}, ints{4, 5, 6}), (ints{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(List::Infix::append(ints{1}, ints{2}), (ints{1, 2}));
    // The first list comes out reversed in front of the second, except when the second is empty:
    // then the first is returned in its own order.
    EXPECT_EQ(List::unordered_append(ints{1, 2}, ints{3}), (ints{2, 1, 3}));
    EXPECT_EQ(List::unordered_append(ints{1, 2}, ints{}), (ints{1, 2}));
    // The mapping applies to the first list alone: 1 to 5 are doubled and reversed, and 6 is
    // carried over unmapped.
    EXPECT_EQ(List::rev_map_append(ints{1, 2, 3, 4, 5}, ints{6}, [](int64_t x) { return 2 * x; }),
              (ints{10, 8, 6, 4, 2, 6}));
    // Short and long lists must behave alike: appending one element adds one to the length, puts
    // -1 last and leaves the first n elements unchanged.
    for (int64_t n : {4, 5, 5010, 5011}) {
        SCOPED_TRACE(n);
        const ints a = List::range(0, n);
        const ints b = List::append(a, ints{-1});
        ASSERT_EQ(List::length(b), n + 1);
        EXPECT_EQ(List::last_exn(b), -1);
        EXPECT_EQ(List::take(b, n), a);
    }
    EXPECT_EQ(List::concat(List::t<ints>{{1, 2, 3, 4}, {5, 6, 7}, {8, 9, 10}, {}, {11, 12}}),
              List::range(1, 13));
    EXPECT_EQ(List::concat(List::t<ints>{{}}), ints{});
    // Both the order of the inner lists and the order inside them are reversed here: {1, 2}, {3,
    // 4} becomes 4, 3, 2, 1.
    EXPECT_EQ(List::concat_no_order(List::t<ints>{{1, 2}, {3, 4}}), (ints{4, 3, 2, 1}));
}

// Records the arguments its callbacks see, so that tests pin the order of calls.
struct recorder {
    // Arguments in call order. The callbacks made below hold a pointer to this object, so it must
    // outlive them and must not move.
    ints seen;
    // Passing the argument through lets this callback serve as a mapping by itself or be wrapped
    // in a larger callback that still needs the value.
    auto id() {
        return [this](int64_t x) {
            seen.push_back(x);
            return x;
        };
    }
    // With a constant answer, the length of seen shows where a search stopped: for_all with false
    // leaves just {1}.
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
        // Calls one list function with callbacks that log into the recorder. The function's own
        // result is dropped, since only the order and number of calls are under test.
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
             // The element comes first and the accumulator second here, the reverse of fold below.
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
             // The equality holds at 2 although 3 is sought, so the walk ending at 2 shows that
             // the supplied function decides the match.
             List::mem(l, int64_t{3}, [&](int64_t a, int64_t x) {
                 // Packs both arguments into one number: 31 and 32 show that the searched value 3
                 // comes first and the list element second.
                 r.seen.push_back(a * 10 + x);
                 return x == 2;
             });
         },
         {31, 32}},
        {"sort of one element calls nothing",
         [&](recorder& r) {
             // A single comparison would log 7, so the empty expectation proves that a one-element
             // list is not compared with itself.
             List::sort(ints{7}, [&](int64_t a, int64_t b) { return cmp_int(r.id()(a), b); });
         },
         {}},
        {"map2_exn",
         [&](recorder& r) {
             // Logs the sum of each pair, so 2, 4, 6, 8 shows that equal positions are paired,
             // from the front.
             List::map2_exn(l, l, [&](int64_t a, int64_t b) { return r.id()(a + b); });
         },
         {2, 4, 6, 8}},
        {"exists2_exn stops at true",
         [&](recorder& r) {
             // The answer is false at 1 and true at 2, so 3 and 4 do not reach the callback.
             List::exists2_exn(l, l, [&](int64_t a, int64_t) { return r.id()(a) == 2; });
         },
         {1, 2}},
        {"for_all2_exn stops at false",
         [&](recorder& r) {
             // 1 < 2 holds and 2 < 2 does not. The failing element is logged too, because the
             // callback has to see it to answer.
             List::for_all2_exn(l, l, [&](int64_t a, int64_t) { return r.id()(a) < 2; });
         },
         {1, 2}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // A new recorder per row keeps one row's calls out of the next row's comparison.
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
    // The index alone selects here: 1 and 3 stand at even positions 0 and 2, while -1 is dropped
    // for standing at position 1, not for its sign.
    EXPECT_EQ(List::filter_mapi(ints{1, -1, 3},
                                [](int64_t i, int64_t x) {
                                    return i % 2 == 0 ? std::optional(x) : std::nullopt;
                                }),
              (ints{1, 3}));
    // Position 0 gives 0 + 5 = 5 and position 1 gives 1 + 6 = 7, so the match comes back as the
    // pair (1, 6).
    EXPECT_EQ(List::findi(ints{5, 6, 7}, [](int64_t i, int64_t x) { return i + x == 7; }),
              (std::pair<int64_t, int64_t>(1, 6)));
    // 0 * 10 + 1 * 20 = 20. Counting positions from one would give 50.
    EXPECT_EQ(List::foldi(ints{10, 20}, int64_t{0},
                          [](int64_t i, int64_t acc, int64_t x) { return acc + i * x; }),
              20);
    // Works from the last element: "2" + "3" is "23", then "1" + "23" is "123". Starting from the
    // front would give "213".
    EXPECT_EQ(List::fold_right(
                  List::t<std::string>{"1", "2"},
                  [](const std::string& x, std::string acc) { return x + acc; }, std::string("3")),
              "123");
}

TEST(List, GroupCutsRunsWhereBreakHolds) {
    const List::t<char> word = {'M', 'i', 's', 's', 'i', 's', 's', 'i', 'p', 'p', 'i'};
    // Turns each group of characters into a string so that the groups can be compared as readable
    // text.
    auto strings = [](const List::t<List::t<char>>& groups) {
        return List::map(groups,
                         [](const List::t<char>& g) { return std::string(g.begin(), g.end()); });
    };
    using texts = List::t<std::string>;
    // The callback gets two neighbours and true cuts between them, so unequal neighbours split the
    // word into runs of one letter.
    EXPECT_EQ(strings(List::group(word, [](char a, char b) { return a != b; })),
              (texts{"M", "i", "ss", "i", "ss", "i", "pp", "i"}));
    EXPECT_EQ(strings(List::group(word, [](char, char) { return false; })), (texts{"Mississippi"}));
    // The index belongs to the second of the two neighbours. Cuts therefore fall before positions
    // 3, 6 and 9, giving groups of three and a last group of two.
    EXPECT_EQ(strings(List::groupi(word, [](int64_t i, char, char) { return i % 3 == 0; })),
              (texts{"Mis", "sis", "sip", "pi"}));
    EXPECT_EQ(List::group(ints{1, 2, 3, 4}, [](int64_t, int64_t b) { return b == 3; }),
              (List::t<ints>{{1, 2}, {3, 4}}));
    // An empty list has no neighbours to compare, so the callback must stay unused, and the result
    // has no groups rather than one empty group.
    bool called = false;
    EXPECT_TRUE(List::group(ints{}, [&](int64_t, int64_t) { return called = true; }).empty());
    EXPECT_FALSE(called);
}

using tagged = std::pair<int64_t, char>;
// Ignores the letter, so pairs with the same number count as equal and the letter reveals whether
// they kept their order.
int by_first(const tagged& a, const tagged& b) {
    return cmp_int(a.first, b.first);
}

TEST(List, SortAndMergeKeepEqualElementsInOrder) {
    const List::t<tagged> l = {{2, 'a'}, {1, 'b'}, {2, 'c'}, {1, 'd'}, {0, 'e'}};
    const List::t<tagged> sorted = {{0, 'e'}, {1, 'b'}, {1, 'd'}, {2, 'a'}, {2, 'c'}};
    EXPECT_EQ(List::sort(l, by_first), sorted);
    EXPECT_EQ(List::stable_sort(l, by_first), sorted);
    // On a tie the element of the first list goes first: {3, 'x'} comes before {3, 'y'}.
    EXPECT_EQ(List::merge(List::t<tagged>{{1, 'x'}, {3, 'x'}}, List::t<tagged>{{2, 'y'}, {3, 'y'}},
                          by_first),
              (List::t<tagged>{{1, 'x'}, {2, 'y'}, {3, 'x'}, {3, 'y'}}));
    struct row {
        ints l;
        bool sorted;
    };
    // Equal neighbours count as sorted, as {1, 2, 2} shows; just a decrease makes the answer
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
    // The result is sorted as well as free of repeats, so {2, 1, 5, 3, 4} changes although nothing
    // is removed. When two values repeat, as 5 and 12 do in {3, 5, 12, 5, 12}, the smaller one is
    // reported as the duplicate.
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
    const pairs l = {{0, 1}, {2, 2}, {0, 2}, {4, 1}};
    auto first = [](const auto& a, const auto& b) { return cmp_int(a.first, b.first); };
    auto second = [](const auto& a, const auto& b) { return cmp_int(a.second, b.second); };
    // {0, 1} and {0, 2} are equal by first value, and the later one survives.
    EXPECT_EQ(List::dedup(l, first), (pairs{{0, 2}, {2, 2}, {4, 1}}));
    // By second value there are two classes, {0, 1} with {4, 1} and {2, 2} with {0, 2}. The later
    // member of each stays, ordered by second value, so {4, 1} comes first.
    EXPECT_EQ(List::dedup(l, second), (pairs{{4, 1}, {0, 2}}));
    // Without a comparison function whole pairs are compared, and no two are the same.
    EXPECT_EQ(List::find_a_dup(l), std::nullopt);
    // The earlier member of the class is returned, whereas dedup keeps the later one.
    EXPECT_EQ(List::find_a_dup(l, second), (std::pair<int64_t, int64_t>(0, 1)));
    EXPECT_EQ(List::find_a_dup(l, first), (std::pair<int64_t, int64_t>(0, 1)));
}

TEST(List, ExnIfDupRendersTheElementOnlyWhenRendered) {
    // Counts conversions to show when the element is turned into text, which may be costly and is
    // wasted if nobody prints the exception.
    int conversions = 0;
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
        // Still zero after the throw: the exception carries what it needs to convert 4 later, and
        // the conversion happens when the exception is rendered below.
        EXPECT_EQ(conversions, 0);
        EXPECT_EQ(parenlib::Sexp::to_string_mach(parenlib::Conv::sexp_of_exn(e)),
                  "(plinth_list.Duplicate_found 4 ids)");
    }
    // Without a context option the text ends in the function's own name instead of "ids".
    EXPECT_EQ(rendering_of([&] {
                  List::exn_if_dup(ints{2, 2}, sexp_of);
              }),
              "(plinth_list.Duplicate_found 2 exn_if_dup)");
}

TEST(List, SplittingAndSlicing) {
    const ints l = {1, 2, 3, 4, 5, 6};
    // The count is clamped to the list: 100 puts everything in the first half, while 0 and -5 put
    // everything in the second.
    EXPECT_EQ(List::split_n(l, 3), std::pair(ints{1, 2, 3}, ints{4, 5, 6}));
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
    // sub takes a position and a length, slice a start and a stop. Position 3 with length 0 is
    // valid on three elements, but 2 with length 2 runs past the end. For slice on four elements,
    // negative values count from the end, so 1 to -1 means 1 to 3 and gives {2, 3}. A stop of 0
    // means the end of the list. A start of -5 falls before the list and a start after the stop is
    // refused, both with the text of sub.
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
        // The two operations use different base lists, three elements for sub and four for slice,
        // so the numbers in the rows must be read against the right one.
        const ints base = is_sub ? ints{1, 2, 3} : ints{1, 2, 3, 4};
        auto run = [&] { return is_sub ? List::sub(base, r.a, r.b) : List::slice(base, r.a, r.b); };
        if (r.expected.has_value()) {
            EXPECT_EQ(run(), *r.expected);
        } else {
            EXPECT_EQ(message_of(run), "List.sub");
        }
    }
}

TEST(List, InitRejectsNegativeCounts) {
    // The rejected count is part of the text. Zero is a valid count and gives an empty list.
    EXPECT_EQ(message_of([] { return List::init(-1, [](int64_t i) { return i; }); }),
              "List.init -1");
    bool called = false;
    EXPECT_TRUE(List::init(0, [&](int64_t i) { return called = i; }).empty());
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace plinth
