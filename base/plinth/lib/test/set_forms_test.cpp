// The behaviour every set form shares, run against each form: sets carrying their comparator,
// Poly sets, the set module of one comparable type, and the bare trees of each. Each form is
// brought to one shape by an adapter that supplies its comparator where the form wants one.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "base/plinth/lib/comparable.hpp"
#include "base/plinth/lib/set.hpp"
#include "base/plinth/lib/set_instances.hpp"
#include "base/plinth/lib/test/ordered_test_support.hpp"

namespace plinth::Plinth_set {
namespace {

using ints = std::vector<int64_t>;
using test_support::Int;
using Int_bundle = Comparable::Make<test_support::Int_desc>;

// Accessors shared by the three forms whose sets carry their comparator.
template <typename S>
struct record_accessors {
    using set = S;
    // The Plinth_set:: qualifier is needed in these wrappers: inside the struct a bare length
    // would find this member first, not the namespace's function.
    static int64_t length(const S& s) { return Plinth_set::length(s); }
    static bool is_empty(const S& s) { return Plinth_set::is_empty(s); }
    static bool mem(const S& s, int64_t x) { return Plinth_set::mem(s, x); }
    static S add(const S& s, int64_t x) { return Plinth_set::add(s, x); }
    static S remove(const S& s, int64_t x) { return Plinth_set::remove(s, x); }
    static S inter(const S& a, const S& b) { return Plinth_set::inter(a, b); }
    static bool subset(const S& a, const S& b) { return Plinth_set::subset(a, b); }
    static bool equal(const S& a, const S& b) { return Plinth_set::equal(a, b); }
    static ints to_list(const S& s) { return Plinth_set::to_list(s); }
    static ints to_array(const S& s) { return Plinth_set::to_array(s); }
    static bool invariants(const S& s) { return Plinth_set::invariants(s); }
    template <typename F>
    static void iter2(const S& a, const S& b, F f) { Plinth_set::iter2(a, b, f); }
    // Both the optional accessors and their _exn twins are forwarded, because on an empty set the
    // tests expect nullopt from the one and a particular exception from the other.
    static std::optional<int64_t> choose(const S& s) { return Plinth_set::choose(s); }
    static int64_t choose_exn(const S& s) { return Plinth_set::choose_exn(s); }
    static std::optional<int64_t> min_elt(const S& s) { return Plinth_set::min_elt(s); }
    static int64_t min_elt_exn(const S& s) { return Plinth_set::min_elt_exn(s); }
    static std::optional<int64_t> max_elt(const S& s) { return Plinth_set::max_elt(s); }
    static int64_t max_elt_exn(const S& s) { return Plinth_set::max_elt_exn(s); }
    static std::optional<int64_t> find_index(const S& s, int64_t i) { return Plinth_set::find_index(s, i); }
    static S remove_index(const S& s, int64_t i) { return Plinth_set::remove_index(s, i); }
    // Flattens the two halves into plain lists, so that one expected tuple serves for each form
    // whatever type its sets have. The middle value tells whether x itself was in the set; x
    // appears in neither list.
    static std::tuple<ints, bool, ints> split(const S& s, int64_t x) {
        auto r = Plinth_set::split(s, x);
        return {to_list(r.below), r.present, to_list(r.above)};
    }
    // The accumulator and the result are fixed to int64_t, and f is expected to answer with a
    // continue_or_stop<int64_t>, as stop_at does in the tests below.
    template <typename F>
    static int64_t fold_until(const S& s, int64_t init, F f) { return Plinth_set::fold_until(s, init, f); }
    template <typename F>
    static int64_t find_exn(const S& s, F f) { return Plinth_set::find_exn(s, f); }
};

// Accessors of the bare-tree forms whose comparator is fixed (Poly.Tree, Int.Set.Tree).
template <typename MT>
struct fixed_tree_accessors {
    using set = Tree0::t<int64_t>;
    using S = set;
    // MT is a type whose static functions do the work, so nothing but the tree and the plain
    // arguments is passed on. The set type is the same one Set_tree_form uses, yet there the
    // comparator goes along with the call.
    static int64_t length(const S& s) { return MT::length(s); }
    static bool is_empty(const S& s) { return MT::is_empty(s); }
    static bool mem(const S& s, int64_t x) { return MT::mem(s, x); }
    static S add(const S& s, int64_t x) { return MT::add(s, x); }
    static S remove(const S& s, int64_t x) { return MT::remove(s, x); }
    static S inter(const S& a, const S& b) { return MT::inter(a, b); }
    static bool subset(const S& a, const S& b) { return MT::subset(a, b); }
    static bool equal(const S& a, const S& b) { return MT::equal(a, b); }
    static ints to_list(const S& s) { return MT::to_list(s); }
    static ints to_array(const S& s) { return MT::to_array(s); }
    static bool invariants(const S& s) { return MT::invariants(s); }
    template <typename F>
    static void iter2(const S& a, const S& b, F f) { MT::iter2(a, b, f); }
    static std::optional<int64_t> choose(const S& s) { return MT::choose(s); }
    static int64_t choose_exn(const S& s) { return MT::choose_exn(s); }
    static std::optional<int64_t> min_elt(const S& s) { return MT::min_elt(s); }
    static int64_t min_elt_exn(const S& s) { return MT::min_elt_exn(s); }
    static std::optional<int64_t> max_elt(const S& s) { return MT::max_elt(s); }
    static int64_t max_elt_exn(const S& s) { return MT::max_elt_exn(s); }
    static std::optional<int64_t> find_index(const S& s, int64_t i) { return MT::find_index(s, i); }
    static S remove_index(const S& s, int64_t i) { return MT::remove_index(s, i); }
    // Gives the same tuple shape as record_accessors::split, which lets the tests compare results
    // without knowing the form.
    static std::tuple<ints, bool, ints> split(const S& s, int64_t x) {
        auto r = MT::split(s, x);
        return {to_list(r.below), r.present, to_list(r.above)};
    }
    template <typename F>
    static int64_t fold_until(const S& s, int64_t init, F f) { return MT::fold_until(s, init, f); }
    template <typename F>
    static int64_t find_exn(const S& s, F f) { return MT::find_exn(s, f); }
    // With no argument to deduce the element type from, it has to be named; the template keyword
    // is needed because MT depends on the template parameter.
    static S empty() { return MT::template empty<int64_t>(); }
    static S singleton(int64_t x) { return MT::singleton(x); }
    static S of_list(const ints& l) { return MT::of_list(l); }
    // Bad input comes back as an error value here, not as an exception; the unchecked creator
    // below has no way to report it in its result.
    static Or_error::t<S> of_sorted_array(const ints& a) { return MT::of_sorted_array(a); }
    static S of_sorted_array_unchecked(const ints& a) { return MT::of_sorted_array_unchecked(a); }
    // The result is a list and not a set, so the order in which elements first appear is kept and
    // can be tested.
    static ints stable_dedup_list(const ints& l) { return MT::stable_dedup_list(l); }
};

// `Set`: the creators take the comparator, which the adapter supplies.
struct Set_form : record_accessors<t<int64_t, Int>> {
    // The creators below take their comparator from this one place, so sets from different
    // creators share an order and can be passed together to inter, subset or equal.
    static const auto& c() { return Int::comparator(); }
    static set empty() { return Plinth_set::empty(c()); }
    static set singleton(int64_t x) { return Plinth_set::singleton(c(), x); }
    static set of_list(const ints& l) { return Plinth_set::of_list(c(), l); }
    // Wrapped in Or_error because the input is checked for order and duplicates; see the rows in
    // the SortedArrays test for the two messages.
    static Or_error::t<set> of_sorted_array(const ints& a) { return Plinth_set::of_sorted_array(c(), a); }
    static set of_sorted_array_unchecked(const ints& a) { return Plinth_set::of_sorted_array_unchecked(c(), a); }
    static ints stable_dedup_list(const ints& l) { return Plinth_set::stable_dedup_list(c(), l); }
};

// `Set.Poly` and `Int.Set`: creators without comparator.
template <typename Inst, typename S>
struct Instance_form : record_accessors<S> {
    // The element type is spelled out for both instances, since a call without arguments gives the
    // compiler nothing to deduce it from.
    static S empty() { return Inst::template empty<int64_t>(); }
    static S singleton(int64_t x) { return Inst::singleton(x); }
    static S of_list(const ints& l) { return Inst::of_list(l); }
    static Or_error::t<S> of_sorted_array(const ints& a) { return Inst::of_sorted_array(a); }
    static S of_sorted_array_unchecked(const ints& a) { return Inst::of_sorted_array_unchecked(a); }
    static ints stable_dedup_list(const ints& l) { return Inst::stable_dedup_list(l); }
};
using Poly_form = Instance_form<Poly, Poly::set<int64_t>>;
using Int_set_form = Instance_form<Int_bundle::Set, Int_bundle::Set::t>;

// `Set.Tree`: the comparator on creators and on the accessors that compare.
struct Set_tree_form {
    using set = Tree0::t<int64_t>;
    using S = set;
    // A bare tree's type, Tree0::t<int64_t>, does not mention a comparator, so the compiler cannot
    // notice when a tree built with one order is searched with another. Going through c() in each
    // call keeps building and searching in step.
    static const auto& c() { return Int::comparator(); }
    static S empty() { return Tree::empty(c()); }
    static S singleton(int64_t x) { return Tree::singleton(c(), x); }
    static S of_list(const ints& l) { return Tree::of_list(c(), l); }
    static Or_error::t<S> of_sorted_array(const ints& a) { return Tree::of_sorted_array(c(), a); }
    static S of_sorted_array_unchecked(const ints& a) { return Tree::of_sorted_array_unchecked(c(), a); }
    static ints stable_dedup_list(const ints& l) { return Tree::stable_dedup_list(c(), l); }
    // Counting nodes or reading them in order compares no elements, so length, is_empty and
    // to_list do without c(), while mem, add and the operations on two sets need it.
    static int64_t length(const S& s) { return Tree::length(s); }
    static bool is_empty(const S& s) { return Tree::is_empty(s); }
    static bool mem(const S& s, int64_t x) { return Tree::mem(c(), s, x); }
    static S add(const S& s, int64_t x) { return Tree::add(c(), s, x); }
    static S remove(const S& s, int64_t x) { return Tree::remove(c(), s, x); }
    static S inter(const S& a, const S& b) { return Tree::inter(c(), a, b); }
    static bool subset(const S& a, const S& b) { return Tree::subset(c(), a, b); }
    static bool equal(const S& a, const S& b) { return Tree::equal(c(), a, b); }
    static ints to_list(const S& s) { return Tree::to_list(s); }
    static ints to_array(const S& s) { return Tree::to_array(s); }
    // The comparator is passed because whether the elements are in order can be judged only
    // against the order the tree was built with.
    static bool invariants(const S& s) { return Tree::invariants(c(), s); }
    template <typename F>
    static void iter2(const S& a, const S& b, F f) { Tree::iter2(c(), a, b, f); }
    static std::optional<int64_t> choose(const S& s) { return Tree::choose(s); }
    static int64_t choose_exn(const S& s) { return Tree::choose_exn(s); }
    static std::optional<int64_t> min_elt(const S& s) { return Tree::min_elt(s); }
    static int64_t min_elt_exn(const S& s) { return Tree::min_elt_exn(s); }
    static std::optional<int64_t> max_elt(const S& s) { return Tree::max_elt(s); }
    static int64_t max_elt_exn(const S& s) { return Tree::max_elt_exn(s); }
    static std::optional<int64_t> find_index(const S& s, int64_t i) { return Tree::find_index(s, i); }
    // Takes the comparator although the element is picked by position; find_index, which only
    // reads, does not.
    static S remove_index(const S& s, int64_t i) { return Tree::remove_index(c(), s, i); }
    // Only the split itself compares; turning the halves into lists needs no comparator.
    static std::tuple<ints, bool, ints> split(const S& s, int64_t x) {
        auto r = Tree::split(c(), s, x);
        return {to_list(r.below), r.present, to_list(r.above)};
    }
    template <typename F>
    static int64_t fold_until(const S& s, int64_t init, F f) { return Tree::fold_until(s, init, f); }
    template <typename F>
    static int64_t find_exn(const S& s, F f) { return Tree::find_exn(s, f); }
};
using Poly_tree_form = fixed_tree_accessors<Poly::Tree>;
using Int_set_tree_form = fixed_tree_accessors<Int_bundle::Set::Tree>;

// The fixture holds no state; its parameter merely tells a test which form to use. With the six
// forms listed in Forms, the seven typed tests below give 42 tests.
template <typename F>
class SetForms : public testing::Test {};
using Forms = testing::Types<Set_form, Poly_form, Int_set_form, Set_tree_form, Poly_tree_form,
                             Int_set_tree_form>;
// A form added to Forms must offer each static member the tests call, with the same signature
// shape, or the tests will not compile for it.
TYPED_TEST_SUITE(SetForms, Forms);

// The tests lean on three properties of this list: it is strictly increasing, so samples[i] is
// also the element at index i of the set; it lacks 0, which serves as the absent element; and it
// holds 3 and 4, used for stopping and splitting.
const ints samples = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

TYPED_TEST(SetForms, MembershipEmptinessAndAdding) {
    using F = TypeParam;
    auto s = F::of_list(samples);
    for (int64_t x : samples) {
        EXPECT_TRUE(F::mem(s, x));
    }
    // The loop above shows that no sample was lost; this one shows that the listing yields nothing
    // that mem would deny.
    for (int64_t x : F::to_list(s)) {
        EXPECT_TRUE(F::mem(s, x));
    }
    EXPECT_TRUE(F::is_empty(F::empty()));
    EXPECT_FALSE(F::is_empty(s));
    // Grows the same set one element at a time, to compare with the one of_list made in a single
    // call.
    auto built = F::empty();
    for (int64_t x : samples) {
        built = F::add(built, x);
    }
    EXPECT_TRUE(F::equal(built, s));
    EXPECT_EQ(F::length(F::empty()), 0);
    EXPECT_EQ(F::length(F::singleton(1)), 1);
    // Adding an element already there and removing one that is not must both leave an equal set.
    EXPECT_TRUE(F::equal(F::add(s, 1), s));
    EXPECT_TRUE(F::equal(F::remove(s, 0), s));
}

TYPED_TEST(SetForms, InterAndSubset) {
    using F = TypeParam;
    auto e = F::empty();
    auto s = F::of_list(samples);
    // Both argument orders are tried, as an empty left side and an empty right side may end the
    // work in different places.
    EXPECT_TRUE(F::is_empty(F::inter(e, s)));
    EXPECT_TRUE(F::is_empty(F::inter(s, e)));
    EXPECT_TRUE(F::equal(F::inter(s, s), s));
    // Since samples lacks 0, the right side holds it only through the add, and 0 is the one
    // element the two sets share.
    EXPECT_TRUE(F::equal(F::inter(F::singleton(0), F::add(s, 0)), F::singleton(0)));
    EXPECT_TRUE(F::subset(e, s));
    EXPECT_TRUE(F::subset(e, e));
    EXPECT_TRUE(F::subset(s, s));
    EXPECT_FALSE(F::subset(s, e));
    // The two sets overlap in 1, so this fails as a subset because of the elements 2 to 10, not
    // for want of a common element.
    EXPECT_FALSE(F::subset(s, F::singleton(1)));
}

TYPED_TEST(SetForms, ListsAndArraysAreIncreasing) {
    using F = TypeParam;
    // Unsorted input with 3 given twice; the listing should be 1, 3, 5, 9.
    auto s = F::of_list({5, 3, 9, 3, 1});
    ints l = F::to_list(s);
    // adjacent_find with greater_equal looks for a neighbouring pair whose left value is not
    // smaller. Finding none means strictly increasing, so a repeated 3 would fail here as well as
    // a wrong order.
    EXPECT_TRUE(std::adjacent_find(l.begin(), l.end(), std::greater_equal<>()) == l.end());
    EXPECT_EQ(F::to_array(s), l);
}

TYPED_TEST(SetForms, SortedArrays) {
    using F = TypeParam;
    // A null error marks input that must be accepted; otherwise it is the exact message expected.
    struct row {
        ints a;
        const char* error;
    };
    // In the last row 1 occurs twice, but not side by side, and the step from 1 down to 0 makes it
    // an ordering error and not a duplicate.
    const row rows[] = {{{}, nullptr},
                        {{0}, nullptr},
                        {{0, 0}, "of_sorted_array: duplicated elements"},
                        {{1, 0, 1}, "of_sorted_array: elements are not ordered"}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.a));
        auto got = F::of_sorted_array(r.a);
        EXPECT_EQ(got.is_ok(), r.error == nullptr);
        // The message is read only when an error is both expected and present. A mismatch between
        // the two has already been reported by the line above.
        if (r.error != nullptr && got.is_error()) {
            EXPECT_EQ(Info::to_string_hum(got.error_value()), r.error);
        }
    }
    ints up(100);
    for (int64_t i = 0; i < 100; ++i) {
        up[i] = i;
    }
    // The unchecked creator must take a strictly decreasing array too: 99 down to 0 gives the same
    // set as 0 up to 99.
    ints down(up.rbegin(), up.rend());
    EXPECT_TRUE(F::equal(F::of_sorted_array_unchecked(up), F::of_list(up)));
    EXPECT_TRUE(F::equal(F::of_sorted_array_unchecked(down), F::of_list(up)));
}

TYPED_TEST(SetForms, EverySizeSatisfiesTheInvariants) {
    using F = TypeParam;
    // The fixed seed makes a failing shuffle come back on the next run with the same standard
    // library.
    std::mt19937_64 rng(3);
    // Sizes 0 to 100 are all tried, because the balance of a tree depends on its size and a fault
    // might show only at some of them. The size is added to a failure's message.
    for (int64_t n = 0; n <= 100; ++n) {
        ints up(n);
        for (int64_t i = 0; i < n; ++i) {
            up[i] = i;
        }
        ints shuffled = up;
        std::shuffle(shuffled.begin(), shuffled.end(), rng);
        ints down(up.rbegin(), up.rend());
        EXPECT_TRUE(F::invariants(F::of_list(shuffled))) << n;
        EXPECT_TRUE(F::invariants(F::of_sorted_array_unchecked(up))) << n;
        EXPECT_TRUE(F::invariants(F::of_sorted_array_unchecked(down))) << n;
    }
}

TYPED_TEST(SetForms, Iter2Calls) {
    using F = TypeParam;
    // Writes each callback down as text, so that the kind, the values and the order of the calls
    // can be checked with one comparison.
    auto run = [](const typename F::set& a, const typename F::set& b) {
        std::vector<std::string> calls;
        // The element is a variant read by position: 0 for a value found only in a, 1 for one only
        // in b, and 2 for a pair found in both.
        F::iter2(a, b, [&](const iter2_element<int64_t>& e) {
            if (auto* l = std::get_if<0>(&e)) {
                calls.push_back("Left " + std::to_string(l->value));
            } else if (auto* r = std::get_if<1>(&e)) {
                calls.push_back("Right " + std::to_string(r->value));
            } else {
                // Reached only once positions 0 and 1 are ruled out. Both values of the pair are
                // recorded, to show that each side hands over its own.
                auto& b2 = std::get<2>(e);
                calls.push_back("Both " + std::to_string(b2.first) + " " + std::to_string(b2.second));
            }
        });
        return calls;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(run(F::empty(), F::empty()), V{});
    EXPECT_EQ(run(F::singleton(0), F::empty()), V{"Left 0"});
    EXPECT_EQ(run(F::empty(), F::singleton(0)), V{"Right 0"});
    // The two sets are walked as one merged increasing sequence. The shared 3 and 4 give a single
    // Both call each, not a Left and a Right.
    EXPECT_EQ(run(F::of_list({0, 1, 3, 4}), F::of_list({3, 4, 5, 6})),
              (V{"Left 0", "Left 1", "Both 3 3", "Both 4 4", "Right 5", "Right 6"}));
}

TYPED_TEST(SetForms, EdgesOfTheOperations) {
    using F = TypeParam;
    auto e = F::empty();
    auto s = F::of_list(samples);
    EXPECT_EQ(F::choose(e), std::nullopt);
    EXPECT_THROW(F::choose_exn(e), parenlib::Not_found);
    // Which element is chosen is left open, so the test asks only that it belong to the set.
    EXPECT_TRUE(F::mem(s, F::choose_exn(s)));
    EXPECT_EQ(F::min_elt(e), std::nullopt);
    EXPECT_EQ(F::max_elt(e), std::nullopt);
    // The smallest and the largest element each have an exception type of their own, distinct from
    // the Not_found of choose_exn.
    EXPECT_THROW(F::min_elt_exn(e), Set_min_elt_exn_of_empty_set);
    EXPECT_THROW(F::max_elt_exn(e), Set_max_elt_exn_of_empty_set);
    for (int64_t i = 0; i < F::length(s); ++i) {
        EXPECT_EQ(F::find_index(s, i), std::optional<int64_t>(samples[i]));
    }
    // The indexes just outside the range, -1 and 10, give nullopt when looked up and leave the set
    // unchanged when removed; neither is an error.
    EXPECT_EQ(F::find_index(s, -1), std::nullopt);
    EXPECT_EQ(F::find_index(s, F::length(s)), std::nullopt);
    EXPECT_TRUE(F::equal(F::remove_index(s, -1), s));
    EXPECT_TRUE(F::equal(F::remove_index(s, F::length(s)), s));
    // The element split on, 4, is reported by the flag and left out of both lists. Splitting on
    // the absent 0 must clear the flag.
    EXPECT_EQ(F::split(s, 4), std::make_tuple(ints{1, 2, 3}, true, ints{5, 6, 7, 8, 9, 10}));
    EXPECT_FALSE(std::get<1>(F::split(s, 0)));
    // Sums the elements until it meets 3, then stops with the sum so far, leaving the 3 itself
    // out. The explicit conversions give both branches of the conditional one type.
    auto stop_at = [](int64_t acc, int64_t x) {
        return x == 3 ? continue_or_stop<int64_t>(Stop<int64_t>{acc})
                      : continue_or_stop<int64_t>(Continue<int64_t>{acc + x});
    };
    // With no elements the callback is not consulted, and the initial value comes back as it was.
    EXPECT_EQ(F::fold_until(e, int64_t{42}, stop_at), 42);
    // The sum is 0 + 1 + 2 = 3; had the stopping element been added, it would be 6.
    EXPECT_EQ(F::fold_until(s, int64_t{0}, stop_at), 3);
    // A plain try block is used in place of EXPECT_THROW because the message is checked too. FAIL
    // is reached only if find_exn returns.
    try {
        F::find_exn(s, [](int64_t x) { return x > 100; });
        FAIL();
    } catch (const parenlib::Failure& f) {
        EXPECT_EQ(f.message(), "Set.find_exn failed to find a matching element");
    }
    struct row {
        ints in, out;
    };
    // The first occurrence of each value stays in its place: 5, 9, 3, 5, 2, 2 becomes 5, 9, 3, 2,
    // which is not sorted as a set's listing would be.
    const row rows[] = {{{}, {}}, {{5, 5, 5, 5, 5}, {5}}, {{5, 9, 3, 5, 2, 2}, {5, 9, 3, 2}}};
    for (const row& r : rows) {
        EXPECT_EQ(F::stable_dedup_list(r.in), r.out);
    }
}

}  // namespace
}  // namespace plinth::Plinth_set
