/*
 * GoogleTest checks for a lazy list whose links are computed on demand and then remembered.
 * Results are turned into text or vectors and compared with literals, while counters and strings
 * captured by the callbacks show when and how often a link was computed. Because rendering a list
 * forces it, the point at which a counter is read is part of what is checked. The first test runs
 * a table of small cases; the later ones cover monad operators, million-link runs, merging,
 * unifying, sorting, products and building from a container.
 */
#include "base/plinth/extended/lib/containers/lazy_list.hpp"

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/core/test/raised_exception.hpp"

namespace {

namespace Lazy_list = plinth_extended::Lazy_list;
namespace Lazy_m = plinth_extended::Lazy_m;
using lazy_ints = Lazy_list::t<int64_t>;
using lazy_int_vector = std::vector<int64_t>;

// Puts a space before each element but the first, so {1, 2} gives "[1 2]" and an empty vector
// gives "[]".
std::string lazy_list_text(const lazy_int_vector& v) {
    std::string s = "[";
    for (size_t i = 0; i < v.size(); ++i) {
        s += (i == 0 ? "" : " ") + std::to_string(v[i]);
    }
    return s + "]";
}
// Forces the list to its end, so it must not be given an infinite list, and callbacks behind
// unforced links run during this call.
std::string lazy_list_text(const lazy_ints& l) {
    return lazy_list_text(Lazy_list::to_list(l));
}

// Each case returns what it saw, as text: elements, calls and the order of calls.
struct lazy_list_case {
    // Printed when the case fails, to tell which row of the table it was.
    const char* name;
    // Holds its lists and counters as locals of the call; callbacks capture them by reference, so
    // whatever needs forcing is forced before the text is returned.
    std::function<std::string()> observe;
    std::string expected;
};

TEST(LazyListTest, EdgeCases) {
    // Expected strings often hold counters read at several moments, so moving a read before or
    // after a forcing call changes the result.
    std::vector<lazy_list_case> cases = {
        {"nth of a map of an infinite list calls each function once per link",
         [] {
             int64_t produced = 0;
             int64_t mapped = 0;
             lazy_ints l = Lazy_list::map(
                 Lazy_list::uniter([&]() -> std::optional<int64_t> { return ++produced; }),
                 [&](int64_t x) {
                     ++mapped;
                     return x * 10;
                 });
             // Reaching index 2 forces three links, so the element is 3 * 10 = 30. The forcing
             // ends with this statement because operands of + may be evaluated in either order,
             // and the counters must be read afterwards.
             std::string s = std::to_string(*Lazy_list::nth(l, 2));
             s += " " + std::to_string(produced) + " " + std::to_string(mapped);
             // Repeats the lookup for its effect on the counters alone: the links are remembered,
             // so both stay at 3.
             Lazy_list::nth(l, 2);
             return s + " " + std::to_string(produced) + " " + std::to_string(mapped);
         },
         "30 3 3 3 3"},
        {"nth with a negative index forces nothing; past the end is absent",
         [] {
             int64_t forced = 0;
             lazy_ints l = Lazy_m::of_fun([&] {
                 ++forced;
                 // The function given to of_fun returns a computed link, not a list, hence the
                 // force around the empty list.
                 return Lazy_m::force(Lazy_list::empty<int64_t>());
             });
             // Index -1 is answered without touching the first link, so the counter is still 0;
             // index 0 below has to force that link to learn that the list is empty.
             std::string s = Lazy_list::nth(l, -1) ? "some" : "none";
             s += " " + std::to_string(forced);
             s += Lazy_list::nth(l, 0) ? " some" : " none";
             return s + " " + std::to_string(forced);
         },
         "none 0 none 1"},
        {"filter rejecting everything walks the whole input",
         [] {
             int64_t calls = 0;
             lazy_ints l = Lazy_list::filter(
                 [&](int64_t) {
                     ++calls;
                     return false;
                 },
                 Lazy_list::of_list(lazy_int_vector{1, 2, 3}));
             // Finding out whether the filtered list is empty means looking for a first accepted
             // element, so the predicate runs on 1, 2 and 3 before the answer is known.
             std::string s = Lazy_list::is_empty(l) ? "empty " : "not ";
             return s + std::to_string(calls);
         },
         "empty 3"},
        {"append of an empty list shares the second list's links",
         [] {
             int64_t calls = 0;
             // The tail counts its own computation. Both r and t2 lead to it, so rendering the two
             // lists must still run this function once.
             lazy_ints rest = Lazy_m::of_fun([&] {
                 ++calls;
                 return Lazy_m::force(Lazy_list::return_(int64_t{2}));
             });
             lazy_ints t2 = Lazy_list::cons<int64_t>(1, rest);
             lazy_ints r = Lazy_list::append(Lazy_list::empty<int64_t>(), t2);
             std::string s = lazy_list_text(r) + " " + lazy_list_text(t2);
             return s + " " + std::to_string(calls);
         },
         "[1 2] [1 2] 1"},
        {"concat passes over empty lists",
         [] {
             // Two empty lists come before the only element, so concat must go on past more than
             // one of them; the second call below checks an outer list with nothing in it.
             Lazy_list::t<lazy_ints> tt = Lazy_list::of_list(
                 std::vector<lazy_ints>{Lazy_list::empty<int64_t>(), Lazy_list::empty<int64_t>(),
                                        Lazy_list::return_(int64_t{1})});
             return lazy_list_text(Lazy_list::concat(tt)) + " " +
                    lazy_list_text(Lazy_list::concat(Lazy_list::empty<lazy_ints>()));
         },
         "[1] []"},
        {"unfold's initial value is no element",
         [] {
             // Each result is both the next element and the next state: from 0 come 1, 2 and 3,
             // then step(3) is absent. From 5 the first step is already absent, so the list is
             // empty.
             auto step = [](int64_t x) {
                 return x < 3 ? std::optional<int64_t>(x + 1) : std::nullopt;
             };
             return lazy_list_text(Lazy_list::unfold(step, int64_t{0})) + " " +
                    lazy_list_text(Lazy_list::unfold(step, int64_t{5}));
         },
         "[1 2 3] []"},
        {"of_iterator calls cur first and never next on the last state",
         [] {
             std::string calls;
             // The first callback maps a state to its element or to the end, the second advances
             // the state. States 0 and 1 give 0 and 10; state 2 has no element, so the log ends in
             // "c2" with no "n2".
             lazy_ints l = Lazy_list::of_iterator(
                 [&](const int64_t& s) {
                     calls += "c" + std::to_string(s);
                     return s < 2 ? std::optional<int64_t>(s * 10) : std::nullopt;
                 },
                 [&](const int64_t& s) {
                     calls += "n" + std::to_string(s);
                     return s + 1;
                 },
                 int64_t{0});
             // Copies the log after one link has been forced. It already holds "c0n0", so the next
             // state is computed together with the first element, not when the second link is
             // read.
             std::string forced = Lazy_list::is_empty(l) ? "" : calls;
             std::string elements = lazy_list_text(l);
             return forced + " " + elements + " " + calls;
         },
         "c0n0 [0 10] c0n0c1n1c2"},
        {"build from a seed",
         [] {
             // The callback returns an element and the next seed: 1 gives 1 and seed 2, 2 gives 4
             // and seed 3, and 3 ends the list.
             return lazy_list_text(Lazy_list::build(
                 [](const int64_t& s) {
                     return s < 3 ? std::optional<std::pair<int64_t, int64_t>>({s * s, s + 1})
                                  : std::nullopt;
                 },
                 int64_t{1}));
         },
         "[1 4]"},
        {"of_array reads an element when its link is forced",
         [] {
             // The vector is shared with the list, so writes made through this pointer can be seen
             // by links not yet forced.
             auto a = std::make_shared<lazy_int_vector>(lazy_int_vector{1, 2, 3});
             lazy_ints l = Lazy_list::of_array<int64_t>(a);
             // Fixes the first element at 1 before the writes below. The 10 therefore comes too
             // late, while the 30 is picked up because the third link is still unforced.
             Lazy_list::nth(l, 0);
             (*a)[0] = 10;
             (*a)[2] = 30;
             return lazy_list_text(l);
         },
         "[1 2 30]"},
        {"to_array of empty and one-element lists",
         [] {
             return lazy_list_text(Lazy_list::to_array(Lazy_list::empty<int64_t>())) +
                    lazy_list_text(Lazy_list::to_array(Lazy_list::return_(int64_t{4}))) +
                    lazy_list_text(
                        Lazy_list::to_array(Lazy_list::of_list(lazy_int_vector{1, 2, 3})));
         },
         "[][4][1 2 3]"},
        {"decons leaves the tail alone",
         [] {
             int64_t calls = 0;
             lazy_ints l =
                 Lazy_list::cons<int64_t>(7, Lazy_m::of_fun([&] {
                                              ++calls;
                                              return Lazy_m::force(Lazy_list::empty<int64_t>());
                                          }));
             // Splits off the head 7 and hands back the tail unforced, which the counter of 0
             // confirms; an empty list gives an absent result.
             auto d = Lazy_list::decons(l);
             std::string s = std::to_string(d->first) + " " + std::to_string(calls);
             return s + (Lazy_list::decons(Lazy_list::empty<int64_t>()) ? " some" : " none");
         },
         "7 0 none"},
        {"fold_right calls f on the last element first",
         [] {
             std::string order;
             // The calls run from the right: f(3, "b") gives "(3b)", f(2, ...) gives "(2(3b))",
             // and 1 is wrapped last, so the call order reads "321".
             std::string r = Lazy_list::fold_right(
                 [&](int64_t x, std::string acc) {
                     order += std::to_string(x);
                     return "(" + std::to_string(x) + acc + ")";
                 },
                 Lazy_list::of_list(lazy_int_vector{1, 2, 3}), std::string("b"));
             return order + " " + r;
         },
         "321 (1(2(3b)))"},
        {"foldr ignoring the rest forces one link",
         [] {
             int64_t produced = 0;
             lazy_ints l =
                 Lazy_list::uniter([&]() -> std::optional<int64_t> { return ++produced; });
             // The callback receives the rest of the fold as a lazy value and ignores it, so even
             // an infinite source can be folded.
             auto r = Lazy_list::foldr(
                 l, [](int64_t x, const Lazy_m::t<int64_t>&) { return x; }, int64_t{0});
             // Read before the result is forced: building the fold produces nothing. Forcing r
             // then takes one element from the source.
             std::string s = std::to_string(produced);
             s += " " + std::to_string(Lazy_m::force(r));
             return s + " " + std::to_string(produced);
         },
         "0 1 1"},
        {"foldr forcing the rest",
         [] {
             auto r = Lazy_list::foldr(
                 Lazy_list::of_list(lazy_int_vector{1, 2, 3}),
                 [](int64_t x, const Lazy_m::t<int64_t>& rest) {
                     // Forcing the rest carries the fold to the end: 3 + 10 * 0 = 3, then 2 + 30 =
                     // 32, then 1 + 320 = 321.
                     return x + 10 * Lazy_m::force(rest);
                 },
                 int64_t{0});
             return std::to_string(Lazy_m::force(r));
         },
         "321"},
        {"cursor stays at the end",
         [] {
             auto c = Lazy_list::Cursor::create(Lazy_list::of_list(lazy_int_vector{1, 2}));
             // Takes 1 and moves the cursor on, so iter below sees just the remaining 2. Both
             // later calls to next find the end.
             std::string s = std::to_string(*Lazy_list::Cursor::next(c));
             Lazy_list::Cursor::iter(c, [&](int64_t x) { s += std::to_string(x); });
             s += Lazy_list::Cursor::next(c) ? " some" : " none";
             return s + (Lazy_list::Cursor::next(c) ? " some" : " none");
         },
         "12 none none"},
        {"a raising link raises the same exception again without a call",
         [] {
             int64_t calls = 0;
             lazy_ints l =
                 Lazy_list::map(Lazy_list::of_list(lazy_int_vector{1, 2, 3}), [&](int64_t x) {
                     ++calls;
                     if (x == 2) {
                         throw parenlib::Failure("two");
                     }
                     return x;
                 });
             // Index 1 lies behind index 0, so this lookup calls the mapper twice, the second call
             // throwing. The next lookup must rethrow without a third call.
             std::exception_ptr e1 =
                 plinth_extended::test::raised_exception([&] { Lazy_list::nth(l, 1); });
             std::exception_ptr e2 =
                 plinth_extended::test::raised_exception([&] { Lazy_list::nth(l, 1); });
             // Two exception pointers are equal when they refer to the same exception object, or
             // when both are null; the null check rules out the case where nothing was raised.
             std::string same = e1 != nullptr && e1 == e2 ? "same" : "differ";
             return same + " " + std::to_string(calls) + " " +
                    std::to_string(*Lazy_list::nth(l, 0));
         },
         "same 2 1"},
        {"two empty lists are distinct",
         [] {
             lazy_ints a = Lazy_list::empty<int64_t>();
             lazy_ints b = Lazy_list::empty<int64_t>();
             // Compares the underlying cells, not the contents: each call to empty makes a cell of
             // its own.
             return std::string(Lazy_m::detail::access::cell(a) == Lazy_m::detail::access::cell(b)
                                    ? "shared"
                                    : "distinct");
         },
         "distinct"},
        {"snoc, concat_list, filter_opt and filter_map",
         [] {
             lazy_ints s = Lazy_list::snoc(Lazy_list::of_list(lazy_int_vector{1, 2}), 3);
             // Empty inner vectors at the start and in the middle add no elements, so 4, 5 and 6
             // follow one another.
             lazy_ints cl = Lazy_list::concat_list(
                 Lazy_list::of_list(std::vector<lazy_int_vector>{{}, {4, 5}, {}, {6}}));
             lazy_ints fo = Lazy_list::filter_opt(Lazy_list::of_list(
                 std::vector<std::optional<int64_t>>{std::nullopt, 7, std::nullopt, 8}));
             // Drops and transforms in one pass: 1 and 3 are rejected, 2 becomes 1 and 4 becomes
             // 2.
             lazy_ints fm = Lazy_list::filter_map(
                 [](int64_t x) {
                     return x % 2 == 0 ? std::optional<int64_t>(x / 2) : std::nullopt;
                 },
                 Lazy_list::of_list(lazy_int_vector{1, 2, 3, 4}));
             return lazy_list_text(s) + lazy_list_text(cl) + lazy_list_text(fo) +
                    lazy_list_text(fm);
         },
         "[1 2 3][4 5 6][7 8][1 2]"},
        {"find stops at the first match",
         [] {
             int64_t produced = 0;
             lazy_ints l =
                 Lazy_list::uniter([&]() -> std::optional<int64_t> { return ++produced; });
             // Tests 1, 2 and 3 and stops there, so three elements are produced although the
             // source is infinite.
             auto x = Lazy_list::find([](int64_t v) { return v % 3 == 0; }, l);
             return std::to_string(*x) + " " + std::to_string(produced) + " " +
                    std::to_string(
                        Lazy_list::length(Lazy_list::of_list(lazy_int_vector{1, 2, 3, 4}))) +
                    " " +
                    std::to_string(Lazy_list::fold_left(
                        [](int64_t a, int64_t v) { return a * 10 + v; }, int64_t{0},
                        Lazy_list::of_list(lazy_int_vector{1, 2, 3}))) +
                    " " +
                    lazy_list_text(
                        Lazy_list::to_rev_list(Lazy_list::of_list(lazy_int_vector{1, 2, 3})));
         },
         "3 3 4 123 [3 2 1]"},
    };
    for (const lazy_list_case& c : cases) {
        // A mismatch does not end the loop, so one run reports each failing case by name.
        EXPECT_EQ(c.observe(), c.expected) << c.name;
    }
}

TEST(LazyListTest, MonadOperations) {
    using namespace Lazy_list::Monad_infix;
    std::string applied;
    // Each element is replaced by the list its callback returns: 1 gives 1 and 10, 2 gives
    // nothing, 3 gives 3 and 30.
    lazy_ints l = Lazy_list::of_list(lazy_int_vector{1, 2, 3}) >>= [&](int64_t x) {
        applied += std::to_string(x);
        return x == 2 ? Lazy_list::empty<int64_t>()
                      : Lazy_list::of_list(lazy_int_vector{x, x * 10});
    };
    // Must come before the list is rendered: it shows that binding alone calls nothing. The same
    // string reads "123" once the elements have been read.
    EXPECT_EQ(applied, "");
    EXPECT_EQ(lazy_list_text(l), "[1 10 3 30]");
    EXPECT_EQ(applied, "123");
    // Here | maps a function over the list.
    EXPECT_EQ(
        lazy_list_text(Lazy_list::of_list(lazy_int_vector{1, 2}) | [](int64_t x) { return x + 1; }),
        "[2 3]");
    EXPECT_EQ(Lazy_list::length(Lazy_list::ignore(Lazy_list::of_list(lazy_int_vector{5, 6}))), 2);
    // Picks one element from each list; the last list varies fastest, so 1 is paired with 3 and 4
    // before 2 is used.
    auto combos = Lazy_list::to_list(Lazy_list::all(std::vector<lazy_ints>{
        Lazy_list::of_list(lazy_int_vector{1, 2}), Lazy_list::of_list(lazy_int_vector{3, 4})}));
    EXPECT_EQ(combos, (std::vector<lazy_int_vector>{{1, 3}, {1, 4}, {2, 3}, {2, 4}}));
    EXPECT_EQ(lazy_list_text(Lazy_list::join(Lazy_list::of_list(std::vector<lazy_ints>{
                  Lazy_list::return_(int64_t{1}), Lazy_list::return_(int64_t{2})}))),
              "[1 2]");
}

TEST(LazyListTest, LongRunsTakeConstantStack) {
    // Large enough that one nested call per link would be likely to overflow the stack. Being
    // constexpr, it can be read in the lambdas without a capture.
    constexpr int64_t n = 1000000;
    auto counting = [] {
        // The counter lives inside the closure, so each call to counting starts again at 0 and the
        // list ends after n - 1.
        return Lazy_list::uniter([i = int64_t{0}]() mutable -> std::optional<int64_t> {
            return i < n ? std::optional<int64_t>(i++) : std::nullopt;
        });
    };
    // The first 999999 elements are rejected while a single link is being forced, so the filter
    // has to loop, not recurse, over them.
    lazy_ints rejected = Lazy_list::filter([](int64_t x) { return x == n - 1; }, counting());
    EXPECT_EQ(lazy_list_text(rejected), "[999999]");
    // The same strain on concat: 999999 empty lists must be passed over before the first element
    // is found.
    lazy_ints empties = Lazy_list::concat(Lazy_list::map(counting(), [](int64_t x) {
        return x == n - 1 ? Lazy_list::return_(x) : Lazy_list::empty<int64_t>();
    }));
    EXPECT_EQ(lazy_list_text(empties), "[999999]");
    // A computed list of a million links, held here and then released.
    lazy_ints all = counting();
    // Forces each link while the head is still held, so the whole chain stays in memory until the
    // end of the scope. Releasing it must not nest one destructor call per link.
    EXPECT_EQ(Lazy_list::length(all), n);
}

// Elements that remember where they came from.
struct lazy_list_tagged {
    int64_t key;
    // Ignored by the key comparison, so it shows which input an element with an equal key came
    // from.
    char from;
};
// Three-way order: negative, zero or positive. Elements with equal keys count as equal whatever
// their origin, which is what makes stability visible.
int lazy_list_by_key(const lazy_list_tagged& a, const lazy_list_tagged& b) {
    return a.key < b.key ? -1 : a.key > b.key ? 1 : 0;
}
std::string lazy_list_tagged_text(const Lazy_list::t<lazy_list_tagged>& l) {
    std::string s;
    Lazy_list::iter(l,
                    [&](const lazy_list_tagged& x) { s += std::to_string(x.key) + x.from + " "; });
    return s;
}

TEST(LazyListTest, MergeIsStable) {
    // Marks each key in one input with the same letter and keeps the given order.
    auto tagged = [](std::vector<int64_t> keys, char from) {
        std::vector<lazy_list_tagged> v;
        for (int64_t k : keys) {
            v.push_back({k, from});
        }
        return Lazy_list::of_list(v);
    };
    // Key 3 is in both inputs, and on a tie the element of the first list comes out first.
    EXPECT_EQ(lazy_list_tagged_text(
                  Lazy_list::merge(lazy_list_by_key, tagged({1, 3}, 'a'), tagged({2, 3}, 'b'))),
              "1a 2b 3a 3b ");
    // With everything equal, the first list is used up before the second starts, and neither is
    // reordered: 5 stays before 1.
    EXPECT_EQ(lazy_list_tagged_text(Lazy_list::merge(
                  [](const lazy_list_tagged&, const lazy_list_tagged&) { return 0; },
                  tagged({5, 1}, 'a'), tagged({4, 0}, 'b'))),
              "5a 1a 4b 0b ");
    // Once the first list ends, the result is the second list's own links.
    int64_t calls = 0;
    auto second = Lazy_list::cons<lazy_list_tagged>({9, 'b'}, Lazy_m::of_fun([&] {
                                                        ++calls;
                                                        return Lazy_m::force(
                                                            Lazy_list::empty<lazy_list_tagged>());
                                                    }));
    // Reading both merged and second reaches the same tail, so its function runs once in total.
    auto merged = Lazy_list::merge(lazy_list_by_key, Lazy_list::empty<lazy_list_tagged>(), second);
    EXPECT_EQ(lazy_list_tagged_text(merged), "9b ");
    EXPECT_EQ(lazy_list_tagged_text(second), "9b ");
    EXPECT_EQ(calls, 1);
}

// Renders at most n items, fetching them by index and not by iterating, so that a caller can read
// a prefix without forcing the item after it.
std::string lazy_list_unified_text(const Lazy_list::t<Lazy_list::unified<int64_t, int64_t>>& l,
                                   int64_t n) {
    std::string s;
    for (int64_t i = 0; i < n; ++i) {
        auto item = Lazy_list::nth(l, i);
        if (!item) {
            break;
        }
        if (auto* x = std::get_if<Lazy_list::Left<int64_t>>(&*item)) {
            s += "L" + std::to_string(x->value) + " ";
        } else if (auto* y = std::get_if<Lazy_list::Right<int64_t>>(&*item)) {
            s += "R" + std::to_string(y->value) + " ";
        } else {
            // The two earlier checks leave this alternative, a matched pair. Both values are
            // written side by side, so 2 with 2 reads "B22".
            const auto& b = std::get<Lazy_list::Both<int64_t, int64_t>>(*item);
            s += "B" + std::to_string(b.first) + std::to_string(b.second) + " ";
        }
    }
    return s;
}

TEST(LazyListTest, Unify) {
    auto cmp = [](int64_t a, int64_t b) { return a < b ? -1 : a > b ? 1 : 0; };
    // 1 is below 2, so it stands alone on the left; 2 matches 2; 4 is above 3, so 3 stands alone
    // on the right; 4 matches 4. The limit of 10 exceeds the item count, so the loop ends at the
    // absent item.
    EXPECT_EQ(
        lazy_list_unified_text(Lazy_list::unify(cmp, Lazy_list::of_list(lazy_int_vector{1, 2, 4}),
                                                Lazy_list::of_list(lazy_int_vector{2, 3, 4})),
                               10),
        "L1 B22 R3 B44 ");
    // With one side empty, what the other side holds comes through unpaired, as R here and as L in
    // the next check.
    EXPECT_EQ(lazy_list_unified_text(Lazy_list::unify(cmp, Lazy_list::empty<int64_t>(),
                                                      Lazy_list::of_list(lazy_int_vector{5})),
                                     10),
              "R5 ");
    EXPECT_EQ(lazy_list_unified_text(Lazy_list::unify(cmp, Lazy_list::of_list(lazy_int_vector{6}),
                                                      Lazy_list::empty<int64_t>()),
                                     10),
              "L6 ");
    int64_t pairs = 0;
    // Gives a correct order twice, then 2, which is none of the accepted results -1, 0 and 1.
    auto two_on_third = [&](int64_t a, int64_t b) { return ++pairs == 3 ? 2 : cmp(a, b); };
    auto l = Lazy_list::unify(two_on_third, Lazy_list::of_list(lazy_int_vector{1, 2, 3}),
                              Lazy_list::of_list(lazy_int_vector{1, 2, 3}));
    // Stops at two items, so the third comparison has not happened yet; the lookup of index 2
    // below triggers it and raises.
    EXPECT_EQ(lazy_list_unified_text(l, 2), "B11 B22 ");
    EXPECT_THROW(Lazy_list::nth(l, 2), parenlib::Assert_failure);
    // The failed third link leaves the two computed before it readable.
    EXPECT_EQ(lazy_list_unified_text(l, 2), "B11 B22 ");
}

TEST(LazyListTest, LazySortIsStableAndComparesOnRead) {
    // Both elements with key 1 keep their input order, a before c, after 0b has moved to the
    // front.
    auto by_key = Lazy_list::lazy_sort(
        lazy_list_by_key,
        Lazy_list::of_list(std::vector<lazy_list_tagged>{{1, 'a'}, {0, 'b'}, {1, 'c'}}));
    EXPECT_EQ(lazy_list_tagged_text(by_key), "0b 1a 1c ");

    for (int64_t n : {0, 1, 2, 5, 17, 100}) {
        int64_t forced = 0;
        int64_t comparisons = 0;
        lazy_int_vector input;
        for (int64_t i = 0; i < n; ++i) {
            // Gives repeatable, unsorted values from 0 to 10, starting 0, 4, 8, 1, 5. The sequence
            // repeats after 11 elements, so the sizes 17 and 100 contain duplicates.
            input.push_back((i * 37) % 11);
        }
        lazy_ints source = Lazy_list::map(Lazy_list::of_list(input), [&](int64_t x) {
            ++forced;
            return x;
        });
        lazy_ints sorted = Lazy_list::lazy_sort(
            [&](int64_t a, int64_t b) {
                ++comparisons;
                return a < b ? -1 : a > b ? 1 : 0;
            },
            source);
        // Checked before sorted is read: the call itself has consumed the whole source but has
        // compared nothing.
        EXPECT_EQ(forced, n) << n;
        EXPECT_EQ(comparisons, 0) << n;
        Lazy_list::is_empty(sorted);
        // The first link needs the smallest element, and finding it takes n - 1 comparisons, since
        // each other element loses once. Zero elements need a separate case, as the formula would
        // give -1.
        EXPECT_EQ(comparisons, n == 0 ? 0 : n - 1) << n;
        lazy_int_vector expected = input;
        // This sort need not be stable, which does not matter here because equal integers cannot
        // be told apart.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Lazy_list::to_list(sorted), expected) << n;
    }
}

TEST(LazyListTest, SortAtOnce) {
    lazy_ints empty = Lazy_list::empty<int64_t>();
    auto cmp = [](int64_t a, int64_t b) { return a < b ? -1 : a > b ? 1 : 0; };
    // Separate empty lists have different cells, so equal cells show that sorting an empty list
    // returns the list it was given.
    EXPECT_EQ(Lazy_m::detail::access::cell(Lazy_list::sort(cmp, empty)),
              Lazy_m::detail::access::cell(empty));
    int64_t comparisons = 0;
    lazy_ints sorted = Lazy_list::sort(
        [&](int64_t a, int64_t b) {
            ++comparisons;
            return cmp(a, b);
        },
        Lazy_list::of_list(lazy_int_vector{3, 1, 2, 5, 4}));
    // Checked before reading: comparisons have already been made, yet the next check finds the
    // list not marked as a computed value. Work done and link forced are separate matters.
    EXPECT_GT(comparisons, 0);
    EXPECT_FALSE(Lazy_m::is_val(sorted));
    EXPECT_EQ(lazy_list_text(sorted), "[1 2 3 4 5]");
}

TEST(LazyListTest, CartesianProduct) {
    auto product = [](std::vector<lazy_int_vector> lists) {
        std::vector<lazy_ints> ls;
        for (const lazy_int_vector& l : lists) {
            ls.push_back(Lazy_list::of_list(l));
        }
        std::string s;
        // Combinations are joined without a separator, so "[]" means one empty combination and ""
        // means none at all.
        Lazy_list::iter(Lazy_list::cartesian_product(Lazy_list::of_list(ls)),
                        [&](const lazy_ints& combo) { s += lazy_list_text(combo); });
        return s;
    };
    // With no lists to choose from there is exactly one choice, the empty combination.
    EXPECT_EQ(product({}), "[]");
    EXPECT_EQ(product({{1, 2}, {3, 4}}), "[1 3][1 4][2 3][2 4]");
    // One empty list leaves no way to complete a combination, even though the other has an
    // element.
    EXPECT_EQ(product({{1}, {}}), "");
    // Gives 2 * 1 * 2 = 4 combinations, with the last list varying fastest.
    EXPECT_EQ(product({{1, 2}, {3}, {4, 5}}), "[1 3 4][1 3 5][2 3 4][2 3 5]");
}

// A vector seen through a lazy right fold.
struct lazy_list_vector_desc {
    using t = std::shared_ptr<const std::vector<int64_t>>;
    using elt = int64_t;
    // Calls step with the element at i and a lazy value for the fold from i + 1, so step decides
    // whether the rest is computed. The default index lets a caller start at the front.
    template <typename F, typename R>
    static R lazy_fold_right(const t& v, F step, R final, size_t i = 0) {
        // Tested before indexing, so an empty vector returns final and the fold never reads past
        // the end.
        if (i == v->size()) {
            return final;
        }
        // Captures by value because the function may run after this call has returned. For {4, 5,
        // 6}, forcing goes from index 0 to 3, where final is returned.
        return step((*v)[i], Lazy_m::of_fun([v, step, final, i] {
                        return lazy_fold_right(v, step, final, i + 1);
                    }));
    }
};

TEST(LazyListTest, FromContainer) {
    auto v = std::make_shared<const std::vector<int64_t>>(lazy_int_vector{4, 5, 6});
    // The adapter needs just the types and the fold from the struct above; rendering the list then
    // drives the fold through to its end.
    lazy_ints l = Lazy_list::From_container::Make<lazy_list_vector_desc>::lazy_list_of_t(v);
    EXPECT_EQ(lazy_list_text(l), "[4 5 6]");
}

}  // namespace
