/*
 * Checks the bare tree beneath the map, with the comparison passed to the functions that order
 * keys. The cases cover node shapes, balance, the list and array builders, and removal, then walks
 * over one or two trees, ranges and neighbours. Trees are immutable and share subtrees, so several
 * tests ask with same() whether a result is the identical tree rather than an equal one. Random
 * and every-size tests rely on invariants() to judge a tree, and a separate table checks
 * invariants() against nodes put together by hand.
 */
#include "base/plinth/lib/containers/map_tree.hpp"

#include <map>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/map_tree_ranges.hpp"
#include "base/plinth/lib/containers/test/ordered_test_support.hpp"
#include "base/sexp/core/exn_converter.hpp"

namespace plinth::Plinth_map::Tree0 {
namespace {

using T = t<int64_t, int64_t>;
using alist = std::vector<std::pair<int64_t, int64_t>>;
// Kept at namespace scope so that lambdas without captures can use it.
const auto cmp = test_support::int_compare;

// Both ends are inclusive and each datum is ten times its key, so expected values can be worked
// out from the key alone. If lo is above hi the result is the empty tree.
T of_keys(int64_t lo, int64_t hi) {
    T tr;
    for (int64_t k = lo; k <= hi; ++k) {
        tr = add(tr, k, k * 10, cmp);
    }
    return tr;
}

TEST(MapTree, EmptyAndSingletonShapes) {
    T e = empty<int64_t, int64_t>();
    EXPECT_TRUE(is_empty(e));
    EXPECT_EQ(height(e), 0);
    T s = singleton<int64_t, int64_t>(1, 10);
    EXPECT_EQ(s.shape(), Shape::Leaf);
    EXPECT_EQ(to_alist(s), (alist{{1, 10}}));
}

TEST(MapTree, AddToLeafBuildsHeightTwoNode) {
    T s = singleton<int64_t, int64_t>(5, 50);
    // A leaf has no room for a child, so adding beside it makes an inner node. The old key stays
    // at the top, the new one becomes a leaf on its side, and the other side is empty.
    T smaller = add(s, int64_t{1}, int64_t{10}, cmp);
    ASSERT_EQ(smaller.shape(), Shape::Node);
    EXPECT_EQ(smaller.height(), 2);
    EXPECT_EQ(smaller.left().shape(), Shape::Leaf);
    EXPECT_EQ(smaller.left().key(), 1);
    EXPECT_EQ(smaller.right().shape(), Shape::Empty);
    T greater = add(s, int64_t{9}, int64_t{90}, cmp);
    EXPECT_EQ(greater.left().shape(), Shape::Empty);
    EXPECT_EQ(greater.right().key(), 9);
}

TEST(MapTree, AddReplacesKeyAndDataAndAlwaysRebuilds) {
    // Keys compared by their first component only, so the replaced key can be told apart.
    using P = std::pair<int64_t, int64_t>;
    auto by_first = [](const P& a, const P& b) { return cmp(a.first, b.first); };
    t<P, int64_t> tr;
    for (int64_t k = 0; k < 7; ++k) {
        tr = add(tr, P{k, 0}, k, by_first);
    }
    auto root = tr.key();
    // The root's key is replaced by one that compares equal but has 1 as its second component,
    // with the datum unchanged. The new tree must hold the new key even so. Nothing below the root
    // changes, so the left subtree is shared with the old tree.
    t<P, int64_t> again = add(tr, P{root.first, 1}, tr.data(), by_first);
    EXPECT_FALSE(again.same(tr));
    EXPECT_EQ(again.key().second, 1);
    EXPECT_EQ(again.height(), tr.height());
    EXPECT_TRUE(again.left().same(tr.left()));
}

TEST(MapTree, AddMultiAndAlistBuilders) {
    t<int64_t, std::vector<int64_t>> m;
    m = add_multi(m, int64_t{1}, int64_t{7}, cmp);
    EXPECT_EQ(*find(m, int64_t{1}, cmp), std::vector<int64_t>{7});
    m = add_multi(m, int64_t{1}, int64_t{8}, cmp);
    EXPECT_EQ(*find(m, int64_t{1}, cmp), (std::vector<int64_t>{8, 7}));

    auto multi = of_alist_multi(alist{{1, 0}, {1, 1}}, cmp);
    // Building from a list keeps list order, {0, 1}, whereas repeated add_multi above put the
    // newest first.
    EXPECT_EQ(*find(multi, int64_t{1}, cmp), (std::vector<int64_t>{0, 1}));

    // Each key starts from the initial 0 and folds in its own data: key 1 gets 0 + 1 + 2 + 3 = 6,
    // though its pairs are scattered through the list.
    auto folded = of_alist_fold(
        alist{{1, 1}, {2, 5}, {1, 2}, {3, 7}, {1, 3}}, int64_t{0},
        [](int64_t a, int64_t d) { return a + d; }, cmp);
    EXPECT_EQ(to_alist(folded), (alist{{1, 6}, {2, 5}, {3, 7}}));
}

TEST(MapTree, OfAlistReportsTheLaterDuplicate) {
    auto ok = of_alist(alist{}, cmp);
    ASSERT_EQ(ok.index(), 0u);
    EXPECT_TRUE(is_empty(std::get<0>(ok).value));
    auto sorted = of_alist(alist{{1, 1}, {2, 2}, {3, 3}}, cmp);
    EXPECT_EQ(to_alist(std::get<0>(sorted).value), (alist{{1, 1}, {2, 2}, {3, 3}}));
    auto dup = of_alist(alist{{4, 0}, {4, 1}}, cmp);
    // Index 1 is the duplicate-key alternative. The assertion stops the test here, because
    // std::get<1> would throw on the other one.
    ASSERT_EQ(dup.index(), 1u);
    EXPECT_EQ(std::get<1>(dup).key, 4);
}

TEST(MapTree, SortedArrayBuildsBothDirections) {
    alist up;
    for (int64_t k = 0; k < 4; ++k) {
        up.emplace_back(k, k);
    }
    alist down(up.rbegin(), up.rend());
    EXPECT_EQ(to_alist(of_sorted_array_unchecked(up, cmp)), up);
    EXPECT_EQ(to_alist(of_sorted_array_unchecked(down, cmp)), up);
    // With two elements the later one becomes the root and the earlier one its left child, so the
    // right side is empty.
    T two = of_sorted_array_unchecked(alist{{1, 1}, {2, 2}}, cmp);
    EXPECT_EQ(two.key(), 2);
    EXPECT_EQ(two.left().key(), 1);
    EXPECT_EQ(two.right().shape(), Shape::Empty);

    struct row {
        alist a;
        const char* error;
    };
    // A null error means the keys are accepted. Strictly falling keys are as valid as rising ones.
    // Equal neighbours are duplicates, while 1, 0, 1 changes direction and is reported as not
    // ordered.
    const row rows[] = {
        {{}, nullptr},
        {{{1, 0}}, nullptr},
        {{{0, 0}, {0, 1}}, "of_sorted_array: duplicated elements"},
        {{{1, 0}, {0, 0}, {1, 0}}, "of_sorted_array: elements are not ordered"},
        {{{3, 0}, {2, 0}, {1, 0}}, nullptr},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.a.size());
        // The check sees the array through a size and a function from index to key. For the empty
        // row that function must not be called, since there is no element to index.
        const char* e = sorted_array_error(
            static_cast<int64_t>(r.a.size()), [&](int64_t i) { return r.a[i].first; }, cmp);
        // EXPECT_STREQ treats two null pointers as equal and a null and a text as different, so it
        // fits rows with and without an error.
        EXPECT_STREQ(e, r.error);
    }
}

TEST(MapTree, EverySizeBuildsValidTrees) {
    std::mt19937_64 rng(7);
    // Running through each size from 0 to 100 covers complete and partly filled bottom levels,
    // where splitting an array into halves is most likely to upset the balance.
    for (int64_t n = 0; n <= 100; ++n) {
        SCOPED_TRACE(n);
        alist up;
        for (int64_t k = 0; k < n; ++k) {
            // The datum is the negated key, so a datum that ends up under the wrong key shows in
            // the comparison.
            up.emplace_back(k, -k);
        }
        alist shuffled = up;
        std::shuffle(shuffled.begin(), shuffled.end(), rng);
        alist down(up.rbegin(), up.rend());
        T a = std::get<0>(of_alist(shuffled, cmp)).value;
        EXPECT_TRUE(invariants(a, cmp));
        EXPECT_TRUE(invariants(of_sorted_array_unchecked(up, cmp), cmp));
        EXPECT_TRUE(invariants(of_sorted_array_unchecked(down, cmp), cmp));
        EXPECT_EQ(to_alist(a), up);
    }
}

TEST(MapTree, RandomAddRemoveMatchesReference) {
    std::mt19937_64 rng(11);
    std::map<int64_t, int64_t> ref;
    T tr;
    for (int i = 0; i < 10000; ++i) {
        // Just 64 keys for 10000 steps, with additions and removals equally likely, so many
        // removals find their key and must rebalance. The tree is judged once, at the end, against
        // the reference.
        int64_t k = static_cast<int64_t>(rng() % 64);
        if (rng() % 2 == 0) {
            tr = add(tr, k, int64_t{i}, cmp);
            ref[k] = i;
        } else {
            tr = remove(tr, k, cmp);
            ref.erase(k);
        }
    }
    EXPECT_TRUE(invariants(tr, cmp));
    EXPECT_EQ(to_alist(tr), alist(ref.begin(), ref.end()));
    EXPECT_EQ(length(tr), static_cast<int64_t>(ref.size()));
}

TEST(MapTree, RemoveEdges) {
    T leaf = singleton<int64_t, int64_t>(1, 1);
    // Removing an absent key gives back the identical tree, not a copy.
    EXPECT_TRUE(remove(leaf, int64_t{2}, cmp).same(leaf));
    EXPECT_TRUE(is_empty(remove(leaf, int64_t{1}, cmp)));
    T tr = of_keys(0, 10);
    auto without_min = to_alist(remove(tr, int64_t{0}, cmp));
    auto without_max = to_alist(remove(tr, int64_t{10}, cmp));
    auto all = to_alist(tr);
    EXPECT_EQ(without_min, alist(all.begin() + 1, all.end()));
    EXPECT_EQ(without_max, alist(all.begin(), all.end() - 1));
}

TEST(MapTree, ChangeCases) {
    T tr = of_keys(0, 5);
    // An empty result means "no binding": for an absent key the tree comes back as it was, and for
    // a present one, as further down, the key is removed.
    auto decline = [](std::optional<int64_t>) { return std::optional<int64_t>(); };
    EXPECT_TRUE(change(tr, int64_t{42}, decline, cmp).same(tr));
    int calls = 0;
    T added = change(
        tr, int64_t{42},
        [&](std::optional<int64_t> d) {
            ++calls;
            EXPECT_FALSE(d.has_value());
            return std::optional<int64_t>(0);
        },
        cmp);
    T bumped = change(
        added, int64_t{42}, [](std::optional<int64_t> d) { return std::optional(*d + 1); }, cmp);
    // The callback must run exactly once per change; a second call would repeat its side effects.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(find(bumped, int64_t{42}, cmp), std::optional<int64_t>(1));
    T removed = change(bumped, int64_t{42}, decline, cmp);
    EXPECT_EQ(find(removed, int64_t{42}, cmp), std::nullopt);
    EXPECT_TRUE(invariants(removed, cmp));
}

TEST(MapTree, EmptyTreeFailures) {
    T e;
    EXPECT_THROW(find_exn(e, int64_t{1}, cmp), parenlib::Not_found);
    EXPECT_EQ(min_elt(e), std::nullopt);
    EXPECT_EQ(max_elt(e), std::nullopt);
    EXPECT_THROW(min_elt_exn(e), Map_min_elt_exn_of_empty_map);
    EXPECT_THROW(max_elt_exn(e), Map_max_elt_exn_of_empty_map);
    try {
        remove_min_elt(e);
        // Reached only if nothing was thrown, and then the test fails, since the handler below
        // would not run.
        FAIL();
    } catch (const parenlib::Invalid_argument& x) {
        EXPECT_EQ(x.message(), "Map.remove_min_elt");
    }
    // The exceptions convert to a single atom holding their qualified name, so the text here has
    // to match the registered name exactly.
    EXPECT_EQ(parenlib::Conv::sexp_of_exn(Map_min_elt_exn_of_empty_map()),
              parenlib::Sexp::atom("plinth_map.Tree0.Map_min_elt_exn_of_empty_map"));
    EXPECT_EQ(parenlib::Conv::sexp_of_exn(Map_max_elt_exn_of_empty_map()),
              parenlib::Sexp::atom("plinth_map.Tree0.Map_max_elt_exn_of_empty_map"));
    T tr = of_keys(3, 9);
    EXPECT_EQ(min_elt_exn(tr), (std::pair<int64_t, int64_t>(3, 30)));
    EXPECT_EQ(max_elt_exn(tr), (std::pair<int64_t, int64_t>(9, 90)));
}

TEST(MapTree, TraversalOrders) {
    T tr = of_keys(1, 6);
    using P = std::pair<int64_t, int64_t>;
    // Both folds put each pair in front of what is there. Walking upwards therefore gives a
    // decreasing list, and fold_right, which walks downwards, an increasing one.
    auto consed = fold(tr, alist{}, [](const int64_t& k, const int64_t& d, alist acc) {
        acc.insert(acc.begin(), P{k, d});
        return acc;
    });
    auto consed_right = fold_right(tr, alist{}, [](const int64_t& k, const int64_t& d, alist acc) {
        acc.insert(acc.begin(), P{k, d});
        return acc;
    });
    alist inc = to_alist(tr);
    EXPECT_EQ(consed, alist(inc.rbegin(), inc.rend()));
    EXPECT_EQ(consed_right, inc);
    auto ks = keys(tr);
    auto ds = data(tr);
    alist zipped;
    // keys and data are two separate walks; zipping them shows that they visit the bindings in the
    // same order.
    for (size_t i = 0; i < ks.size(); ++i) {
        zipped.emplace_back(ks[i], ds[i]);
    }
    EXPECT_EQ(zipped, inc);

    // Mapping changes data but not keys, so the tree can keep its shape, as the equal height
    // shows. Key 2 holds 20, which gives 2 + 20 = 22.
    T mapped = mapi(tr, [](const int64_t& k, const int64_t& d) { return k + d; });
    EXPECT_EQ(mapped.height(), tr.height());
    EXPECT_EQ(*find(mapped, int64_t{2}, cmp), 22);
}

TEST(MapTree, ForAllExistsAndFilters) {
    T e;
    int calls = 0;
    // The comma operator counts the call and then returns true. Had exists called it on the empty
    // tree, the result would be wrong as well as the count.
    auto count = [&](int64_t) { return ++calls, true; };
    EXPECT_TRUE(for_all(e, count));
    EXPECT_FALSE(exists(e, count));
    EXPECT_EQ(calls, 0);
    T tr = of_keys(0, 10);
    auto non_neg = [](int64_t d) { return d >= 0; };
    auto neg = [](int64_t d) { return d < 0; };
    EXPECT_TRUE(for_all(tr, non_neg));
    EXPECT_FALSE(exists(tr, neg));
    // Key 5 is already present, so its 50 is replaced by -1 and the tree still has 11 keys.
    // filter_map below drops that one, leaving 10, and turns the 60 under key 6 into 61.
    T with_neg = add(tr, int64_t{5}, int64_t{-1}, cmp);
    EXPECT_FALSE(for_all(with_neg, non_neg));
    EXPECT_TRUE(exists(with_neg, neg));

    EXPECT_EQ(length(filter(
                  tr, [](const int64_t& k, const int64_t&) { return k == 4; }, cmp)),
              1);
    auto fm = filter_map(
        with_neg, [](int64_t d) { return d < 0 ? std::nullopt : std::optional(d + 1); }, cmp);
    EXPECT_EQ(length(fm), 10);
    EXPECT_EQ(find(fm, int64_t{5}, cmp), std::nullopt);
    EXPECT_EQ(*find(fm, int64_t{6}, cmp), 61);
}

TEST(MapTree, InvariantsRejectBrokenNodes) {
    T l = singleton<int64_t, int64_t>(1, 0);
    T r = singleton<int64_t, int64_t>(3, 0);
    struct row {
        const char* name;
        T tree;
        bool valid;
    };
    T deep = of_keys(0, 20);
    // node stores the height it is given, so wrong trees can be built directly. Two leaves under a
    // root need height 2, so 3 is rejected. Key 100 lies above every key in deep, so order is kept
    // and the lopsided children are at issue. Keys on the left must be strictly smaller, so an
    // equal one fails. A node with two empty children and height 1 counts as valid, although
    // singleton makes a leaf.
    const row rows[] = {
        {"good", node(l, int64_t{2}, int64_t{0}, r, 2), true},
        {"wrong height", node(l, int64_t{2}, int64_t{0}, r, 3), false},
        {"heights differ by 3", node(deep.left(), int64_t{100}, int64_t{0}, T(), deep.height()),
         false},
        {"equal key on the left",
         node(singleton<int64_t, int64_t>(2, 0), int64_t{2}, int64_t{0}, r, 2), false},
        {"childless node", node(T(), int64_t{2}, int64_t{0}, T(), 1), true},
    };
    for (const row& x : rows) {
        SCOPED_TRACE(x.name);
        EXPECT_EQ(invariants(x.tree, cmp), x.valid);
    }
}

TEST(MapTreeRanges, Iter2CallsInKeyOrder) {
    auto mk = [](alist a) { return std::get<0>(of_alist(a, cmp)).value; };
    auto run = [](const T& a, const T& b) {
        std::vector<std::string> calls;
        iter2(
            a, b,
            [&](const int64_t& k, const merge_element<int64_t, int64_t>& e) {
                std::string s = std::to_string(k);
                // std::get_if returns null when another alternative is held, so the chain ends
                // with the both-sides case, which needs no test.
                if (auto* l = std::get_if<0>(&e)) {
                    s += " Left " + std::to_string(l->value);
                } else if (auto* r = std::get_if<1>(&e)) {
                    s += " Right " + std::to_string(r->value);
                } else {
                    auto& b2 = std::get<2>(e);
                    s += " Both " + std::to_string(b2.first) + " " + std::to_string(b2.second);
                }
                calls.push_back(s);
            },
            cmp);
        return calls;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(run(T(), T()), V{});
    EXPECT_EQ(run(mk({{0, 10}}), T()), V{"0 Left 10"});
    EXPECT_EQ(run(T(), mk({{0, 10}})), V{"0 Right 10"});
    EXPECT_EQ(run(mk({{0, 10}}), mk({{0, 11}})), V{"0 Both 10 11"});
    // The keys interleave, two are shared, and the left tree has the last one. The calls must
    // follow the merged key order rather than finish one tree before the other.
    EXPECT_EQ(
        run(mk({{0, 10}, {3, 13}, {4, 14}, {6, 16}}), mk({{1, 11}, {3, 13}, {4, 14}, {5, 15}})),
        (V{"0 Left 10", "1 Right 11", "3 Both 13 13", "4 Both 14 14", "5 Right 15", "6 Left 16"}));
}

// Trees put in front of an enumeration come first, each in increasing key order; the cursor
// holds the trees it was given, so temporaries may go.
TEST(MapTreeRanges, EnumerationsConsTreesInFront) {
    // The enumeration is taken by value, so stepping it moves the walker's own cursor. at_end has
    // to be asked before key and data are read, which also lets an empty tree give an empty list.
    auto walked = [](enumeration<int64_t, int64_t> e) {
        alist out;
        for (; !e.at_end(); e.step()) {
            out.emplace_back(e.key(), e.data());
        }
        return out;
    };
    EXPECT_EQ(walked(of_tree(of_keys(1, 3))), (alist{{1, 10}, {2, 20}, {3, 30}}));
    EXPECT_EQ(walked(of_tree(T())), alist{});
    EXPECT_EQ(walked(cons(of_keys(1, 2), of_tree(of_keys(5, 5)))),
              (alist{{1, 10}, {2, 20}, {5, 50}}));
}

TEST(MapTreeRanges, MergeCases) {
    T tr = of_keys(0, 9);
    using E = merge_element<int64_t, int64_t>;
    // Both arguments are the same tree, so each key arrives with both data and std::get<2> is
    // valid. Key 3 gives 30 + 30 = 60.
    auto doubled = merge(
        tr, tr,
        [](const int64_t&, const E& e) {
            auto& b = std::get<2>(e);
            return std::optional<int64_t>(b.first + b.second);
        },
        cmp);
    EXPECT_EQ(*find(doubled, int64_t{3}, cmp), 60);
    // Used with one empty tree, where an element is left only or right only; a key in both would
    // make std::get<1> throw.
    auto keep = [](const int64_t&, const E& e) {
        return std::optional<int64_t>(e.index() == 0 ? std::get<0>(e).value : std::get<1>(e).value);
    };
    EXPECT_EQ(to_alist(merge(tr, T(), keep, cmp)), to_alist(tr));
    EXPECT_EQ(to_alist(merge(T(), tr, keep, cmp)), to_alist(tr));
    EXPECT_TRUE(is_empty(merge(
        tr, tr, [](const int64_t&, const E&) { return std::optional<int64_t>(); }, cmp)));
}

TEST(MapTreeRanges, CompareAndEqualIgnoreShape) {
    T a = of_keys(0, 20);
    T b;
    // The same bindings go in from the top down, while a was filled from the bottom up. Equality
    // and order must depend on the bindings and not on how the nodes happen to lie.
    for (int64_t k = 20; k >= 0; --k) {
        b = add(b, k, k * 10, cmp);
    }
    auto eq = [](int64_t x, int64_t y) { return x == y; };
    EXPECT_TRUE(equal(cmp, eq, a, b));
    EXPECT_EQ(compare(cmp, cmp, a, b), 0);
    T more = add(a, int64_t{21}, int64_t{0}, cmp);
    // a is a prefix of more, which has the extra key 21, so the shorter one sorts first.
    EXPECT_LT(compare(cmp, cmp, a, more), 0);
    EXPECT_GT(compare(cmp, cmp, more, a), 0);
    EXPECT_FALSE(equal(cmp, eq, a, more));
    T other = add(a, int64_t{3}, int64_t{-1}, cmp);
    EXPECT_FALSE(equal(cmp, eq, a, other));
    // The data comparison returns 7 for any pair, so compare must pass that number on unchanged
    // and not reduce it to a sign.
    EXPECT_EQ(compare(
                  cmp, [](int64_t, int64_t) { return 7; }, a, other),
              7);
}

TEST(MapTreeRanges, RangesNeighboursAndRank) {
    T tr = of_keys(0, 10);
    // Counts the bindings visited by adding 1 for each. Both bounds are inclusive, so 0 to 10
    // gives 11, and a lower bound above the upper one visits nothing and returns the initial 0.
    auto count = [&](int64_t lo, int64_t hi) {
        return fold_range_inclusive(
            tr, lo, hi, int64_t{0}, [](const int64_t&, const int64_t&, int64_t n) { return n + 1; },
            cmp);
    };
    EXPECT_EQ(count(0, 10), 11);
    EXPECT_EQ(count(1, 9), 9);
    EXPECT_EQ(count(5, 4), 0);
    EXPECT_EQ(count(20, -3), 0);
    auto all = to_alist(tr);
    EXPECT_EQ(range_to_alist(tr, int64_t{0}, int64_t{10}, cmp), all);
    EXPECT_EQ(range_to_alist(tr, int64_t{1}, int64_t{9}, cmp),
              alist(all.begin() + 1, all.end() - 1));
    T odd = std::get<0>(of_alist(alist{{1, 1}, {3, 3}, {5, 5}, {7, 7}}, cmp)).value;
    // Neither bound is a key of this tree; the range takes what lies between them, 3 and 5.
    EXPECT_EQ(range_to_alist(odd, int64_t{2}, int64_t{6}, cmp), (alist{{3, 3}, {5, 5}}));

    using P = std::pair<int64_t, int64_t>;
    // Neighbours are strictly smaller or larger, so the end keys have none on their outer side.
    // The key asked about need not be present: after 4 in the odd tree comes 5.
    EXPECT_EQ(prev_key(tr, int64_t{0}, cmp), std::nullopt);
    EXPECT_EQ(next_key(tr, int64_t{10}, cmp), std::nullopt);
    EXPECT_EQ(prev_key(tr, int64_t{1}, cmp), std::optional(P{0, 0}));
    EXPECT_EQ(next_key(tr, int64_t{9}, cmp), std::optional(P{10, 100}));
    EXPECT_EQ(next_key(odd, int64_t{4}, cmp), std::optional(P{5, 5}));
    EXPECT_EQ(prev_key(T(), int64_t{1}, cmp), std::nullopt);
    EXPECT_EQ(next_key(T(), int64_t{1}, cmp), std::nullopt);

    EXPECT_EQ(rank(tr, int64_t{0}, cmp), std::optional<int64_t>(0));
    EXPECT_EQ(rank(tr, int64_t{1}, cmp), std::optional<int64_t>(1));
    EXPECT_EQ(rank(tr, int64_t{10}, cmp), std::optional<int64_t>(10));
    // Although one key lies below 2, an absent key has no rank rather than the place where it
    // would go.
    EXPECT_EQ(rank(odd, int64_t{2}, cmp), std::nullopt);
}

TEST(MapTree, DroppingADeepTreeDoesNotRecurse) {
    // A long chain of shared versions: releasing the newest frees every node it alone holds.
    T tr;
    for (int64_t k = 0; k < 200000; ++k) {
        // Keys arrive in increasing order, so each one lands at the right edge. Assigning to tr
        // also lets go of the version before, whose nodes are partly shared with the new one.
        tr = add(tr, k, k, cmp);
    }
    EXPECT_EQ(length(tr), 200000);
    // Assigning the empty tree gives up the last version held here, so the release happens on this
    // line and not at the end of the test.
    tr = T();
    EXPECT_TRUE(is_empty(tr));
}

}  // namespace
}  // namespace plinth::Plinth_map::Tree0
