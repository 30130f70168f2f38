/*
 * Exercises list functions that split, pair, permute, transpose and serialise, comparing full
 * results and exact error texts. The permutation tests copy the generator state first and step the
 * copy by hand, which predicts both the outcome and how far the original state moves. Plain
 * failure texts are read through message_of, and structured exceptions through rendering_of. Where
 * a failure has to come before any work is done, the callbacks count their calls and the count
 * must stay at zero.
 */
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/lists/plinth_list.hpp"
#include "base/plinth/lib/lists/test/plinth_list_test_support.hpp"
#include "base/sexp/core/conv_error.hpp"

namespace plinth {
namespace {

using test::list_support::cmp_int;
using test::list_support::ints;
using test::list_support::mach;
using test::list_support::message_of;
using test::list_support::rendering_of;
using test::list_support::sexp_of_int;

TEST(List, FilterMapsAndPartitions) {
    // One callback both tests and maps: a value keeps the element and nullopt drops it.
    auto positive = [](int64_t x) { return x > 0 ? std::optional(x) : std::nullopt; };
    EXPECT_EQ(List::filter_map(ints{1, -1, 3}, positive), (ints{1, 3}));
    EXPECT_EQ(List::rev_filter_map(ints{1, -1, 3}, positive), (ints{3, 1}));
    EXPECT_EQ(List::filter_opt(List::t<std::optional<int64_t>>{1, std::nullopt, 2}), (ints{1, 2}));
    // Elements that satisfy the test form the first half, and both halves keep their input order.
    EXPECT_EQ(List::partition_tf(ints{1, 2, 3, 4}, [](int64_t x) { return x % 2 == 0; }),
              std::pair(ints{2, 4}, ints{1, 3}));
    // The alternative returned picks the side, and the sides may differ in type: 2 stays a number
    // while 1 and 3 become strings. The return type is written out because the two branches return
    // different types and a lambda cannot deduce one from them.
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
        // nullopt means the rows have different lengths, which is distinct from an empty result.
        std::optional<rows> out;
    };
    // Rows that are all empty have no columns, so {{}, {}, {}} transposes to no rows at all and
    // the number of empty rows is lost. An empty row beside a non-empty one counts as a length
    // mismatch.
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
    EXPECT_EQ(rendering_of([] {
                  return List::transpose_exn(rows{{1, 2}, {3}});
              }),
              "(plinth_list.Transpose_got_lists_of_different_lengths(2 1))");
    // The exception lists the length of every row in input order, going on past the first
    // mismatch: 3, 0, 1.
    try {
        List::transpose_exn(rows{{1, 2, 3}, {}, {4}});
        FAIL() << "no exception";
    } catch (const List::detail::Transpose_got_lists_of_different_lengths& e) {
        EXPECT_EQ(e.lengths(), (ints{3, 0, 1}));
    }
}

TEST(List, PermuteDrawsAsManyTimesAsTheLengthRequires) {
    struct row {
        ints l;
        // Generator steps the permutation should take: one less than the length, and none for
        // lists that have a single possible order.
        int draws;
    };
    for (const row& r :
         {row{{}, 0}, row{{7}, 0}, row{{1, 2}, 1}, row{{1, 2, 3}, 2}, row{List::range(0, 10), 9}}) {
        SCOPED_TRACE(r.l.size());
        auto s = Plinth_random::State::make({42});
        // Taken before the permutation and advanced by hand. If the next values of both states
        // agree at the end, the permutation used the expected number of steps.
        auto expected = Plinth_random::State::copy(s);
        for (int i = 0; i < r.draws; ++i) {
            Plinth_random::State::bits(expected);
        }
        const ints p = List::permute(r.l, s);
        // Sorting must restore the input, which shows that nothing was lost or repeated. This
        // works because the rows are given in increasing order.
        EXPECT_EQ(List::sort(p, cmp_int), r.l);
        EXPECT_EQ(Plinth_random::State::bits(s), Plinth_random::State::bits(expected));
    }
    // Separate states built from the same seed must give the same order.
    auto a = Plinth_random::State::make({1, 2});
    auto b = Plinth_random::State::make({1, 2});
    const ints l = List::range(0, 50);
    EXPECT_EQ(List::permute(l, a), List::permute(l, b));
}

TEST(List, TwoElementPermuteSwapsOnTrue) {
    auto s = Plinth_random::State::make({9});
    for (int i = 0; i < 20; ++i) {
        // The copy reveals the next boolean without moving s. permute then draws it from s itself,
        // so the twenty rounds walk along one sequence.
        auto probe = Plinth_random::State::copy(s);
        const bool swap = Plinth_random::State::bool_(probe);
        EXPECT_EQ(List::permute(ints{1, 2}, s), swap ? (ints{2, 1}) : (ints{1, 2}));
    }
}

TEST(List, AssociationLists) {
    using assoc = List::Assoc::t<int64_t, int64_t>;
    // Key 1 is bound twice, so the checks below show which binding is used.
    const assoc l = {{1, 10}, {2, 20}, {1, 30}};
    // Both old bindings of 1 go, {1, 30} included, and the new one stands at the front.
    EXPECT_EQ(List::Assoc::add(l, int64_t{1}, int64_t{40}), (assoc{{1, 40}, {2, 20}}));
    EXPECT_EQ(List::Assoc::remove(l, int64_t{1}), (assoc{{2, 20}}));
    // The first binding wins: 10, not 30.
    EXPECT_EQ(List::Assoc::find(l, int64_t{1}), 10);
    EXPECT_EQ(List::Assoc::find(l, int64_t{3}), std::nullopt);
    EXPECT_THROW(List::Assoc::find_exn(l, int64_t{3}), parenlib::Not_found);
    EXPECT_TRUE(List::Assoc::mem(l, int64_t{2}));
    EXPECT_EQ(List::Assoc::inverse(assoc{{1, 10}}), (assoc{{10, 1}}));
    // Mapping touches the values alone and keeps the repeated key.
    EXPECT_EQ(List::Assoc::map(l, [](int64_t v) { return v + 1; }),
              (assoc{{1, 11}, {2, 21}, {1, 31}}));
    ints seen;
    // The searched key is passed first and the list's key second: 21, then 22. The match ends the
    // search before the third pair.
    List::Assoc::find(l, int64_t{2}, [&](int64_t searched, int64_t key) {
        seen.push_back(searched * 10 + key);
        return searched == key;
    });
    EXPECT_EQ(seen, (ints{21, 22}));
}

TEST(List, CompareEqualAndText) {
    // A list that is a prefix of another orders before it.
    EXPECT_LT(List::compare(ints{1, 2}, ints{1, 2, 3}, cmp_int), 0);
    EXPECT_EQ(List::compare(ints{}, ints{}, cmp_int), 0);
    // The result of the element comparison is returned as it is: 1 against 1 gives 0, then 5
    // against 2 gives 3, which is not reduced to 1.
    EXPECT_EQ(
        List::compare(ints{1, 5}, ints{1, 2}, [](int64_t a, int64_t b) { return int(a - b); }), 3);
    EXPECT_FALSE(List::equal(ints{1}, ints{1, 1}, std::equal_to<>()));
    EXPECT_TRUE(List::equal(ints{1, 2}, ints{1, 2}, std::equal_to<>()));
    auto dec = [](int64_t x) { return std::to_string(x); };
    EXPECT_EQ(List::to_string(ints{1, 2, 3}, dec), "(1 2 3)");
    EXPECT_EQ(List::to_string(ints{}, dec), "()");
    // A blank inside a string and an empty string both force quotes, and no space separates two
    // quoted atoms.
    EXPECT_EQ(
        List::to_string(List::t<std::string>{"a b", ""}, [](const std::string& s) { return s; }),
        "(\"a b\"\"\")");
    // The first list varies slowest. If either factor is empty there are no pairs.
    EXPECT_EQ(List::cartesian_product(ints{1, 2}, List::t<char>{'a', 'b'}),
              (List::t<std::pair<int64_t, char>>{{1, 'a'}, {1, 'b'}, {2, 'a'}, {2, 'b'}}));
    EXPECT_TRUE(List::cartesian_product(ints{1}, ints{}).empty());
}

TEST(List, LengthMismatchesAreReportedBeforeAnyCallback) {
    int calls = 0;
    // Counts its calls, so the total of zero after the table proves that lengths are compared
    // before the callback is used.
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
    // The name in a text need not be the function called: map2_exn and zip_exn report
    // rev_map2_exn, and map3_exn reports rev_map3. The two-list texts end in a space, and the
    // comparison includes it.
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
             // The accumulator comes first and there are three arguments, so f2 does not fit and
             // this callback raises the counter itself.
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
             // The first two lists agree and the third does not. The text shows both comparisons,
             // 1 <> 1 and 1 <> 2, not just the failing one.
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
    EXPECT_EQ(calls, 0);
    // zip answers a mismatch with nullopt, where zip_exn throws.
    EXPECT_EQ(List::zip(one, ints{4, 5, 6}), std::nullopt);
    EXPECT_EQ(List::zip(ints{1, 2, 3}, ints{4, 5, 6}),
              (List::t<std::pair<int64_t, int64_t>>{{1, 4}, {2, 5}, {3, 6}}));
    // With no pairs to test, "for all" holds and "exists" does not.
    EXPECT_TRUE(List::for_all2_exn(ints{}, ints{}, f2));
    EXPECT_FALSE(List::exists2_exn(ints{}, ints{}, f2));
    EXPECT_EQ(
        List::map3_exn(one, one, one, [](int64_t a, int64_t b, int64_t c) { return a + b + c; }),
        ints{3});
    // 1 + 3 = 4 and 2 + 4 = 6, delivered in reverse.
    EXPECT_EQ(List::rev_map2_exn(ints{1, 2}, ints{3, 4}, std::plus<>()), (ints{6, 4}));
}

TEST(List, MonadSequencesInOrder) {
    using namespace List::Monad_infix;
    EXPECT_EQ(List::return_(int64_t{3}), ints{3});
    // The lists made from the elements are joined in order: 1 gives 1, 10 and 2 gives 2, 20. The
    // outer parentheses keep the commas inside braces from splitting the macro's arguments.
    EXPECT_EQ((ints{1, 2} >>= [](int64_t x) { return ints{x, 10 * x}; }), (ints{1, 10, 2, 20}));
    EXPECT_EQ((ints{1, 2} | [](int64_t x) { return x + 1; }), (ints{2, 3}));
    EXPECT_EQ(List::join(List::t<ints>{{1}, {2, 3}}), (ints{1, 2, 3}));
    // Takes one element from each list in turn, with the last list varying fastest.
    EXPECT_EQ(List::all(List::t<ints>{{1, 2}, {3, 4}}),
              (List::t<ints>{{1, 3}, {1, 4}, {2, 3}, {2, 4}}));
    // With no lists there is exactly one way to choose, the empty choice, so the result holds one
    // empty list. An empty list among the inputs, as in the next check, leaves no choice at all.
    EXPECT_EQ(List::all(List::t<ints>{}), List::t<ints>{ints{}});
    EXPECT_EQ(List::all(List::t<ints>{{1}, {}, {2}}), List::t<ints>{});
    const std::monostate u;
    // One result per combination, 2 * 1 = 2, although the units carry no data.
    EXPECT_EQ(List::all_ignore(List::t<List::t<std::monostate>>{{u, u}, {u}}).size(), 2u);
    EXPECT_EQ(List::ignore(ints{1, 2}).size(), 2u);
}

TEST(List, SexpFormsAndTheirReadErrors) {
    using parenlib::Sexp::atom;
    using parenlib::Sexp::list;
    EXPECT_EQ(mach(List::sexp_of_t(sexp_of_int, ints{1, 2})), "(1 2)");
    EXPECT_EQ(mach(List::sexp_of_t(sexp_of_int, ints{})), "()");
    EXPECT_EQ(List::t_of_sexp(parenlib::Conv::int_of_sexp, list({atom("3"), atom("4")})),
              (ints{3, 4}));
    // An atom where a list is needed fails. The rendering gives the reason first and the offending
    // expression, x, last.
    EXPECT_EQ(rendering_of([] { return List::t_of_sexp(parenlib::Conv::int_of_sexp, atom("x")); }),
              "(Parenlib.Conv.Of_sexp_error(Failure\"list_of_sexp: list needed\")x)");
    // The lambda promises an int64_t but has no return statement, so it depends on
    // no_variant_match leaving by an exception.
    auto no_variant = [](const parenlib::Sexp::t& s) -> int64_t {
        parenlib::Conv_error::no_variant_match("thing", s);
    };
    // An error raised while reading an element passes through unchanged: it names y, not the
    // enclosing list (y).
    EXPECT_EQ(
        rendering_of([&] { return List::t_of_sexp(no_variant, list({atom("y")})); }),
        "(Parenlib.Conv.Of_sexp_error(Failure\"thing_of_sexp: no matching variant found\")y)");
    using assoc = List::Assoc::t<int64_t, std::string>;
    const assoc a = {{1, "one"}, {2, "two"}};
    // The written form is read back below, so the writer and the reader must agree that a binding
    // is a list of two.
    const auto form = List::Assoc::sexp_of_t(sexp_of_int, parenlib::Conv::sexp_of_string, a);
    EXPECT_EQ(mach(form), "((1 one)(2 two))");
    EXPECT_EQ(
        List::Assoc::t_of_sexp(parenlib::Conv::int_of_sexp, parenlib::Conv::string_of_sexp, form),
        a);
    // The entry holds a key without a value. The error shows that entry, (1), rather than the
    // whole list.
    EXPECT_EQ(rendering_of([] {
                  return List::Assoc::t_of_sexp(parenlib::Conv::int_of_sexp,
                                                parenlib::Conv::string_of_sexp,
                                                list({list({atom("1")})}));
              }),
              "(Parenlib.Conv.Of_sexp_error(Failure\"plinth_list.Assoc.t_of_sexp: tuple of size 2 "
              "expected\")(1))");
}

}  // namespace
}  // namespace plinth
