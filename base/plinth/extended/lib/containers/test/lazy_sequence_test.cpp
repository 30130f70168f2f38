/*
 * Checks the consumers, transformations and finalisers of lazy sequences, mostly through tables
 * whose cases run a lambda and compare its result as text. The resource tests read from sources
 * that count opens and closes, and the value tests use short lists with known answers. The last
 * two check that building a transformation calls no function or producer early, and that stacking
 * many of them does not multiply the copies of their functions.
 */
#include "base/plinth/extended/lib/containers/lazy_sequence.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/containers/test/copy_tally.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/exception.hpp"

namespace {

namespace Ls = plinth_extended::Lazy_sequence;
using plinth::test::raised;
using plinth_extended::test::copy_tally;
using plinth_extended::test::expect_copies_linear;
using Ls_ints = std::vector<int64_t>;

// Taken by value so that a braced list converts to Ls_ints, as in ls_of({1, 2, 3}), and can then
// be moved on.
Ls::t<int64_t> ls_of(Ls_ints l) {
    return Ls::of_list(std::move(l));
}

// A source of 1 to 4 that counts how often it was opened (its `Delayed` function ran) and
// closed (its finaliser ran).
struct Ls_counting_source {
    int opens = 0;
    int closes = 0;
    // Both closures capture this, so the source must outlive every sequence and iterator made from
    // it.
    Ls::t<int64_t> seq() {
        return Ls::protect([this] { ++closes; },
                           [this] {
                               ++opens;
                               return ls_of({1, 2, 3, 4});
                           });
    }
};

// Joins the numbers with single spaces: {2, 3} gives "2 3" and an empty list gives "".
std::string ls_text(const std::vector<int64_t>& l) {
    std::string s;
    for (int64_t x : l) {
        // An empty s marks the first number. This works because to_string always adds at least one
        // character.
        s += (s.empty() ? "" : " ") + std::to_string(x);
    }
    return s;
}

// A lone "-" stands for nullopt and cannot be mistaken for a number, since a negative one has
// digits after the sign.
std::string ls_opt_text(const std::optional<int64_t>& x) {
    return x.has_value() ? std::to_string(*x) : "-";
}

// Writes each pair as left,right with "-" for a missing side, so (1, 4) and (3, none) become "1,4
// 3,-".
std::string
ls_pairs_text(const std::vector<std::pair<std::optional<int64_t>, std::optional<int64_t>>>& l) {
    std::string s;
    for (const auto& [a, b] : l) {
        s += (s.empty() ? "" : " ") + ls_opt_text(a) + "," + ls_opt_text(b);
    }
    return s;
}

// Always raises. The int64_t result lets it be passed wherever a mapping function is expected.
int64_t ls_fail(int64_t) {
    throw parenlib::Failure("called");
}

// What each consumer leaves in the counts: one open and one close per traversal, whether it
// ends normally or by a failure, and nothing at all while sequences are only built.
TEST(LazySequenceResources, EachTraversalOpensAndClosesOnce) {
    // One consumer with the text it must produce; traversals is the expected value of both the
    // open and the close count.
    struct Case {
        const char* name;
        std::function<std::string(Ls::t<int64_t>)> consume;
        std::string result;
        int traversals;
    };
    const std::vector<Case> cases = {
        {"building only",
         [](Ls::t<int64_t> s) {
             // Every function in this case raises when called, so one early call would break it.
             // The source starts with a delayed node, which leaves map no element to work on yet.
             auto mapped = Ls::map(s, ls_fail);
             auto zipped = Ls::zip_full(s, mapped);
             auto flat = Ls::concat_seq_list<int64_t>({s, mapped});
             auto kept =
                 Ls::filter(Ls::filter_map_partial(s,
                                                   [](int64_t) -> Ls::stop_or_continue<int64_t> {
                                                       throw parenlib::Failure("called");
                                                   }),
                            [](int64_t) -> bool { throw parenlib::Failure("called"); });
             // The four sequences are dropped unread, so neither opens nor closes may move from 0.
             return std::string("built");
         },
         "built", 0},
        {"to_list of a map",
         [](Ls::t<int64_t> s) {
             return ls_text(Ls::to_list(Ls::map(s, [](int64_t x) { return x + 1; })));
         },
         "2 3 4 5", 1},
        {"fold",
         [](Ls::t<int64_t> s) {
             // The state starts at 100, which gives 100 + 1 + 2 + 3 + 4 = 110.
             return std::to_string(
                 Ls::fold(s, int64_t{100}, [](int64_t a, int64_t x) { return a + x; }));
         },
         "110", 1},
        {"zip_full with itself",
         [](Ls::t<int64_t> s) { return ls_pairs_text(Ls::to_list(Ls::zip_full(s, s))); },
         "1,1 2,2 3,3 4,4", 2},
        {"a failing mapping function",
         [](Ls::t<int64_t> s) { return raised([&] { Ls::to_list(Ls::map(s, ls_fail)); }); },
         "(Failure called)", 1},
        {"a failing fold function",
         [](Ls::t<int64_t> s) {
             return raised(
                 [&] { Ls::fold(s, int64_t{0}, [](int64_t, int64_t x) { return ls_fail(x); }); });
         },
         "(Failure called)", 1},
        {"find stopping early",
         [](Ls::t<int64_t> s) {
             // Stops at 2 with 3 and 4 unread, so the close has to come from find giving up the
             // traversal early.
             return ls_opt_text(Ls::find(s, [](int64_t x) { return x == 2; }));
         },
         "2", 1},
        {"length_if_at_most stopping early",
         [](Ls::t<int64_t> s) { return ls_opt_text(Ls::length_if_at_most(s, 1)); }, "-", 1},
        {"concat of the source twice",
         [](Ls::t<int64_t> s) {
             // The same sequence appears twice in the list, and each appearance is a traversal of
             // its own: two opens and two closes.
             return ls_text(Ls::to_list(Ls::concat_seq_list<int64_t>({s, s})));
         },
         "1 2 3 4 1 2 3 4", 2},
    };
    // A new source for each case keeps the counts of one from leaking into the next.
    for (const Case& c : cases) {
        Ls_counting_source source;
        EXPECT_EQ(c.consume(source.seq()), c.result) << c.name;
        EXPECT_EQ(source.opens, c.traversals) << c.name;
        EXPECT_EQ(source.closes, c.traversals) << c.name;
    }
}

// Two iterators on one source, step by step: each opens its own traversal and holds its
// finaliser until it is closed.
TEST(LazySequenceResources, TwoIteratorsHoldTheirOwnFinalisers) {
    Ls_counting_source source;
    Ls::t<int64_t> s = source.seq();
    // Creating the iterators opens nothing; each one opens the source at its first read.
    std::vector<Ls::Iterator::t<int64_t>> its = {Ls::Iterator::create(s), Ls::Iterator::create(s)};
    EXPECT_EQ(source.opens, 0);
    enum class Op { get, peek, close };
    // One call on iterator number it, with the answer expected from it and the total opens and
    // closes of the source once it is done. A close has no answer, so its row holds nullopt.
    struct Step {
        Op op;
        size_t it;
        std::optional<int64_t> answer;
        int opens;
        int closes;
    };
    // A peek does not consume: iterator 0 peeks 2 in step 1 and still gets 2 in step 4. Closing
    // iterator 0 in step 7 leaves iterator 1 free to get 3 in step 8. From step 10 on both are
    // closed, so repeated closes change no count and reads answer nullopt.
    const std::vector<Step> steps = {
        {Op::get, 0, 1, 1, 0},
        {Op::peek, 0, 2, 1, 0},
        {Op::get, 1, 1, 2, 0},
        {Op::peek, 1, 2, 2, 0},
        {Op::get, 0, 2, 2, 0},
        {Op::get, 1, 2, 2, 0},
        {Op::get, 0, 3, 2, 0},
        {Op::close, 0, std::nullopt, 2, 1},
        {Op::get, 1, 3, 2, 1},
        {Op::close, 1, std::nullopt, 2, 2},
        {Op::close, 0, std::nullopt, 2, 2},
        {Op::close, 1, std::nullopt, 2, 2},
        {Op::get, 0, std::nullopt, 2, 2},
        {Op::peek, 0, std::nullopt, 2, 2},
        {Op::get, 1, std::nullopt, 2, 2},
        {Op::peek, 1, std::nullopt, 2, 2},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        // Left as nullopt by a close, which matches the answer in its row.
        std::optional<int64_t> answer;
        switch (step.op) {
        case Op::get:
            answer = Ls::Iterator::get(its[step.it]);
            break;
        case Op::peek:
            answer = Ls::Iterator::peek(its[step.it]);
            break;
        case Op::close:
            Ls::Iterator::close(its[step.it]);
            break;
        }
        EXPECT_EQ(answer, step.answer) << "step " << i;
        EXPECT_EQ(source.opens, step.opens) << "step " << i;
        EXPECT_EQ(source.closes, step.closes) << "step " << i;
    }
}

// A finaliser that raises `text`.
Ls::finaliser ls_failing_finaliser(std::string text) {
    // The text is copied into the closure because the parameter is gone by the time the finaliser
    // runs.
    return [text] { throw parenlib::Failure(text); };
}

// Finalisers run most recently registered first; their failures combine from the left, after
// the consumer's own.
TEST(LazySequenceResources, FinaliserFailuresCombineMostRecentFirst) {
    // `first` is registered before `second`, and `second` before `third`.
    auto three = [](bool third_fails) {
        // Each inner protect is built by the producer of the one around it, so the finalisers are
        // registered from the outside in and run from the inside out.
        return Ls::protect(ls_failing_finaliser("first"), [third_fails] {
            return Ls::protect(ls_failing_finaliser("second"), [third_fails] {
                // When third_fails is false this finaliser does nothing, and the combined failure
                // starts with the second one.
                return Ls::protect(
                    third_fails ? ls_failing_finaliser("third") : [] {},
                    [] {
                        return ls_of({1, 2});
                    });
            });
        });
    };
    auto one = Ls::protect(ls_failing_finaliser("only"), [] { return ls_of({1, 2}); });
    auto sum = [](Ls::t<int64_t> s) {
        // Returns a closure instead of folding at once, so that the failure arises later, inside
        // raised.
        return [s] { Ls::fold(s, int64_t{0}, [](int64_t a, int64_t x) { return a + x; }); };
    };
    struct Case {
        const char* name;
        std::function<void()> run;
        std::string raised;
    };
    // With three failures, third and second are paired first and that pair is then joined with
    // first. A failure of the consumer takes the leftmost place. In the early exit nothing else
    // goes wrong, so a call that had its answer raises just because of the finaliser.
    const std::vector<Case> cases = {
        {"one failing finaliser after a fold", sum(one), "(Failure only)"},
        {"two failing finalisers", sum(three(false)),
         "(exn.Finally(Failure second)(Failure first))"},
        {"three failing finalisers", sum(three(true)),
         "(exn.Finally(exn.Finally(Failure third)(Failure second))(Failure first))"},
        {"the consumer fails too", [one] { Ls::iter(one, [](int64_t x) { ls_fail(x); }); },
         "(exn.Finally(Failure called)(Failure only))"},
        {"an early exit", [one] { Ls::length_if_at_most(one, 0); }, "(Failure only)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(raised(c.run), c.raised) << c.name;
    }
}

// The result is turned into text by run itself, so cases giving lists, numbers, booleans and
// optionals can share one table.
struct Ls_value_case {
    const char* name;
    std::function<std::string()> run;
    std::string expected;
};

// Uses EXPECT rather than ASSERT, so a wrong value is reported under its case name and the later
// cases still run.
void ls_check_values(const std::vector<Ls_value_case>& cases) {
    for (const Ls_value_case& c : cases) {
        EXPECT_EQ(c.run(), c.expected) << c.name;
    }
}

std::string ls_bool(bool b) {
    return b ? "true" : "false";
}

bool ls_even(int64_t x) {
    return x % 2 == 0;
}

// Accepts two values, so the one that find returns shows which came first in the sequence.
bool ls_four_or_six(int64_t x) {
    return x == 4 || x == 6;
}

// Halves even numbers and answers nullopt for odd ones: 6 gives 3, and 9 gives nothing.
std::optional<int64_t> ls_half_of_even(int64_t x) {
    return ls_even(x) ? std::optional<int64_t>(x / 2) : std::nullopt;
}

TEST(LazySequenceValues, Consumers) {
    // Outside the table because the iter case adds to it by reference and then reads it back.
    int64_t total = 0;
    ls_check_values({
        {"to_list of the empty list", [] { return ls_text(Ls::to_list(ls_of({}))); }, ""},
        {"to_list of one element", [] { return ls_text(Ls::to_list(ls_of({5}))); }, "5"},
        {"to_list",
         [] {
             return ls_text(Ls::to_list(ls_of({2, 4, 6, 8})));
         },
         "2 4 6 8"},
        {"to_array",
         [] {
             return ls_text(Ls::to_array(ls_of({2, 4, 6, 8})));
         },
         "2 4 6 8"},
        {"fold",
         [] {
             // Starting from 1 instead of 0 shows that the initial state is used: 1 + 1 + 2 + 3 =
             // 7.
             return std::to_string(Ls::fold(ls_of({1, 2, 3}), int64_t{1},
                                            [](int64_t a, int64_t x) { return a + x; }));
         },
         "7"},
        {"iter",
         [&total] {
             Ls::iter(ls_of({1, 2, 3}), [&total](int64_t x) { total += x; });
             return std::to_string(total);
         },
         "6"},
        {"find_map",
         [] {
             // 3 has no half, so the search goes on to 4 and returns 2. Going on to 6 would have
             // given 3.
             return ls_opt_text(Ls::find_map(ls_of({3, 4, 6, 9, 10}), ls_half_of_even));
         },
         "2"},
        {"find none",
         [] {
             return ls_opt_text(Ls::find(ls_of({1, 2, 5}), ls_four_or_six));
         },
         "-"},
        {"find 6 before 5",
         [] {
             return ls_opt_text(Ls::find(ls_of({1, 2, 6, 5}), ls_four_or_six));
         },
         "6"},
        {"find 6 before 4",
         [] {
             // Position in the sequence decides: 6 comes before 4 here, though the predicate tests
             // for 4 first.
             return ls_opt_text(Ls::find(ls_of({1, 2, 5, 6, 4}), ls_four_or_six));
         },
         "6"},
        {"find 4 before 6",
         [] {
             return ls_opt_text(Ls::find(ls_of({1, 2, 5, 4, 6}), ls_four_or_six));
         },
         "4"},
        {"exists and for_all over nothing",
         [] {
             // Raises if it is ever called, so the case also shows that neither consumer tries the
             // predicate on an empty sequence. The answers are then false for exists and true for
             // for_all.
             auto never = [](int64_t x) { return ls_fail(x) == 0; };
             return ls_bool(Ls::exists(ls_of({}), never)) + " " +
                    ls_bool(Ls::for_all(ls_of({}), never));
         },
         "false true"},
        {"exists",
         [] {
             return ls_bool(Ls::exists(ls_of({1, 3, 5, 6, 9}), ls_even));
         },
         "true"},
        {"for_all",
         [] {
             // The first list fails at its first element and the second at 7, after three even
             // numbers. The third is all even and must be read to the end.
             return ls_bool(Ls::for_all(ls_of({1, 3, 5, 6, 9}), ls_even)) + " " +
                    ls_bool(Ls::for_all(ls_of({2, 4, 6, 7, 8}), ls_even)) + " " +
                    ls_bool(Ls::for_all(ls_of({2, 4, 6, 6, 8}), ls_even));
         },
         "false false true"},
        {"is_empty",
         [] {
             return ls_bool(Ls::is_empty(ls_of({}))) + " " + ls_bool(Ls::is_empty(ls_of({1}))) +
                    " " + ls_bool(Ls::is_empty(ls_of({1, 2, 3})));
         },
         "true false false"},
        {"mem",
         [] {
             return ls_bool(Ls::mem(ls_of({3, 4, 5}), int64_t{6})) + " " +
                    ls_bool(Ls::mem(ls_of({3, 6, 5}), int64_t{6}));
         },
         "false true"},
        {"mem with an equality",
         [] {
             // The equality is not symmetric, which fixes the argument order: the element comes
             // first and the value sought second. Element 4 matches because 4 + 3 == 7; swapped, 7
             // + 3 would need a 10 in the list.
             return ls_bool(Ls::mem(ls_of({3, 4, 5}), int64_t{7},
                                    [](int64_t y, int64_t x) { return y + 3 == x; }));
         },
         "true"},
        {"length",
         [] {
             return std::to_string(Ls::length(ls_of({}))) + " " +
                    std::to_string(Ls::length(ls_of({1, 2, 3, 4, 5})));
         },
         "0 5"},
        {"count",
         [] {
             auto odd = [](int64_t x) { return !ls_even(x); };
             // The two predicates are opposites, so their counts add up to the five elements: 4, 6
             // and 10 against 3 and 9.
             return std::to_string(Ls::count(ls_of({}), ls_even)) + " " +
                    std::to_string(Ls::count(ls_of({3, 4, 6, 9, 10}), ls_even)) + " " +
                    std::to_string(Ls::count(ls_of({3, 4, 6, 9, 10}), odd));
         },
         "0 3 2"},
    });
}

TEST(LazySequenceValues, LengthBounds) {
    // A sequence length, the bounds to test it against, and whether it lies within them.
    struct Case {
        int64_t length;
        Ls::length_bounds bounds;
        bool within;
    };
    // Both bounds are inclusive, and one left out sets no limit. Negative bounds are allowed:
    // every length satisfies a min of -1, and not even an empty sequence satisfies a max of -1.
    const std::vector<Case> bounded = {
        {0, {.min = -1}, true},
        {0, {.min = 0}, true},
        {0, {.min = 1}, false},
        {0, {.max = -1}, false},
        {0, {.max = 0}, true},
        {0, {.max = 1}, true},
        {1, {.min = 2, .max = 3}, false},
        {2, {.min = 2, .max = 3}, true},
        {3, {.min = 2, .max = 3}, true},
        {4, {.min = 2, .max = 3}, false},
        {4, {}, true},
    };
    for (const Case& c : bounded) {
        // Yields 0 to n - 1 and then ends, so the sequence has exactly c.length elements.
        EXPECT_EQ(Ls::length_bounded_by(Ls::init([n = c.length](int64_t i) {
                                            return i < n ? std::optional<int64_t>(i) : std::nullopt;
                                        }),
                                        c.bounds),
                  c.within)
            << c.length << " " << ls_opt_text(c.bounds.min) << " " << ls_opt_text(c.bounds.max);
    }
    // The answer is the exact length when it is no more than max, and nullopt otherwise.
    struct At_most {
        int64_t max;
        int64_t length;
        std::optional<int64_t> answer;
    };
    // An empty sequence with a max of 0 answers 0, which is different from nullopt. With a max of
    // -1 it is already too long.
    const std::vector<At_most> at_most = {
        {-1, 0, std::nullopt},
        {0, 0, 0},
        {1, 0, 0},
        {0, 1, std::nullopt},
        {1, 1, 1},
        {3, 2, 2},
        {3, 3, 3},
        {3, 4, std::nullopt},
    };
    for (const At_most& c : at_most) {
        // Parentheses choose the constructor that takes a count and a value, here c.length copies
        // of 7. Braces would ask for a list of those two numbers.
        EXPECT_EQ(Ls::length_if_at_most(ls_of(Ls_ints(static_cast<size_t>(c.length), 7)), c.max),
                  c.answer)
            << c.max << " " << c.length;
    }
    // Forces at most max + 1 elements, and min elements for a lower bound alone.
    int64_t asked = 0;
    // Has no end, so a consumer that read on past its answer would not return. The counter shows
    // how far each one went.
    auto naturals = Ls::init([&asked](int64_t i) {
        ++asked;
        return std::optional<int64_t>(i);
    });
    // Elements 0, 1 and 2 fit the limit and so does a third; it takes a fourth to show that the
    // sequence is longer than 3.
    EXPECT_EQ(Ls::length_if_at_most(naturals, 3), std::nullopt);
    EXPECT_EQ(asked, 4);
    // The same sequence serves for all three checks, as each traversal starts again at index 0.
    // Resetting the counter keeps them apart.
    asked = 0;
    EXPECT_TRUE(Ls::length_bounded_by(naturals, {.min = 5}));
    EXPECT_EQ(asked, 5);
    asked = 0;
    // A minimum of 0 holds before anything is read, so not one element may be asked for.
    EXPECT_TRUE(Ls::length_bounded_by(naturals, {.min = 0}));
    EXPECT_EQ(asked, 0);
}

// The second list is empty, so flattening has to step over it to give 3 4 6 9 10.
Ls::t<std::vector<int64_t>> ls_lists() {
    return Ls::of_list<std::vector<int64_t>>({{3, 4}, {}, {6, 9}, {10}});
}

TEST(LazySequenceValues, Transformations) {
    const Ls_ints input = {3, 4, 6, 9, 10};
    // An endless sequence. It must be used where something ends the traversal, as partial does,
    // because to_list alone would not finish.
    auto naturals = Ls::init([](int64_t i) { return std::optional<int64_t>(i); });
    auto partial = [](int64_t x) -> Ls::stop_or_continue<int64_t> {
        // Tested before the parity, so the element that stops the sequence is not output. The
        // endless sequence gives 0 2 4 6 without the 8, and the input gives 4 6, stopping at 9
        // without reaching 10.
        if (x >= 8) {
            return Ls::Stop{};
        }
        return Ls::Continue<int64_t>{ls_even(x) ? std::optional<int64_t>(x) : std::nullopt};
    };
    // The element becomes the state, and is output when the previous state was even.
    auto after_even = [](int64_t state, int64_t x) {
        // On 3 4 6 9 10 with state 0, 3 is output because 0 is even, 4 is not because 3 is odd, 6
        // and 9 follow even states, and 10 follows 9 and is left out: 3 6 9.
        return std::pair(x, ls_even(state) ? std::optional<int64_t>(x) : std::nullopt);
    };
    auto sum_from_8 = [](int64_t sum, int64_t x) {
        // The sum is carried on even when nothing is output. From 0 the sums are 3, 7, 13, 22 and
        // 32, of which the first two are held back; from 1 they are 4, 8, 14, 23 and 33, and the 8
        // just qualifies.
        return std::pair(sum + x, sum + x >= 8 ? std::optional<int64_t>(sum + x) : std::nullopt);
    };
    // The new state and the output are the same number, so every partial sum appears, including
    // those sum_from_8 leaves out.
    auto running_sum = [](int64_t sum, int64_t x) { return std::pair(sum + x, sum + x); };
    auto pairs = [](Ls::t<int64_t> a, Ls::t<int64_t> b) {
        return ls_pairs_text(Ls::to_list(Ls::zip_full(a, b)));
    };
    // Several cases capture the locals above by reference. That works because the table is run
    // before ls_check_values returns.
    ls_check_values({
        {"map",
         [] {
             return ls_text(
                 Ls::to_list(Ls::map(ls_of({2, 4, 6, 8}), [](int64_t x) { return x + 1; })));
         },
         "3 5 7 9"},
        {"filter_map to nothing",
         [] {
             return ls_text(Ls::to_list(Ls::filter_map(
                 ls_of({2, 4, 6, 8}), [](int64_t) { return std::optional<int64_t>(); })));
         },
         ""},
        {"filter_map to all",
         [] {
             return ls_text(Ls::to_list(Ls::filter_map(
                 ls_of({2, 4, 6, 8}), [](int64_t x) { return std::optional<int64_t>(x + 1); })));
         },
         "3 5 7 9"},
        {"filter_map halving",
         [&] { return ls_text(Ls::to_list(Ls::filter_map(ls_of(input), ls_half_of_even))); },
         "2 3 5"},
        {"filter none",
         [] {
             return ls_text(
                 Ls::to_list(Ls::filter(ls_of({2, 4, 6, 8}), [](int64_t) { return false; })));
         },
         ""},
        {"filter all",
         [] {
             return ls_text(
                 Ls::to_list(Ls::filter(ls_of({2, 4, 6, 8}), [](int64_t) { return true; })));
         },
         "2 4 6 8"},
        {"filter some",
         [] {
             return ls_text(Ls::to_list(Ls::filter(ls_of({2, 4, 6, 8}), ls_four_or_six)));
         },
         "4 6"},
        {"filter_fold_map after even",
         [&] {
             return ls_text(Ls::to_list(Ls::filter_fold_map(ls_of(input), int64_t{0}, after_even)));
         },
         "3 6 9"},
        {"filter_fold_map sums from 0",
         [&] {
             return ls_text(Ls::to_list(Ls::filter_fold_map(ls_of(input), int64_t{0}, sum_from_8)));
         },
         "13 22 32"},
        {"filter_fold_map sums from 1",
         [&] {
             return ls_text(Ls::to_list(Ls::filter_fold_map(ls_of(input), int64_t{1}, sum_from_8)));
         },
         "8 14 23 33"},
        {"fold_map from 0",
         [&] { return ls_text(Ls::to_list(Ls::fold_map(ls_of(input), int64_t{0}, running_sum))); },
         "3 7 13 22 32"},
        {"fold_map from 1",
         [&] { return ls_text(Ls::to_list(Ls::fold_map(ls_of(input), int64_t{1}, running_sum))); },
         "4 8 14 23 33"},
        {"filter_map_partial",
         [&] { return ls_text(Ls::to_list(Ls::filter_map_partial(ls_of(input), partial))); },
         "4 6"},
        {"filter_map_partial ends an infinite sequence",
         [&] { return ls_text(Ls::to_list(Ls::filter_map_partial(naturals, partial))); },
         "0 2 4 6"},
        {"concat_map",
         [&] {
             // Each element becomes two, kept in order: 3 gives 3 4, then 4 gives 4 5, so
             // neighbouring results may repeat a number.
             return ls_text(Ls::to_list(Ls::concat_map(ls_of(input), [](int64_t x) {
                 return Ls_ints{x, x + 1};
             })));
         },
         "3 4 4 5 6 7 9 10 10 11"},
        {"concat_map of lists",
         [] {
             return ls_text(
                 Ls::to_list(Ls::concat_map(ls_lists(), [](const Ls_ints& l) { return l; })));
         },
         "3 4 6 9 10"},
        {"concat_list_seq", [] { return ls_text(Ls::to_list(Ls::concat_list_seq(ls_lists()))); },
         "3 4 6 9 10"},
        {"concat",
         [] {
             return ls_text(Ls::to_list(Ls::concat(Ls::of_list<Ls::t<int64_t>>(
                 {ls_of({3, 4}), ls_of({}), ls_of({6, 9}), ls_of({10})}))));
         },
         "3 4 6 9 10"},
        {"concat_seq_list",
         [] {
             // Takes a plain list of sequences, where the concat case wraps the same four in a
             // sequence of their own.
             return ls_text(Ls::to_list(Ls::concat_seq_list<int64_t>(
                 {ls_of({3, 4}), ls_of({}), ls_of({6, 9}), ls_of({10})})));
         },
         "3 4 6 9 10"},
        {"concat of nothing", [] { return ls_text(Ls::to_list(Ls::concat_seq_list<int64_t>({}))); },
         ""},
        {"zip_full same length",
         [&] {
             return pairs(ls_of({1, 2, 3}), ls_of({2, 4, 6}));
         },
         "1,2 2,4 3,6"},
        {"zip_full with nothing",
         [&] {
             // The end of one side does not end the zip; its place is filled with nullopt until
             // the other side ends too.
             return pairs(ls_of({1, 2, 3}), ls_of({}));
         },
         "1,- 2,- 3,-"},
        {"zip_full shorter right",
         [&] {
             return pairs(ls_of({1, 2, 3}), ls_of({4, 5}));
         },
         "1,4 2,5 3,-"},
        {"zip_full shorter left",
         [&] {
             // The mirror of the case above, so that neither side is treated as the one that sets
             // the length.
             return pairs(ls_of({4}), ls_of({1, 2, 3}));
         },
         "4,1 -,2 -,3"},
        {"cons and prepend_list",
         [] {
             // A function that makes a sequence, since both cons and prepend_list take their tail
             // in that form.
             auto rest = [] { return ls_of({4, 5}); };
             // The two calls nest: cons gives 1, its tail prepends 2 and 3, and that tail gives 4
             // and 5. After the slash, prepending an empty list leaves just the tail.
             return ls_text(Ls::to_list(Ls::cons(int64_t{1},
                                                 [rest] {
                                                     return Ls::prepend_list(Ls_ints{2, 3}, rest);
                                                 }))) +
                    " / " + ls_text(Ls::to_list(Ls::prepend_list(Ls_ints{}, rest)));
         },
         "1 2 3 4 5 / 4 5"},
    });
}

// Building a transformation calls nothing of a source whose first node is not an element:
// not the caller's function, not the source's producers.
TEST(LazySequenceValues, TransformationsCallNothingWhenBuilt) {
    // Shared by the mapping functions and the producers below, so a single number covers every
    // call that should not happen.
    int calls = 0;
    auto failing = [&calls](const char* what) {
        // Accepts arguments of any number and type, so it can serve as a mapping function or as a
        // producer. It counts before raising, so the call shows even if the exception is caught
        // somewhere.
        return [&calls, what](auto&&...) -> void {
            ++calls;
            throw parenlib::Failure(what);
        };
    };
    auto fail_int = [&](int64_t x) -> int64_t {
        // This call raises every time, so the return after it is not reached.
        failing("function")(x);
        return x;
    };
    // Each source comes in two forms because concat_list_seq needs a sequence of lists while the
    // other transformations take one of numbers.
    struct Source {
        const char* name;
        Ls::t<int64_t> seq;
        Ls::t<Ls_ints> lists;
    };
    // The init producers succeed, so an early call to them would show in the counter alone. Those
    // of the delayed source would also raise straight out of the build.
    const std::vector<Source> sources = {
        {"of_list", ls_of({1, 2, 3}), Ls::of_list<Ls_ints>({{1}, {2}})},
        {"init", Ls::init([&](int64_t i) {
             ++calls;
             return std::optional<int64_t>(i);
         }),
         Ls::init([&](int64_t i) {
             ++calls;
             return std::optional<Ls_ints>(Ls_ints{i});
         })},
        {"a failing Delayed", Ls::initialize([&]() -> Ls::t<int64_t> {
             failing("producer")();
             return ls_of({});
         }),
         Ls::initialize([&]() -> Ls::t<Ls_ints> {
             failing("producer")();
             return Ls::empty<Ls_ints>();
         })},
    };
    for (const Source& src : sources) {
        const Ls::t<int64_t>& s = src.seq;
        // The results from here down are thrown away at once: just the building is under test, and
        // nothing is traversed.
        Ls::map(s, fail_int);
        Ls::filter_map(s, [&](int64_t x) { return std::optional<int64_t>(fail_int(x)); });
        Ls::filter(s, [&](int64_t x) { return fail_int(x) == 0; });
        Ls::filter_fold_map(s, int64_t{0}, [&](int64_t st, int64_t x) {
            return std::pair(st, std::optional<int64_t>(fail_int(x)));
        });
        Ls::fold_map(s, int64_t{0},
                     [&](int64_t st, int64_t x) { return std::pair(st, fail_int(x)); });
        Ls::filter_map_partial(s, [&](int64_t x) -> Ls::stop_or_continue<int64_t> {
            return Ls::Continue<int64_t>{fail_int(x)};
        });
        Ls::zip_full(s, s);
        Ls::concat_map(s, [&](int64_t x) { return Ls_ints{fail_int(x)}; });
        Ls::concat_list_seq(src.lists);
        Ls::concat_seq_list<int64_t>({s, s});
        // The counter is not reset between sources, so an early call in one source also fails the
        // check of those after it.
        EXPECT_EQ(calls, 0) << src.name;
    }
    // An element already present is mapped at once.
    EXPECT_EQ(raised([&] { Ls::map(Ls::cons(int64_t{1}, [] { return ls_of({}); }), fail_int); }),
              "(Failure function)");
    // The count was still 0 before this map, so the one call is the one for the head. The tail is
    // empty and adds none.
    EXPECT_EQ(calls, 1);
}

// Each transformation stacked on the previous one shares what is below it: building k of them
// copies at most one function each, and walking the result copies at most one per level and
// element, where copying the levels below made both grow with k * k.
TEST(LazySequenceSharing, StackedTransformationsCopyLinearly) {
    using stack_one = Ls::t<int64_t> (*)(const Ls::t<int64_t>&, int64_t*, int64_t*);
    struct row {
        const char* name;
        // Puts one more layer on a sequence and passes the layer's function the two counters, for
        // copies and for calls. It is a plain function pointer, so the lambdas below capture
        // nothing and get the counters as arguments.
        stack_one stack;
    };
    const row rows[] = {
        {"map",
         [](const Ls::t<int64_t>& s, int64_t* copies, int64_t* calls) {
             // The tally is part of the closure, so copying the function copies the tally with it.
             return Ls::map(s, [tally = copy_tally(copies), calls](int64_t x) {
                 ++*calls;
                 return x;
             });
         }},
        {"filter",
         [](const Ls::t<int64_t>& s, int64_t* copies, int64_t* calls) {
             return Ls::filter(s, [tally = copy_tally(copies), calls](int64_t) {
                 ++*calls;
                 // Keeps everything, so all ten elements reach every level however many are
                 // stacked.
                 return true;
             });
         }},
        {"filter_map",
         [](const Ls::t<int64_t>& s, int64_t* copies, int64_t* calls) {
             return Ls::filter_map(s, [tally = copy_tally(copies), calls](int64_t x) {
                 ++*calls;
                 return std::optional<int64_t>(x);
             });
         }},
        {"filter_fold_map",
         [](const Ls::t<int64_t>& s, int64_t* copies, int64_t* calls) {
             return Ls::filter_fold_map(s, int64_t{0},
                                        [tally = copy_tally(copies), calls](int64_t st, int64_t x) {
                                            ++*calls;
                                            // Passes the state and the element on unchanged, so a
                                            // deeper stack still yields the same numbers.
                                            return std::pair(st, std::optional<int64_t>(x));
                                        });
         }},
        {"fold_map",
         [](const Ls::t<int64_t>& s, int64_t* copies, int64_t* calls) {
             return Ls::fold_map(s, int64_t{0},
                                 [tally = copy_tally(copies), calls](int64_t st, int64_t x) {
                                     ++*calls;
                                     return std::pair(st, x);
                                 });
         }},
        {"filter_map_partial",
         [](const Ls::t<int64_t>& s, int64_t* copies, int64_t* calls) {
             return Ls::filter_map_partial(
                 s,
                 [tally = copy_tally(copies), calls](int64_t x) -> Ls::stop_or_continue<int64_t> {
                     ++*calls;
                     return Ls::Continue<int64_t>{x};
                 });
         }},
        {"concat_map",
         [](const Ls::t<int64_t>& s, int64_t* copies, int64_t* calls) {
             return Ls::concat_map(s, [tally = copy_tally(copies), calls](int64_t x) {
                 ++*calls;
                 // A list of one element keeps the length the same at every level; a longer one
                 // would multiply the elements with each layer.
                 return Ls_ints{x};
             });
         }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // The ten-element source and the to_list walk are the same for each row, so a difference
        // in the copies comes from the transformation being stacked.
        expect_copies_linear<Ls::t<int64_t>>(
            {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
            [] {
                return ls_of({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
            },
            r.stack, [](const Ls::t<int64_t>& s) { return Ls::to_list(s); });
    }
}

}  // namespace
