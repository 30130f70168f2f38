/*
 * Tests the balanced tree beneath the sets, from single nodes up to bulk operations. A tree does
 * not hold its comparison function, so calls that depend on the order take it as an argument, and
 * calls on one tree must agree on it. Operations return new trees, and same tells whether one with
 * nothing to change returned its argument. Many tests check both the element list and invariants,
 * because a correct list can hide a wrong height, size or balance. The bulk tests also use the
 * standard set algorithms as a reference.
 */
#include "base/plinth/lib/containers/set_tree.hpp"

#include <random>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/set_tree_bulk.hpp"
#include "base/plinth/lib/containers/test/ordered_test_support.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth::Plinth_set::Tree0 {
namespace {

using T = t<int64_t>;
using ints = std::vector<int64_t>;
const auto cmp = test_support::int_compare;

T of(const ints& l) {
    return of_list(l, cmp);
}
// Both ends are included, so range(1, 3) holds 1, 2, 3, and lo above hi gives an empty tree. The
// values are made in increasing order, which is what the unchecked builder relies on.
T range(int64_t lo, int64_t hi) {
    ints l;
    for (int64_t i = lo; i <= hi; ++i) {
        l.push_back(i);
    }
    return of_sorted_array_unchecked(l, cmp);
}

TEST(SetTree, ShapesOfSmallTrees) {
    EXPECT_EQ(length(empty<int64_t>()), 0);
    EXPECT_EQ(height(empty<int64_t>()), 0);
    T s = singleton<int64_t>(5);
    // A single element is a Leaf without children. Adding to it makes a Node of height 2 that
    // keeps 5 at the root and puts the new element on its side, leaving the other side Empty.
    EXPECT_EQ(s.shape(), Shape::Leaf);
    EXPECT_EQ(length(s), 1);
    T smaller = add(s, int64_t{1}, cmp);
    EXPECT_EQ(smaller.shape(), Shape::Node);
    EXPECT_EQ(smaller.height(), 2);
    EXPECT_EQ(length(smaller), 2);
    EXPECT_EQ(smaller.left().elt(), 1);
    EXPECT_EQ(smaller.right().shape(), Shape::Empty);
    T greater = add(s, int64_t{9}, cmp);
    EXPECT_EQ(greater.left().shape(), Shape::Empty);
    EXPECT_EQ(greater.right().elt(), 9);
}

TEST(SetTree, NoChangeReturnsTheSameTree) {
    // Elements compared by their first component only, so the kept one can be told apart.
    using P = std::pair<int64_t, int64_t>;
    auto by_first = [](const P& a, const P& b) { return cmp(a.first, b.first); };
    t<P> tr = of_list(std::vector<P>{{1, 0}, {2, 0}, {3, 0}}, by_first);
    // (2, 1) equals the stored (2, 0) under by_first, so add changes nothing. The second
    // component, still 0, shows that the old element is kept and not replaced.
    t<P> again = add(tr, P{2, 1}, by_first);
    EXPECT_TRUE(again.same(tr));
    EXPECT_EQ(find_index(again, 1)->second, 0);
    EXPECT_TRUE(remove(tr, P{9, 0}, by_first).same(tr));
    EXPECT_TRUE(is_empty(remove(singleton(P{1, 0}), P{1, 0}, by_first)));
    // Three elements have positions 0 to 2, so 3 and -1 remove nothing.
    EXPECT_TRUE(remove_index(tr, 3).same(tr));
    EXPECT_TRUE(remove_index(tr, -1).same(tr));
}

// Each new value is the largest so far and lands on the right edge; without rebalancing seven
// insertions would form a chain of height 7. Checking inside the loop points to the first
// insertion that goes wrong.
TEST(SetTree, IncreasingInsertionsStayBalanced) {
    T tr;
    for (int64_t i = 1; i <= 7; ++i) {
        tr = add(tr, i, cmp);
        EXPECT_TRUE(invariants(tr, cmp));
        EXPECT_EQ(length(tr), i);
    }
}

TEST(SetTree, BalRotatesATooHighLeftSide) {
    T left = range(1, 10);  // height 4
    // The test depends on this height: 4 against the single element's 1 is too far apart to be
    // joined under one node without rotating.
    ASSERT_EQ(left.height(), 4);
    // The arguments must already be in order, everything on the left below 20 and everything on
    // the right above it, since bal takes no comparison.
    T tr = bal(left, int64_t{20}, singleton<int64_t>(30));
    EXPECT_TRUE(invariants(tr, cmp));
    EXPECT_EQ(to_list(tr), (ints{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 30}));
}

TEST(SetTree, JoinAndSplit) {
    T big = range(100, 2000);
    // 1901 elements can't fit in fewer than 11 levels, so the right side is far deeper than the
    // single leaf on the left and join can't simply put one node over both.
    ASSERT_GE(big.height(), 10);
    // 50 lies between the two sides, as join needs. It goes in along with the 1, hence the length
    // of big plus 2.
    T j = join(singleton<int64_t>(1), int64_t{50}, big, cmp);
    EXPECT_TRUE(invariants(j, cmp));
    EXPECT_EQ(length(j), length(big) + 2);
    // With an empty side, join has the same elements as adding the middle one to the other tree.
    EXPECT_EQ(to_list(join(T(), int64_t{3}, of({1, 2}), cmp)),
              to_list(add(of({1, 2}), int64_t{3}, cmp)));

    T tr = range(1, 20);
    auto at = split(tr, int64_t{7}, cmp);
    // The key is reported through present and belongs to neither half: 6 below and 13 above make
    // 19 of the 20 elements.
    EXPECT_TRUE(at.present);
    EXPECT_EQ(to_list(at.below), (ints{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(length(at.above), 13);
    EXPECT_TRUE(invariants(at.below, cmp) && invariants(at.above, cmp));
    auto absent = split(of({1, 3, 5}), int64_t{4}, cmp);
    EXPECT_FALSE(absent.present);
    EXPECT_EQ(to_list(absent.below), (ints{1, 3}));
    EXPECT_EQ(to_list(absent.above), (ints{5}));
    // A key smaller than every element leaves below empty and puts the whole tree above.
    auto below_all = split(tr, int64_t{0}, cmp);
    EXPECT_TRUE(is_empty(below_all.below));
    EXPECT_EQ(to_list(below_all.above), to_list(tr));
}

TEST(SetTree, EmptyTreeFailures) {
    T e;
    // The plain lookups answer nullopt on an empty tree, while those ending in _exn throw. The
    // minimum and maximum have exception types of their own; choose_exn uses Not_found.
    EXPECT_EQ(min_elt(e), std::nullopt);
    EXPECT_EQ(max_elt(e), std::nullopt);
    EXPECT_THROW(min_elt_exn(e), Set_min_elt_exn_of_empty_set);
    EXPECT_THROW(max_elt_exn(e), Set_max_elt_exn_of_empty_set);
    EXPECT_THROW(choose_exn(e), parenlib::Not_found);
    try {
        remove_min_elt(e);
        // Reached if the call returns without throwing; FAIL records that and leaves the test.
        FAIL();
    } catch (const parenlib::Invalid_argument& x) {
        EXPECT_EQ(x.message(), "Set.remove_min_elt");
    }
    // One element is enough for remove_min_elt: it succeeds and leaves the empty tree.
    EXPECT_TRUE(is_empty(remove_min_elt(singleton<int64_t>(1))));
    try {
        find_exn(of({1, 2}), [](int64_t x) { return x > 5; });
        FAIL();
    } catch (const parenlib::Failure& x) {
        EXPECT_EQ(x.message(), "Set.find_exn failed to find a matching element");
    }
    // These exceptions carry no data, so each is written as a single atom, its full dotted name.
    EXPECT_EQ(parenlib::Conv::sexp_of_exn(Set_min_elt_exn_of_empty_set()),
              parenlib::Sexp::atom("plinth_set.Tree0.Set_min_elt_exn_of_empty_set"));
    EXPECT_EQ(parenlib::Conv::sexp_of_exn(Set_max_elt_exn_of_empty_set()),
              parenlib::Sexp::atom("plinth_set.Tree0.Set_max_elt_exn_of_empty_set"));
}

TEST(SetTree, PositionsAndRoot) {
    // Starts at 10 so that a position can't be mistaken for its element: position 0 holds 10 and
    // position 20 holds 30.
    T tr = range(10, 30);
    for (int64_t i = 0; i < length(tr); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(find_index(tr, i), std::optional<int64_t>(10 + i));
        // Removes from the full tree each time, so over the loop the root, inner nodes and leaves
        // all get their turn, and each removal has to leave a balanced tree.
        T without = remove_index(tr, i);
        EXPECT_FALSE(mem(without, 10 + i, cmp));
        EXPECT_EQ(length(without), length(tr) - 1);
        EXPECT_TRUE(invariants(without, cmp));
    }
    EXPECT_EQ(find_index(tr, length(tr)), std::nullopt);
    EXPECT_EQ(find_index(tr, -1), std::nullopt);
    T three = of_sorted_array_unchecked(ints{1, 2, 3}, cmp);
    // The root of this tree is 2, and choose returns it.
    EXPECT_EQ(choose(three), std::optional<int64_t>(2));
    // The predicate accepts everything, and the answer is 2, not 1: find tries the root before its
    // left subtree, so it need not return the smallest match.
    EXPECT_EQ(find(three, [](int64_t) { return true; }), std::optional<int64_t>(2));
}

TEST(SetTree, TraversalsAndEarlyExits) {
    T e;
    int calls = 0;
    // Returns true, so exists could answer false on the empty tree only by not calling it; the
    // counter confirms this for for_all as well.
    auto count_calls = [&](int64_t) { return ++calls, true; };
    EXPECT_FALSE(exists(e, count_calls));
    EXPECT_TRUE(for_all(e, count_calls));
    EXPECT_EQ(calls, 0);
    T tr = range(1, 9);
    // Puts each element in front. fold visits 1 first and so builds the reversed list, while
    // fold_right starts from 9 and ends with the list in order.
    auto cons = [](ints acc, int64_t x) {
        acc.insert(acc.begin(), x);
        return acc;
    };
    EXPECT_EQ(fold(tr, ints{}, cons), (ints{9, 8, 7, 6, 5, 4, 3, 2, 1}));
    // fold_right passes the element before the accumulator, the reverse of fold, so the lambda
    // swaps them for cons.
    EXPECT_EQ(fold_right(tr, ints{}, [&](int64_t x, ints acc) { return cons(acc, x); }),
              to_list(tr));
    EXPECT_EQ(to_array(tr), to_list(tr));
    EXPECT_TRUE(to_array(e).empty());
    EXPECT_EQ(to_array(singleton<int64_t>(4)), ints{4});
    auto sum = [](int64_t acc, int64_t x) { return acc + x; };
    // When the callback keeps answering Continue, fold_until must agree with fold; both sum 1 to 9
    // to 45.
    EXPECT_EQ(fold_until(tr, int64_t{0},
                         [&](int64_t acc, int64_t x) {
                             return continue_or_stop<int64_t>(Continue<int64_t>{sum(acc, x)});
                         }),
              fold(tr, int64_t{0}, sum));
    int visited = 0;
    // Stop on the first visit ends the walk: the smallest element, 1, gives 100, and visited stays
    // at 1.
    EXPECT_EQ(fold_until(tr, int64_t{0},
                         [&](int64_t, int64_t x) {
                             ++visited;
                             return continue_or_stop<int64_t>(Stop<int64_t>{x * 100});
                         }),
              100);
    EXPECT_EQ(visited, 1);
    // With no elements to visit, the starting value 7 is the result.
    EXPECT_EQ(
        fold_until(e, int64_t{7},
                   [](int64_t a, int64_t) { return continue_or_stop<int64_t>(Stop<int64_t>{a}); }),
        7);
    EXPECT_EQ(count(tr, [](int64_t x) { return x % 3 == 0; }), 3);
    // Only 4 yields a value, and the result is that mapped value, 8, not the element.
    EXPECT_EQ(find_map(tr, [](int64_t x) { return x == 4 ? std::optional(x * 2) : std::nullopt; }),
              std::optional<int64_t>(8));
}

TEST(SetTree, InvariantsRejectBrokenNodes) {
    T l = singleton<int64_t>(1);
    T r = singleton<int64_t>(3);
    T deep = range(0, 40);
    struct row {
        const char* name;
        T tree;
        bool valid;
    };
    // node takes its height and size as given, so wrong figures can be built in. The uneven row
    // has a height and size that fit its deep left side, so the empty right side alone makes it
    // invalid. An equal element on the left is refused because the order must be strict. A Node
    // with two empty children is valid, although singleton builds a Leaf.
    const row rows[] = {
        {"good", node(l, int64_t{2}, r, 2, 3), true},
        {"wrong height", node(l, int64_t{2}, r, 3, 3), false},
        {"wrong size", node(l, int64_t{2}, r, 2, 4), false},
        {"heights differ by 3",
         node(deep.left(), int64_t{100}, T(), deep.height(), length(deep.left()) + 1), false},
        {"equal element on the left", node(singleton<int64_t>(2), int64_t{2}, r, 2, 3), false},
        {"childless node", node(T(), int64_t{2}, T(), 1, 1), true},
    };
    for (const row& x : rows) {
        SCOPED_TRACE(x.name);
        EXPECT_EQ(invariants(x.tree, cmp), x.valid);
    }
}

TEST(SetTreeBulk, AlgebraEdges) {
    T s = of({1, 2, 3});
    // An empty operand on either side means no rebuilding: the other tree itself is returned.
    EXPECT_TRUE(union_(T(), s, cmp).same(s));
    EXPECT_TRUE(union_(s, T(), cmp).same(s));
    EXPECT_EQ(to_list(union_(singleton<int64_t>(1), singleton<int64_t>(2), cmp)), (ints{1, 2}));
    // An element found in both trees is kept once.
    T one = union_(singleton<int64_t>(1), singleton<int64_t>(1), cmp);
    EXPECT_EQ(length(one), 1);
    EXPECT_TRUE(invariants(one, cmp));
    EXPECT_TRUE(is_empty(inter(T(), s, cmp)));
    EXPECT_TRUE(is_empty(inter(s, T(), cmp)));
    T leaf = singleton<int64_t>(2);
    // Everything in the first tree survives here, so inter returns that tree instead of a copy;
    // diff with an empty second tree does the same.
    EXPECT_TRUE(inter(leaf, s, cmp).same(leaf));
    EXPECT_TRUE(diff(s, T(), cmp).same(s));
    EXPECT_TRUE(is_empty(diff(s, s, cmp)));

    struct row {
        ints a, b;
        bool expected;
    };
    // The empty set is a subset of every set, itself included. In {1, 4} the 1 is found but the 4
    // is missing, so one shared element is not enough.
    const row rows[] = {{{}, {1}, true},           {{}, {}, true},
                        {{1}, {}, false},          {{1, 2, 3}, {1, 2, 3}, true},
                        {{1, 2}, {1, 2, 3}, true}, {{1, 4}, {1, 2, 3}, false},
                        {{1, 2, 3}, {1}, false}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.a) + " in " + testing::PrintToString(r.b));
        EXPECT_EQ(subset(of(r.a), of(r.b), cmp), r.expected);
    }
}

TEST(SetTreeBulk, AlgebraMatchesReferenceOnRandomSets) {
    std::mt19937_64 rng(5);
    for (int round = 0; round < 200; ++round) {
        // The std::set copies give the standard algorithms the sorted, duplicate-free input they
        // need, while la and lb keep the draws in their original order, repeats included, for the
        // tree builder to sort out.
        std::set<int64_t> a, b;
        ints la, lb;
        for (int i = 0; i < static_cast<int>(rng() % 60); ++i) {
            int64_t x = static_cast<int64_t>(rng() % 100);
            a.insert(x);
            la.push_back(x);
        }
        for (int i = 0; i < static_cast<int>(rng() % 60); ++i) {
            int64_t x = static_cast<int64_t>(rng() % 100);
            b.insert(x);
            lb.push_back(x);
        }
        T ta = of(la);
        T tb = of(lb);
        ints u, in, d;
        std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(u));
        std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(in));
        std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(d));
        T tu = union_(ta, tb, cmp);
        T ti = inter(ta, tb, cmp);
        T td = diff(ta, tb, cmp);
        ASSERT_EQ(to_list(tu), u);
        ASSERT_EQ(to_list(ti), in);
        ASSERT_EQ(to_list(td), d);
        // Equal lists say nothing about balance, so each result's structure is checked too.
        ASSERT_TRUE(invariants(tu, cmp) && invariants(ti, cmp) && invariants(td, cmp));
        // std::includes takes the containing range first, so b comes before a here.
        ASSERT_EQ(subset(ta, tb, cmp), std::includes(b.begin(), b.end(), a.begin(), a.end()));
    }
}

TEST(SetTreeBulk, CompareEqualAndIter2) {
    // When one set is a prefix of the other, length decides: the shorter one comes first.
    EXPECT_EQ(compare(cmp, of({1, 2}), of({1, 2, 3})), -1);
    EXPECT_EQ(compare(cmp, of({1, 2, 3}), of({1, 2})), 1);
    // Holds the same elements as b but is built from another insertion order, so compare and equal
    // have to go by elements and not by tree shape.
    T a = of({5, 1, 4, 2, 3});
    T b = of({1, 2, 3, 4, 5});
    EXPECT_EQ(compare(cmp, a, b), 0);
    EXPECT_TRUE(equal(a, b, cmp));
    // Answers with 7 instead of 1 to show that compare returns the element comparison's own value
    // and does not reduce it to a sign.
    auto sevens = [](const int64_t& x, const int64_t& y) { return x < y ? -7 : x > y ? 7 : 0; };
    EXPECT_EQ(compare(sevens, of({1, 2}), of({1, 3})), -7);
    EXPECT_EQ(compare(sevens, of({1, 3}), of({1, 2})), 7);

    std::vector<std::string> calls;
    // Walks both trees together in increasing order and reports each value once: 1 is found on the
    // left only, 2 on both sides, 3 on the right only. The variant's alternatives are left, right
    // and both, in that order.
    iter2(of({1, 2}), of({2, 3}), cmp, [&](const iter2_element<int64_t>& e) {
        if (auto* l = std::get_if<0>(&e)) {
            calls.push_back("Left " + std::to_string(l->value));
        } else if (auto* r = std::get_if<1>(&e)) {
            calls.push_back("Right " + std::to_string(r->value));
        } else {
            calls.push_back("Both " + std::to_string(std::get<2>(e).first));
        }
    });
    EXPECT_EQ(calls, (std::vector<std::string>{"Left 1", "Both 2", "Right 3"}));
}

// Trees put in front of an enumeration come first, each in increasing order; the cursor holds
// the trees it was given, so temporaries may go.
TEST(SetTreeBulk, EnumerationsConsTreesInFront) {
    // Takes the cursor by value and steps its own parameter. at_end has to be asked before elt,
    // since a finished cursor has no current element.
    auto walked = [](enumeration<int64_t> e) {
        ints out;
        for (; !e.at_end(); e.step()) {
            out.push_back(e.elt());
        }
        return out;
    };
    EXPECT_EQ(walked(of_set(of({3, 1, 2}))), (ints{1, 2, 3}));
    EXPECT_EQ(walked(of_set(T())), ints{});
    // {9, 7} is walked as 7, 9 because each tree gives its elements in order, and the tree added
    // last comes out first.
    EXPECT_EQ(walked(cons(range(1, 3), cons(of({9, 7}), enumeration<int64_t>()))),
              (ints{1, 2, 3, 7, 9}));
    enumeration<int64_t> e = of_set(of({4, 5}));
    // Moves past 4, so that a tree is put in front of a partly used cursor: the walk gives 0 and
    // then the remaining 5, without going back to 4.
    e.step();
    EXPECT_EQ(walked(cons(of({0}), e)), (ints{0, 5}));
}

TEST(SetTreeBulk, SortedArrayBuilds) {
    struct row {
        ints a;
        const char* error;
    };
    // A null error means the array is acceptable, and a strictly decreasing one is. {1, 0, 1} goes
    // down and then up, so it has no single direction, while {1, 1} is reported as a duplicate.
    const row rows[] = {{{}, nullptr},
                        {{1}, nullptr},
                        {{1, 1}, "of_sorted_array: duplicated elements"},
                        {{1, 0, 1}, "of_sorted_array: elements are not ordered"},
                        {{3, 2, 1}, nullptr}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.a));
        // EXPECT_STREQ compares the text and counts two null pointers as equal, which the accepted
        // rows need.
        EXPECT_STREQ(sorted_array_error(r.a, cmp), r.error);
    }
    // The root is the element at index n / 2. For two elements that is index 1, the value 2, which
    // leaves 1 on the left and nothing on the right; for four it is index 2, the value 3.
    T two = of_sorted_array_unchecked(ints{1, 2}, cmp);
    EXPECT_EQ(two.elt(), 2);
    EXPECT_EQ(two.left().elt(), 1);
    EXPECT_EQ(two.right().shape(), Shape::Empty);
    EXPECT_EQ(length(two), 2);
    T three = of_sorted_array_unchecked(ints{1, 2, 3}, cmp);
    EXPECT_EQ(three.elt(), 2);
    EXPECT_EQ(three.right().elt(), 3);
    EXPECT_EQ(of_sorted_array_unchecked(ints{1, 2, 3, 4}, cmp).elt(), 3);
    // A decreasing array is built as if reversed: the root is 3, the same as for 1, 2, 3, 4,
    // whereas index 2 of the array as written holds 2.
    T rev = of_sorted_array_unchecked(ints{4, 3, 2, 1}, cmp);
    EXPECT_EQ(rev.elt(), 3);
    EXPECT_EQ(to_list(rev), (ints{1, 2, 3, 4}));
    // Covers each length from 0 to 100, since the halves are uneven for some lengths and the
    // balance must hold for all; n is printed on failure.
    for (int64_t n = 0; n <= 100; ++n) {
        ints up;
        for (int64_t i = 0; i < n; ++i) {
            up.push_back(i);
        }
        EXPECT_TRUE(invariants(of_sorted_array_unchecked(up, cmp), cmp)) << n;
    }
}

TEST(SetTreeBulk, ListBuildersAndDedup) {
    T tr = of({3, 1, 3, 2});
    EXPECT_EQ(length(tr), 3);
    EXPECT_EQ(to_list(tr), (ints{1, 2, 3}));
    struct row {
        ints in, out;
    };
    // The first occurrence decides the place, so in the last row 5 stays in front of 9 and the
    // later 5 is dropped.
    const row rows[] = {{{}, {}}, {{5, 5, 5, 5, 5}, {5}}, {{5, 9, 3, 5, 2, 2}, {5, 9, 3, 2}}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.in));
        EXPECT_EQ(stable_dedup_list(r.in, cmp), r.out);
    }
}

TEST(SetTreeBulk, RebuildingTraversals) {
    T six = range(1, 6);
    EXPECT_EQ(to_list(filter(
                  six, [](int64_t) { return true; }, cmp)),
              to_list(six));
    auto [even, odd] = partition_tf(
        six, [](int64_t x) { return x % 2 == 0; }, cmp);
    EXPECT_EQ(to_list(even), (ints{2, 4, 6}));
    EXPECT_EQ(to_list(odd), (ints{1, 3, 5}));
    // All six elements map to 0, and a set keeps one of them.
    EXPECT_EQ(length(map(
                  six, [](int64_t) { return int64_t{0}; }, cmp)),
              1);
    // 1 to 3 give nullopt and drop out; 4, 5 and 6 become 40, 50 and 60.
    EXPECT_EQ(
        to_list(filter_map(
            six, [](int64_t x) { return x > 3 ? std::optional(x * 10) : std::nullopt; }, cmp)),
        (ints{40, 50, 60}));
    EXPECT_TRUE(group_by(
                    T(), [](int64_t, int64_t) { return true; }, cmp)
                    .empty());
    // The classes depend on the relation passed in; the comparison only orders the elements within
    // each tree.
    auto classes = group_by(
        six, [](int64_t a, int64_t b) { return a % 2 == b % 2; }, cmp);
    // Stops here on a wrong count, because classes[0] and classes[1] are read below.
    ASSERT_EQ(classes.size(), 2u);
    // The root is 4, at index 3 of six elements, so the even class must be the second one. A
    // change in how range picks its root would change the expected order.
    ASSERT_EQ(six.elt() % 2, 0);  // the root's class comes last
    EXPECT_EQ(to_list(classes[0]), (ints{1, 3, 5}));
    EXPECT_EQ(to_list(classes[1]), (ints{2, 4, 6}));
}

TEST(SetTreeBulk, SexpForm) {
    auto conv = test_support::Int_desc::sexp_of_t;
    auto read = test_support::Int_desc::t_of_sexp;
    using parenlib::Sexp::atom;
    using parenlib::Sexp::list;
    EXPECT_EQ(parenlib::Sexp::to_string(sexp_of_t(conv, T())), "()");
    EXPECT_EQ(parenlib::Sexp::to_string(sexp_of_t(conv, of({3, 1, 2}))), "(1 2 3)");
    // Reading back what was written gives the same elements. The next check reads a list out of
    // order, which is accepted and sorted.
    EXPECT_EQ(to_list(t_of_sexp<int64_t>(read, sexp_of_t(conv, of({3, 1, 2})), cmp)),
              (ints{1, 2, 3}));
    EXPECT_EQ(to_list(t_of_sexp<int64_t>(read, list({atom("2"), atom("1")}), cmp)), (ints{1, 2}));
    struct row {
        parenlib::Sexp::t input;
        std::string message;
        // The node the error must refer to, which may be an item inside the input.
        parenlib::Sexp::t at;
    };
    // Both 3 and 1 occur twice. The error must point at index 1, the first 1, not at either 3 and
    // not at the last item, which has the same text but is another node.
    parenlib::Sexp::t dup = list({atom("3"), atom("1"), atom("3"), atom("2"), atom("1")});
    parenlib::Sexp::t x = atom("x");
    const row rows[] = {
        {x, "Set.t_of_sexp: list needed", x},
        {dup, "Set.t_of_sexp: duplicate element in set", dup.items()[1]},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.message);
        try {
            t_of_sexp<int64_t>(read, r.input, cmp);
            FAIL();
        } catch (const parenlib::Conv::Of_sexp_error& e) {
            EXPECT_TRUE(e.sexp().same_node(r.at));
            // The inner exception is held as a pointer and must be thrown again to read its
            // message. One that is not a Failure escapes this handler, and the test framework
            // reports it as a failure.
            try {
                std::rethrow_exception(e.inner());
            } catch (const parenlib::Failure& f) {
                EXPECT_EQ(f.message(), r.message);
            }
        }
    }
}

}  // namespace
}  // namespace plinth::Plinth_set::Tree0
