// The map's edge cases, run against every map form: maps carrying their comparator, Poly
// maps, an instance for one key type, and the bare trees of each. An adapter per form
// supplies the comparator where the form wants one.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/plinth/lib/map.hpp"
#include "base/plinth/lib/map_instances.hpp"
#include "base/plinth/lib/test/ordered_test_support.hpp"

namespace plinth::Plinth_map {
namespace {

using test_support::Int;
using alist = std::vector<std::pair<int64_t, int64_t>>;
using Int_map = Make<test_support::Int_desc>;
using E = merge_element<int64_t, int64_t>;
using opt = std::optional<int64_t>;
using kv = std::optional<std::pair<int64_t, int64_t>>;

// Forms whose maps carry their comparator: creators differ, accessors are the module's.
template <typename M, typename Creators>
struct record_form {
    using map = M;
    // The adapters take no comparator in any signature, so one test body can drive all the forms.
    // `Creators` hides where the comparator comes from.
    static M empty() { return Creators::empty(); }
    static M of_alist_exn(const alist& l) { return Creators::of_alist_exn(l); }
    static M of_sorted_array_unchecked(const alist& a) { return Creators::unchecked(a); }
    // The result is a variant whose alternative 0 is the success case, and a repeated key gives
    // another index.
    static bool of_alist_ok(const alist& l) { return Creators::of_alist(l).index() == 0; }
    // The data type changes from int64_t to a vector of them, so this returns `auto`. Flattening
    // to a list lets forms with different map types share one expected value.
    static auto multi(const alist& l) { return Plinth_map::to_alist(Creators::of_alist_multi(l)); }
    // The `Plinth_map::` prefix is needed here and below: inside the struct a plain `add` would
    // find this member and not the module's function.
    static M add(const M& m, int64_t k, int64_t d) { return Plinth_map::add(m, k, d); }
    static M remove(const M& m, int64_t k) { return Plinth_map::remove(m, k); }
    template <typename F>
    static M change(const M& m, int64_t k, F f) { return Plinth_map::change(m, k, f); }
    static opt find(const M& m, int64_t k) { return Plinth_map::find(m, k); }
    static int64_t find_exn(const M& m, int64_t k) { return Plinth_map::find_exn(m, k); }
    static int64_t length(const M& m) { return Plinth_map::length(m); }
    static bool is_empty(const M& m) { return Plinth_map::is_empty(m); }
    static alist to_alist(const M& m) { return Plinth_map::to_alist(m); }
    static bool invariants(const M& m) { return Plinth_map::invariants(m); }
    template <typename F>
    static void iter2(const M& a, const M& b, F f) { Plinth_map::iter2(a, b, f); }
    // The merged map is flattened so that the tests can compare it with a plain list whatever the
    // form.
    template <typename F>
    static auto merge(const M& a, const M& b, F f) { return Plinth_map::to_alist(Plinth_map::merge(a, b, f)); }
    // The lambda compares data only. How keys are matched comes from the map itself, so the caller
    // passes no key comparison.
    static bool equal(const M& a, const M& b) {
        return Plinth_map::equal([](int64_t x, int64_t y) { return x == y; }, a, b);
    }
    static int compare_direct(const M& a, const M& b) {
        return Plinth_map::compare_direct(test_support::int_compare, a, b);
    }
    static kv min_elt(const M& m) { return Plinth_map::min_elt(m); }
    static kv max_elt(const M& m) { return Plinth_map::max_elt(m); }
    static std::pair<int64_t, int64_t> min_elt_exn(const M& m) { return Plinth_map::min_elt_exn(m); }
    static std::pair<int64_t, int64_t> max_elt_exn(const M& m) { return Plinth_map::max_elt_exn(m); }
    static alist range_to_alist(const M& m, int64_t lo, int64_t hi) { return Plinth_map::range_to_alist(m, lo, hi); }
    static kv prev_key(const M& m, int64_t k) { return Plinth_map::prev_key(m, k); }
    static kv next_key(const M& m, int64_t k) { return Plinth_map::next_key(m, k); }
    static opt rank(const M& m, int64_t k) { return Plinth_map::rank(m, k); }
};

// Supplies the comparator as first argument to each creator. Accessors need none, as the map made
// here carries it from then on.
struct Map_creators {
    static const auto& c() { return Int::comparator(); }
    // No argument mentions the key or data type, so both are given explicitly.
    static auto empty() { return Plinth_map::empty<int64_t, int64_t>(c()); }
    static auto of_alist_exn(const alist& l) { return Plinth_map::of_alist_exn(c(), l); }
    static auto unchecked(const alist& a) { return Plinth_map::of_sorted_array_unchecked(c(), a); }
    static auto of_alist(const alist& l) { return Plinth_map::of_alist(c(), l); }
    static auto of_alist_multi(const alist& l) { return Plinth_map::of_alist_multi(c(), l); }
};
// An instance already fixes its key order, so its creators take the data alone. `empty` comes from
// the separate `Fix` because its explicit template arguments differ between instances.
template <typename Inst, typename Fix>
struct Instance_creators {
    static auto empty() { return Fix::empty(); }
    static auto of_alist_exn(const alist& l) { return Inst::of_alist_exn(l); }
    static auto unchecked(const alist& a) { return Inst::of_sorted_array_unchecked(a); }
    static auto of_alist(const alist& l) { return Inst::of_alist(l); }
    static auto of_alist_multi(const alist& l) { return Inst::of_alist_multi(l); }
};
// Poly leaves the key type open, so `empty` needs both key and data types.
struct Poly_empty {
    static auto empty() { return Poly::empty<int64_t, int64_t>(); }
};
// Int_map has its key type fixed already, so only the data type is named.
struct Int_map_empty {
    static auto empty() { return Int_map::empty<int64_t>(); }
};
using Map_form = record_form<t<int64_t, int64_t, Int>, Map_creators>;
using Poly_form = record_form<Poly::map<int64_t, int64_t>, Instance_creators<Poly, Poly_empty>>;
using Int_map_form = record_form<Int_map::t<int64_t>, Instance_creators<Int_map, Int_map_empty>>;

// Bare-tree forms: `ops(f)` hands each operation the comparator where the form wants one.
template <typename Ops>
struct tree_form {
    using map = Tree0::t<int64_t, int64_t>;
    using M = map;
    // The empty tree is simply a value-initialized one, the same for all tree forms.
    static M empty() { return {}; }
    // Operations that depend on key order go through `Ops`, while those that only walk the tree,
    // such as `length`, `to_alist` and `min_elt`, call `Tree` directly and are shared by the three
    // tree forms.
    static M of_alist_exn(const alist& l) { return Ops::of_alist_exn(l); }
    static M of_sorted_array_unchecked(const alist& a) { return Ops::of_sorted_array_unchecked(a); }
    static bool of_alist_ok(const alist& l) { return Ops::of_alist(l).index() == 0; }
    static auto multi(const alist& l) { return Tree::to_alist(Ops::of_alist_multi(l)); }
    static M add(const M& m, int64_t k, int64_t d) { return Ops::add(m, k, d); }
    static M remove(const M& m, int64_t k) { return Ops::remove(m, k); }
    template <typename F>
    static M change(const M& m, int64_t k, F f) { return Ops::change(m, k, f); }
    static opt find(const M& m, int64_t k) { return Ops::find(m, k); }
    static int64_t find_exn(const M& m, int64_t k) { return Ops::find_exn(m, k); }
    static int64_t length(const M& m) { return Tree::length(m); }
    static bool is_empty(const M& m) { return Tree::is_empty(m); }
    static alist to_alist(const M& m) { return Tree::to_alist(m); }
    // Checking a tree includes its key order, and a bare tree holds no comparator, so this one
    // goes through `Ops` although it takes only the map.
    static bool invariants(const M& m) { return Ops::invariants(m); }
    template <typename F>
    static void iter2(const M& a, const M& b, F f) { Ops::iter2(a, b, f); }
    template <typename F>
    static auto merge(const M& a, const M& b, F f) { return Tree::to_alist(Ops::merge(a, b, f)); }
    // The data comparison comes first and the trees after it, the order that `Poly::Tree` and
    // `Int_map::Tree` take directly. `Map_tree_ops` puts its comparator in front of these.
    static bool equal(const M& a, const M& b) {
        return Ops::equal([](int64_t x, int64_t y) { return x == y; }, a, b);
    }
    static int compare_direct(const M& a, const M& b) { return Ops::compare_direct(test_support::int_compare, a, b); }
    static kv min_elt(const M& m) { return Tree::min_elt(m); }
    static kv max_elt(const M& m) { return Tree::max_elt(m); }
    static std::pair<int64_t, int64_t> min_elt_exn(const M& m) { return Tree::min_elt_exn(m); }
    static std::pair<int64_t, int64_t> max_elt_exn(const M& m) { return Tree::max_elt_exn(m); }
    static alist range_to_alist(const M& m, int64_t lo, int64_t hi) { return Ops::range_to_alist(m, lo, hi); }
    static kv prev_key(const M& m, int64_t k) { return Ops::prev_key(m, k); }
    static kv next_key(const M& m, int64_t k) { return Ops::next_key(m, k); }
    static opt rank(const M& m, int64_t k) { return Ops::rank(m, k); }
};

// `Plinth_map::Tree`: the comparator first on creators and ordering accessors.
struct Map_tree_ops {
    using M = Tree0::t<int64_t, int64_t>;
    // Each call must pass the same comparator that built the tree. The tree cannot check this, and
    // a search under another order could miss keys that are present.
    static const auto& c() { return Int::comparator(); }
    static M of_alist_exn(const alist& l) { return Tree::of_alist_exn(c(), l); }
    static M of_sorted_array_unchecked(const alist& a) { return Tree::of_sorted_array_unchecked(c(), a); }
    static auto of_alist(const alist& l) { return Tree::of_alist(c(), l); }
    static auto of_alist_multi(const alist& l) { return Tree::of_alist_multi(c(), l); }
    static M add(const M& m, int64_t k, int64_t d) { return Tree::add(c(), m, k, d); }
    static M remove(const M& m, int64_t k) { return Tree::remove(c(), m, k); }
    template <typename F>
    static M change(const M& m, int64_t k, F f) { return Tree::change(c(), m, k, f); }
    static opt find(const M& m, int64_t k) { return Tree::find(c(), m, k); }
    static int64_t find_exn(const M& m, int64_t k) { return Tree::find_exn(c(), m, k); }
    static bool invariants(const M& m) { return Tree::invariants(c(), m); }
    template <typename F>
    static void iter2(const M& a, const M& b, F f) { Tree::iter2(c(), a, b, f); }
    template <typename F>
    static auto merge(const M& a, const M& b, F f) { return Tree::merge(c(), a, b, f); }
    // The type of the data comparison is left open so that both a lambda and a plain function can
    // pass through.
    template <typename D>
    static bool equal(const D& d, const M& a, const M& b) { return Tree::equal(c(), d, a, b); }
    template <typename D>
    static int compare_direct(const D& d, const M& a, const M& b) { return Tree::compare_direct(c(), d, a, b); }
    static alist range_to_alist(const M& m, int64_t lo, int64_t hi) { return Tree::range_to_alist(c(), m, lo, hi); }
    static kv prev_key(const M& m, int64_t k) { return Tree::prev_key(c(), m, k); }
    static kv next_key(const M& m, int64_t k) { return Tree::next_key(c(), m, k); }
    static opt rank(const M& m, int64_t k) { return Tree::rank(c(), m, k); }
};
using Map_tree_form = tree_form<Map_tree_ops>;
using Poly_tree_form = tree_form<Poly::Tree>;
using Int_map_tree_form = tree_form<Int_map::Tree>;

// The fixture holds no state. It exists so that gtest runs each TYPED_TEST body once for each
// adapter in `Forms`.
template <typename F>
class MapForms : public testing::Test {};
using Forms = testing::Types<Map_form, Poly_form, Int_map_form, Map_tree_form, Poly_tree_form,
                             Int_map_tree_form>;
// gtest numbers the instances by their place in `Forms`, so a failure in MapForms/3 belongs to
// `Map_tree_form`. Adding a form at the end keeps the existing numbers.
TYPED_TEST_SUITE(MapForms, Forms);

// The bound is inclusive: keys_to(4) gives the five bindings 0 to 4 with data 100 to 104. The
// offset keeps a key from being mistaken for its datum.
alist keys_to(int64_t n) {
    alist l;
    for (int64_t k = 0; k <= n; ++k) {
        l.emplace_back(k, 100 + k);
    }
    return l;
}

TYPED_TEST(MapForms, EmptyAddRemoveFind) {
    using F = TypeParam;
    auto e = F::empty();
    EXPECT_TRUE(F::is_empty(e));
    EXPECT_EQ(F::length(e), 0);
    EXPECT_TRUE(F::to_alist(e).empty());
    // The throwing lookup is tried on the empty map, where there is no node at all to compare
    // with.
    EXPECT_THROW(F::find_exn(e, 1), parenlib::Not_found);
    auto one = F::add(e, 1, 10);
    EXPECT_FALSE(F::is_empty(one));
    EXPECT_EQ(F::find(one, 1), opt(10));
    // Adding a key that is present replaces its datum and must not grow the map, hence length 1
    // and datum 11.
    auto replaced = F::add(one, 1, 11);
    EXPECT_EQ(F::length(replaced), 1);
    EXPECT_EQ(F::find(replaced, 1), opt(11));
    auto ten = F::of_alist_exn(keys_to(9));
    EXPECT_FALSE(F::is_empty(ten));
    alist all = F::to_alist(ten);
    // Both removals start from `ten`, and the second expectation still begins with key 0, so it
    // also shows that the first removal left its argument unchanged. 0 and 9 are the two ends of
    // the key order.
    EXPECT_EQ(F::to_alist(F::remove(ten, 0)), alist(all.begin() + 1, all.end()));
    EXPECT_EQ(F::to_alist(F::remove(ten, 9)), alist(all.begin(), all.end() - 1));
}

TYPED_TEST(MapForms, ChangeAndMulti) {
    using F = TypeParam;
    auto m = F::of_alist_exn(keys_to(5));
    bool saw_none = false;
    // The callback sees an empty optional when the key is absent, and what it returns is stored.
    // The returned 0 is a present datum, not the same as returning nothing.
    auto set0 = F::change(m, 42, [&](opt d) {
        saw_none = !d.has_value();
        return opt(0);
    });
    EXPECT_TRUE(saw_none);
    // Dereferencing `d` relies on key 42 having been put in by the step before. The 0 stored there
    // becomes 1.
    auto bumped = F::change(set0, 42, [](opt d) { return opt(*d + 1); });
    EXPECT_EQ(F::find(bumped, 42), opt(1));
    // An empty optional returned from the callback removes the binding.
    auto gone = F::change(bumped, 42, [](opt) { return opt(); });
    EXPECT_EQ(F::find(gone, 42), std::nullopt);
    // Data that share a key are gathered in the order they were given: 0 and then 1 under key 7.
    EXPECT_EQ(F::multi(alist{{7, 0}, {7, 1}}),
              (std::vector<std::pair<int64_t, std::vector<int64_t>>>{{7, {0, 1}}}));
}

TYPED_TEST(MapForms, BuildersAndInvariants) {
    using F = TypeParam;
    EXPECT_TRUE(F::of_alist_ok({}));
    EXPECT_TRUE(F::of_alist_ok({{1, 1}, {2, 2}}));
    // The same duplicate key is reported in two ways: `of_alist` returns a variant and does not
    // throw, while `of_alist_exn` raises `Info::Exn`.
    EXPECT_FALSE(F::of_alist_ok({{1, 1}, {1, 2}}));
    EXPECT_THROW(F::of_alist_exn({{1, 1}, {1, 2}}), Info::Exn);
    // The fixed seed makes a failure repeat on the next run with the same shuffles.
    std::mt19937_64 rng(8);
    // Walking all the sizes from 0 to 100 covers the empty map, full levels and partly filled
    // ones, and the size is streamed into the message so that a failure names it.
    for (int64_t n = 0; n <= 100; ++n) {
        alist up;
        for (int64_t k = 0; k < n; ++k) {
            up.emplace_back(k, k);
        }
        alist shuffled = up;
        std::shuffle(shuffled.begin(), shuffled.end(), rng);
        alist down(up.rbegin(), up.rend());
        EXPECT_TRUE(F::invariants(F::of_alist_exn(shuffled))) << n;
        // The unchecked builder is given only strictly ordered input, which it relies on, and it
        // has to produce a valid map from the increasing and from the decreasing order.
        EXPECT_TRUE(F::invariants(F::of_sorted_array_unchecked(up))) << n;
        EXPECT_TRUE(F::invariants(F::of_sorted_array_unchecked(down))) << n;
        // A decreasing array still reads back in increasing order: for n = 3 the input 2, 1, 0
        // lists as 0, 1, 2.
        EXPECT_EQ(F::to_alist(F::of_sorted_array_unchecked(down)), up);
    }
}

TYPED_TEST(MapForms, TwoMapWalks) {
    using F = TypeParam;
    auto m = F::of_alist_exn(keys_to(4));
    auto e = F::empty();
    // `std::get<2>` would throw on a key held by one side only, so this callback fits only maps
    // with equal key sets, such as `m` merged with itself.
    auto sum = [](const int64_t&, const E& x) {
        auto& b = std::get<2>(x);
        return opt(b.first + b.second);
    };
    // Key 0 holds 100 on both sides, so its sum is 200.
    alist doubled = F::merge(m, m, sum);
    EXPECT_EQ(doubled.front(), (std::pair<int64_t, int64_t>{0, 200}));
    // Index 0 is the left map's datum and index 1 the right's. With one side empty no key is on
    // both, so the third alternative need not be handled.
    auto pass = [](const int64_t&, const E& x) {
        return opt(x.index() == 0 ? std::get<0>(x).value : std::get<1>(x).value);
    };
    EXPECT_EQ(F::merge(m, e, pass), F::to_alist(m));
    EXPECT_EQ(F::merge(e, m, pass), F::to_alist(m));
    // A callback that returns an empty optional drops the key, so the result can be smaller than
    // both inputs, here empty.
    EXPECT_TRUE(F::merge(m, m, [](const int64_t&, const E&) { return opt(); }).empty());
    // The two maps come from different builders, so equality has to rest on the bindings and not
    // on how the maps were made.
    EXPECT_TRUE(F::equal(m, F::of_sorted_array_unchecked(keys_to(4))));
    EXPECT_EQ(F::compare_direct(m, m), 0);
    // Key 2 stays but its datum goes from 102 to 0, so the key sets agree and only the data
    // comparison can tell the maps apart.
    EXPECT_FALSE(F::equal(m, F::add(m, 2, 0)));

    std::vector<std::string> calls;
    // Writes each call as text, so one comparison checks the keys, the side each came from, the
    // data and the order of the calls.
    auto record = [&](const int64_t& k, const E& x) {
        std::string s = std::to_string(k);
        if (x.index() == 0) {
            s += " Left " + std::to_string(std::get<0>(x).value);
        } else if (x.index() == 1) {
            s += " Right " + std::to_string(std::get<1>(x).value);
        } else {
            s += " Both " + std::to_string(std::get<2>(x).first) + " " + std::to_string(std::get<2>(x).second);
        }
        calls.push_back(s);
    };
    // The keys 0, 3, 4, 6 and 1, 3, 4, 5 interleave, so the walk has to switch sides, pair 3 and
    // 4, and finish with the left map's 6 after the right map has run out.
    F::iter2(F::of_alist_exn({{0, 10}, {3, 13}, {4, 14}, {6, 16}}),
             F::of_alist_exn({{1, 11}, {3, 13}, {4, 14}, {5, 15}}), record);
    EXPECT_EQ(calls, (std::vector<std::string>{"0 Left 10", "1 Right 11", "3 Both 13 13",
                                               "4 Both 14 14", "5 Right 15", "6 Left 16"}));
    // `record` appends to the same vector, so it is cleared before the next walk.
    calls.clear();
    F::iter2(e, e, record);
    EXPECT_TRUE(calls.empty());
    // `calls` is still empty after the walk of two empty maps. The unequal data 10 and 11 show
    // that "Both" depends on the key alone and that the left datum comes first.
    F::iter2(F::of_alist_exn({{0, 10}}), F::of_alist_exn({{0, 11}}), record);
    EXPECT_EQ(calls, std::vector<std::string>{"0 Both 10 11"});
}

TYPED_TEST(MapForms, OrderedQueries) {
    using F = TypeParam;
    auto e = F::empty();
    EXPECT_EQ(F::min_elt(e), std::nullopt);
    EXPECT_EQ(F::max_elt(e), std::nullopt);
    // Each end has its own exception type, while the optional forms above return nothing for the
    // same empty map.
    EXPECT_THROW(F::min_elt_exn(e), Map_min_elt_exn_of_empty_map);
    EXPECT_THROW(F::max_elt_exn(e), Map_max_elt_exn_of_empty_map);
    auto m = F::of_alist_exn(keys_to(10));
    alist all = F::to_alist(m);
    EXPECT_EQ(F::min_elt_exn(m), all.front());
    EXPECT_EQ(F::max_elt_exn(m), all.back());
    // Both bounds are included: 0 to 10 gives all eleven bindings and 1 to 9 drops just the first
    // and the last.
    EXPECT_EQ(F::range_to_alist(m, 0, 10), all);
    EXPECT_EQ(F::range_to_alist(m, 1, 9), alist(all.begin() + 1, all.end() - 1));
    // The neighbour is strictly smaller or larger, so a key at the end has none, although the key
    // itself is in the map.
    EXPECT_EQ(F::prev_key(m, 0), std::nullopt);
    EXPECT_EQ(F::next_key(m, 10), std::nullopt);
    EXPECT_EQ(F::prev_key(m, 1), kv(all.front()));
    EXPECT_EQ(F::next_key(m, 9), kv(all.back()));
    EXPECT_EQ(F::prev_key(e, 1), std::nullopt);
    // The rank is the number of smaller keys. The keys here run from 0 without gaps, so rank and
    // key agree, and the absent 11 has no rank even though all the keys are below it.
    EXPECT_EQ(F::rank(m, 0), opt(0));
    EXPECT_EQ(F::rank(m, 1), opt(1));
    EXPECT_EQ(F::rank(m, 10), opt(10));
    EXPECT_EQ(F::rank(m, 11), std::nullopt);
}

}  // namespace
}  // namespace plinth::Plinth_map
