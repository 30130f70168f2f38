/*
 * Pins down the array operations where callers can notice details: the text of failures, the
 * direction in which elements are visited, which results are new arrays and which change their
 * argument. Many cases sit in tables of named rows whose callbacks run one operation, with
 * SCOPED_TRACE naming the row that failed. Callbacks often push what they are given into a second
 * array, so the order and number of calls are checked along with the result. The last test repeats
 * a few operations on a million elements.
 */
#include "base/plinth/lib/lists/plinth_array.hpp"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "base/plinth/lib/lists/test/plinth_list_test_support.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth {
namespace {

using int_array = Array::t<int64_t>;
using test::list_support::cmp_int;
using test::list_support::message_of;

// Each row runs an operation that must fail and compares the message. Some operations report under
// another's name: slice(2, 1) asks for a length of -1 and fails as Array.sub, while init and
// make_matrix fail as Array.make.
TEST(Array, FailuresNameTheOperation) {
    int_array a = {1, 2, 3};
    int_array b = {1, 2};
    auto f2 = [](int64_t x, int64_t) { return x; };
    struct row {
        const char* name;
        std::function<void()> run;
        const char* message;
    };
    // Array::max_length + 1 is 2^54, the number spelled out in the second message. The index -4 on
    // three elements resolves to -1, so it is out of bounds just as 3 is.
    const row rows[] = {
        {"create -1", [] { Array::create(-1, 0); }, "Array.create ~len:-1: invalid length"},
        {"create too long", [] { Array::create(Array::max_length + 1, 0); },
         "Array.create ~len:18014398509481984: invalid length"},
        {"init", [] { Array::init(-2, [](int64_t i) { return i; }); }, "Array.make"},
        {"make_matrix", [] { Array::make_matrix(1, -1, 0); }, "Array.make"},
        {"sub", [&] { Array::sub(a, 2, 2); }, "Array.sub"},
        {"slice 2 1", [&] { Array::slice(a, 2, 1); }, "Array.sub"},
        {"fill", [&] { Array::fill(a, -1, 1, int64_t{0}); }, "Array.fill"},
        {"blit", [&] { Array::blit(a, 0, b, 1, 2); }, "Array.blit"},
        {"iter2_exn", [&] { Array::iter2_exn(a, b, f2); }, "Array.iter2_exn"},
        {"map2_exn", [&] { Array::map2_exn(int_array{1}, b, f2); }, "Array.map2_exn"},
        {"fold2_exn",
         [&] { Array::fold2_exn(a, b, int64_t{0}, [](int64_t x, int64_t, int64_t) { return x; }); },
         "Array.fold2_exn"},
        {"for_all2_exn", [&] { Array::for_all2_exn(a, b, f2); }, "Array.for_all2_exn"},
        {"reduce_exn", [] { Array::reduce_exn(int_array{}, std::plus<>()); }, "Array.reduce_exn"},
        {"combine", [&] { Array::combine(int_array{1}, b); }, "Array.combine"},
        {"nget past the end", [&] { Array::nget(a, 3); }, "index out of bounds"},
        {"nget before the start", [&] { Array::nget(a, -4); }, "index out of bounds"},
        {"nset", [&] { Array::nset(a, 5, int64_t{0}); }, "index out of bounds"},
        {"replace", [&] { Array::replace(a, 3, [](int64_t x) { return x; }); },
         "index out of bounds"},
        {"last", [] { Array::last(int_array{}); }, "index out of bounds"},
        {"swap", [&] { Array::swap(a, 0, 3); }, "index out of bounds"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(message_of(r.run), r.message);
    }
    // The table compares text alone; this also fixes the exception type for combine.
    EXPECT_THROW(Array::combine(int_array{1}, b), parenlib::Failure);
    // The refused fill, nset, replace and swap must not have written anything, not even swap,
    // where index 0 was valid.
    EXPECT_EQ(a, (int_array{1, 2, 3}));
}

// Each callback records the elements it is given, so seen shows both the direction of the scan and
// where it stopped. Callers whose callbacks have side effects depend on this order.
TEST(Array, ScansFromTheEndStopAtTheDecidingElement) {
    const int_array a = {2, 5, 4};
    struct row {
        const char* name;
        std::function<bool(int_array&)> run;
        bool result;
        int_array seen;
    };
    const row rows[] = {
        {"exists",
         [&](int_array& s) {
             // 4 is last and even, so the scan ends after one call and does not reach 2.
             return Array::exists(a, [&](int64_t x) {
                 s.push_back(x);
                 return x % 2 == 0;
             });
         },
         true,
         {4}},
        {"for_all",
         [&](int_array& s) {
             // The 4 at the end already fails the odd test, which settles the answer.
             return Array::for_all(a, [&](int64_t x) {
                 s.push_back(x);
                 return x % 2 == 1;
             });
         },
         false,
         {4}},
        {"mem",
         [&](int_array& s) {
             // The element arrives as the second argument, so that is the one recorded.
             return Array::mem(a, int64_t{5}, [&](int64_t, int64_t x) {
                 s.push_back(x);
                 return x == 5;
             });
         },
         true,
         {4, 5}},
        {"equal",
         [&](int_array& s) {
             // The last pair matches, 4 with 4; then 5 against 0 decides, and the first pair is
             // not compared.
             return Array::equal(a, int_array{2, 0, 4}, [&](int64_t x, int64_t y) {
                 s.push_back(x);
                 return x == y;
             });
         },
         false,
         {4, 5}},
        {"for_all2_exn",
         [&](int_array& s) {
             return Array::for_all2_exn(a, a, [&](int64_t x, int64_t) {
                 s.push_back(x);
                 return x != 5;
             });
         },
         false,
         {4, 5}},
        {"is_sorted",
         [&](int_array& s) {
             // The last pair is compared first, as (5, 4). It is out of order, so 2 is not looked
             // at.
             return Array::is_sorted(a, [&](int64_t x, int64_t y) {
                 s.push_back(x);
                 return cmp_int(x, y);
             });
         },
         false,
         {5}},
        {"find from the start",
         [&](int_array& s) {
             // Unlike the scans above, find goes forward, since it has to return the first match:
             // 2 fails and 5 is taken.
             return Array::find(a,
                                [&](int64_t x) {
                                    s.push_back(x);
                                    return x > 3;
                                })
                 .has_value();
         },
         true,
         {2, 5}},
        {"equal of different lengths calls nothing",
         [&](int_array& s) {
             // The callback would accept any pair, so false can come from the lengths alone.
             return Array::equal(a, int_array{2}, [&](int64_t x, int64_t) {
                 s.push_back(x);
                 return true;
             });
         },
         false,
         {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        int_array seen;
        EXPECT_EQ(r.run(seen), r.result);
        EXPECT_EQ(seen, r.seen);
    }
}

TEST(Array, TablesOfSmallCases) {
    struct sorted_row {
        int_array a;
        bool sorted;
    };
    // Equal neighbours, as in 2, 2, count as sorted; a single drop at the very end does not.
    for (const auto& r : {sorted_row{{}, true}, sorted_row{{1}, true},
                          sorted_row{{0, 1, 2, 2, 4}, true}, sorted_row{{0, 1, 2, 3, 2}, false}}) {
        EXPECT_EQ(Array::is_sorted(r.a, cmp_int), r.sorted);
    }
    // Adds the index as well as the element, so a wrong index changes the sum: from 19, {13, 17}
    // gives 19 + 0 + 13 = 32, then 32 + 1 + 17 = 50.
    auto sum3 = [](int64_t i, int64_t acc, int64_t e) { return acc + i + e; };
    EXPECT_EQ(Array::foldi(int_array{}, int64_t{7}, sum3), 7);
    EXPECT_EQ(Array::foldi(int_array{13, 17}, int64_t{19}, sum3), 50);
    EXPECT_EQ(Array::foldi(int_array{13}, int64_t{17}, sum3), 30);
    using opts = Array::t<std::optional<int64_t>>;
    EXPECT_EQ(Array::filter_opt(opts{1, std::nullopt, 2, std::nullopt, 3}), (int_array{1, 2, 3}));
    EXPECT_EQ(Array::filter_opt(opts{std::nullopt}), int_array{});
    struct equal_row {
        int_array a, b;
        bool equal;
    };
    // A shorter array that is a prefix of the other is not equal to it, whichever side it is on.
    for (const auto& r :
         {equal_row{{}, {}, true}, equal_row{{1}, {1}, true}, equal_row{{1, 2}, {1, 2}, true},
          equal_row{{}, {1}, false}, equal_row{{1}, {}, false}, equal_row{{1}, {1, 2}, false},
          equal_row{{1, 2}, {1, 3}, false}}) {
        EXPECT_EQ(Array::equal(r.a, r.b, std::equal_to<>()), r.equal);
    }
    EXPECT_EQ(Array::create(0, int64_t{1}), int_array{});
    // The first array varies slowest: 1 is paired with every letter before 2 is.
    EXPECT_EQ(Array::cartesian_product(int_array{1, 2}, Array::t<char>{'a', 'b'}),
              (Array::t<std::pair<int64_t, char>>{{1, 'a'}, {1, 'b'}, {2, 'a'}, {2, 'b'}}));
    EXPECT_TRUE(Array::cartesian_product(int_array{}, int_array{1}).empty());
}

TEST(Array, SlicesAndPositionsFromTheEnd) {
    const int_array a = {1, 2, 3, 4, 5};
    EXPECT_EQ(Array::slice(a, 0, 0), a);
    // A stop of 0 stands for the end, so this takes the last two elements. For (1, -1) the stop
    // becomes 4, which gives positions 1 to 3.
    EXPECT_EQ(Array::slice(a, -2, 0), (int_array{4, 5}));
    EXPECT_EQ(Array::Infix::slice(a, {1, -1}), Array::slice(a, 1, -1));
    EXPECT_EQ(Array::slice(a, 1, -1), (int_array{2, 3, 4}));
    EXPECT_EQ(Array::nget(a, -1), 5);
    int_array b = a;
    // -5 is the lowest index that five elements allow, and it reaches position 0.
    Array::nset(b, -5, int64_t{9});
    EXPECT_EQ(b.front(), 9);
    EXPECT_EQ(Array::normalize(a, -2), 3);
}

TEST(Array, InPlaceOperations) {
    int_array a = {1, 2, 3, 4, 5};
    // Source and target overlap here. Copying upwards one by one would spread the first value and
    // give {1, 1, 1, 1, 5}.
    Array::blit(a, 0, a, 1, 3);
    EXPECT_EQ(a, (int_array{1, 1, 2, 3, 5}));
    // The overlap now runs the other way, and copying from the last element down would give {5, 3,
    // 5, 3, 5}.
    Array::blit(a, 2, a, 0, 3);
    EXPECT_EQ(a, (int_array{2, 3, 5, 3, 5}));
    Array::rev_inplace(a);
    EXPECT_EQ(a, (int_array{5, 3, 5, 3, 2}));
    Array::fill(a, 1, 2, int64_t{0});
    EXPECT_EQ(a, (int_array{5, 0, 0, 3, 2}));
    Array::replace_all(a, [](int64_t x) { return x + 1; });
    EXPECT_EQ(a, (int_array{6, 1, 1, 4, 3}));
    // An array of bool hands out proxies, not its elements.
    Array::t<bool> flags = {true, false};
    // Index 1 turns true, so both flags are true before replace_all turns them to false.
    Array::replace(flags, 1, [](bool x) { return !x; });
    Array::replace_all(flags, [](bool x) { return !x; });
    EXPECT_EQ(flags, (Array::t<bool>{false, false}));
    // The result refers to the same storage, so the write shows up in a.
    Array::to_array(a)[0] = 7;
    EXPECT_EQ(a.front(), 7);
    const int_array before = a;
    EXPECT_EQ(Array::sorted_copy(a, cmp_int), (int_array{1, 1, 3, 4, 7}));
    EXPECT_EQ(a, before);
    int_array stuck = {1, 2, 3};
    // There is no roll-back: the elements replaced before the exception keep their new values, and
    // the one that raised keeps its old one.
    EXPECT_THROW(Array::replace_all(stuck,
                                    [](int64_t x) {
                                        if (x == 3) {
                                            throw parenlib::Exit();
                                        }
                                        return -x;
                                    }),
                 parenlib::Exit);
    EXPECT_EQ(stuck, (int_array{-1, -2, 3}));
}

TEST(Array, StableSortKeepsEqualKeysInOrder) {
    using tagged = std::pair<int64_t, char>;
    // The letters give the input order of equal keys; the comparison ignores them, so just a
    // stable sort is sure to leave b before d and a before c.
    Array::t<tagged> a = {{2, 'a'}, {1, 'b'}, {2, 'c'}, {1, 'd'}};
    Array::stable_sort(a,
                       [](const tagged& x, const tagged& y) { return cmp_int(x.first, y.first); });
    EXPECT_EQ(a, (Array::t<tagged>{{1, 'b'}, {1, 'd'}, {2, 'a'}, {2, 'c'}}));
    int_array b = {5, 3, 9, 1};
    Array::sort(b, cmp_int);
    EXPECT_EQ(b, (int_array{1, 3, 5, 9}));
}

TEST(Array, ListConversionsCallInListOrder) {
    int_array seen;
    // The callback runs in list order although the results are stored in reverse, hence two
    // separate checks.
    const auto r = Array::of_list_rev_map(List::t<int64_t>{1, 2, 3}, [&](int64_t x) {
        seen.push_back(x);
        return 10 * x;
    });
    EXPECT_EQ(seen, (int_array{1, 2, 3}));
    EXPECT_EQ(r, (int_array{30, 20, 10}));
    EXPECT_EQ(Array::of_list_rev(List::t<int64_t>{1, 2}), (int_array{2, 1}));
    // The callbacks set the flag through an assignment that also yields true, so a single call on
    // an empty array would be noticed below.
    bool called = false;
    EXPECT_TRUE(
        Array::partition_tf(int_array{}, [&](int64_t) { return called = true; }).first.empty());
    EXPECT_TRUE(Array::map2_exn(int_array{}, int_array{}, [&](int64_t, int64_t) {
                    return called = true;
                }).empty());
    EXPECT_FALSE(called);
    EXPECT_EQ(Array::partitioni_tf(int_array{5, 6, 7}, [](int64_t i, int64_t) { return i != 1; }),
              std::pair(int_array{5, 7}, int_array{6}));
    EXPECT_EQ(Array::split(Array::t<std::pair<int64_t, char>>{}),
              std::pair(int_array{}, Array::t<char>{}));
    // The arrays have different element types and the accumulator is a third type, a list of
    // pairs.
    EXPECT_EQ(Array::fold2_exn(int_array{1}, Array::t<std::string>{"s"},
                               List::t<std::pair<int64_t, std::string>>{},
                               [](auto acc, int64_t a, const std::string& b) {
                                   return List::cons(std::pair(a, b), acc);
                               }),
              (List::t<std::pair<int64_t, std::string>>{{1, "s"}}));
    int_array order;
    Array::init(3, [&](int64_t i) {
        order.push_back(i);
        return i;
    });
    EXPECT_EQ(order, (int_array{0, 1, 2}));
    // One element is returned as it is; a call to the function would raise and fail the test.
    EXPECT_EQ(
        Array::reduce(int_array{4}, [&](int64_t, int64_t) -> int64_t { throw parenlib::Exit(); }),
        4);
    EXPECT_EQ(Array::findi_exn(int_array{4, 5}, [](int64_t i, int64_t) { return i == 1; }),
              (std::pair<int64_t, int64_t>(1, 5)));
    EXPECT_THROW(Array::find_exn(int_array{4}, [](int64_t) { return false; }), parenlib::Not_found);
    EXPECT_EQ(Array::concat_map(int_array{1, 2},
                                [](int64_t x) {
                                    return int_array{x, x};
                                }),
              (int_array{1, 1, 2, 2}));
}

TEST(Array, PermuteShufflesInPlaceWithAFixedSeed) {
    // Two states made from the same seed must give the same shuffle. The sorted copy then shows
    // that no element was lost or repeated. The shuffled order itself is not fixed here.
    auto s1 = Plinth_random::State::make({7});
    auto s2 = Plinth_random::State::make({7});
    int_array a = List::range(0, 20);
    int_array b = a;
    Array::permute(a, s1);
    Array::permute(b, s2);
    EXPECT_EQ(a, b);
    EXPECT_EQ(Array::sorted_copy(a, cmp_int), List::range(0, 20));
}

TEST(Array, SexpFormConvertsFromTheLastIndex) {
    int_array order;
    // The converter runs on 2 before 1, yet the printed list keeps the array's order.
    const auto form = Array::sexp_of_t(
        [&](int64_t x) {
            order.push_back(x);
            return parenlib::Conv::sexp_of_int(x);
        },
        int_array{1, 2});
    EXPECT_EQ(parenlib::Sexp::to_string_mach(form), "(1 2)");
    EXPECT_EQ(order, (int_array{2, 1}));
    EXPECT_EQ(Array::t_of_sexp(parenlib::Conv::int_of_sexp, form), (int_array{1, 2}));
    try {
        // An atom is not a list, so the conversion is refused; the error carries both the reason
        // and the offending value.
        Array::t_of_sexp(parenlib::Conv::int_of_sexp, parenlib::Sexp::atom("a"));
        FAIL();
    } catch (const parenlib::Conv::Of_sexp_error& e) {
        EXPECT_EQ(parenlib::Sexp::to_string_mach(parenlib::Conv::sexp_of_exn(e)),
                  "(Parenlib.Conv.Of_sexp_error(Failure\"array_of_sexp: list needed\")a)");
    }
}

TEST(Array, MillionElementArrays) {
    const int64_t n = 1'000'000;
    int_array a = List::range(0, n);
    int_array r = a;
    Array::rev_inplace(r);
    // Restores the reversed range, so the result can be compared with a directly.
    Array::sort(r, cmp_int);
    EXPECT_EQ(r, a);
    EXPECT_EQ(Array::filter(a, [](int64_t x) { return x % 2 == 0; }).size(),
              static_cast<size_t>(n / 2));
    // The sum is 499'999'500'000, too large for 32 bits, which is why the start value is an
    // int64_t.
    EXPECT_EQ(Array::fold_right(
                  a, [](int64_t x, int64_t acc) { return x + acc; }, int64_t{0}),
              n * (n - 1) / 2);
    EXPECT_EQ(Array::count(a, [](int64_t x) { return x < 10; }), 10);
    // Called without a state, the shuffle has no order to predict, so just the length is checked.
    Array::permute(r);
    EXPECT_EQ(Array::length(r), n);
}

}  // namespace
}  // namespace plinth
