/*
 * Tests sets that carry a comparator record along with their tree, then the set types made from an
 * element description, and last a long random run against std::set. Operations return a new set
 * and leave their arguments alone, so the tests reassign s to move on. Where an operation has
 * nothing to change, to_tree and same check that the tree itself was handed back.
 */
#include "base/plinth/lib/containers/set.hpp"

#include <random>
#include <set>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/set_instances.hpp"
#include "base/plinth/lib/containers/test/ordered_test_support.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth::Plinth_set {
namespace {

using test_support::Int;
using test_support::Int_desc;
using test_support::Rev;
using S = t<int64_t, Int>;
using ints = std::vector<int64_t>;

S of(const ints& l) {
    return of_list(Int::comparator(), l);
}

TEST(Set, OperationsKeepTheComparatorRecord) {
    S e = empty(Int::comparator());
    S s = of({1, 2, 3});
    // The empty set appears as left and as right operand, so a result built from one side alone
    // must still carry the record. Addresses are compared, so an equal copy of the record would
    // fail.
    for (const S& r : {union_(e, s), inter(e, s), diff(e, s), union_(s, e), add(s, int64_t{9})}) {
        EXPECT_EQ(&comparator(r), &Int::comparator());
    }
    EXPECT_EQ(length(e), 0);
    EXPECT_EQ(length(singleton(Int::comparator(), int64_t{4})), 1);
    // 2 is already a member, so the same tree comes back.
    EXPECT_TRUE(to_tree(add(s, int64_t{2})).same(to_tree(s)));
    // choose returns the root, which for three sorted elements is the middle one, 2, while min_elt
    // goes down to 1.
    EXPECT_EQ(choose(of_sorted_array_unchecked(Int::comparator(), ints{1, 2, 3})),
              std::optional<int64_t>(2));
    EXPECT_EQ(min_elt(of_sorted_array_unchecked(Int::comparator(), ints{1, 2, 3})),
              std::optional<int64_t>(1));
}

TEST(Set, CreatorsUseTheGivenComparator) {
    S s = of({1, 2, 3});
    // The result follows the comparator passed to map, not that of s: 1, 2, 3 double to 2, 4, 6
    // and are listed as 6, 4, 2.
    auto rev = map(Rev::comparator(), s, [](int64_t x) { return x * 2; });
    EXPECT_EQ(to_list(rev), (ints{6, 4, 2}));
    EXPECT_EQ(&comparator(rev), &Rev::comparator());
    // Halving maps 1, 2, 3 to 0, 1, 1; equal images merge, which leaves two elements.
    EXPECT_EQ(length(map(Int::comparator(), s, [](int64_t x) { return x / 2; })), 2);
    auto u = union_list(Int::comparator(), std::vector<S>{s, of({7}), of({2, 0})});
    EXPECT_EQ(to_list(u), (ints{0, 1, 2, 3, 7}));
    // Keeps the first occurrence of each value in input order and gives a list, not a sorted set.
    EXPECT_EQ(stable_dedup_list(Int::comparator(), ints{5, 9, 3, 5, 2, 2}), (ints{5, 9, 3, 2}));
}

TEST(Set, EqualSplitAndPositions) {
    EXPECT_TRUE(equal(of({3, 1, 2, 5, 4}), of({1, 2, 3, 4, 5})));
    // 4 is absent, so all four elements must land on one side or the other; 1 and 3 below, 5 and 7
    // above.
    auto sp = split(of({1, 3, 5, 7}), int64_t{4});
    EXPECT_FALSE(sp.present);
    EXPECT_EQ(length(sp.below) + length(sp.above), 4);
    S s = of({10, 20, 30});
    // Valid positions are 0 to 2. Outside them find_index gives nullopt and remove_index hands
    // back the same tree.
    EXPECT_EQ(find_index(s, -1), std::nullopt);
    EXPECT_EQ(find_index(s, 3), std::nullopt);
    EXPECT_TRUE(to_tree(remove_index(s, 3)).same(to_tree(s)));
    // {1, 2} is a prefix of {1, 2, 3}, and the shorter set sorts first.
    EXPECT_EQ(compare(0, 0, of({1, 2}), of({1, 2, 3})), -1);
}

TEST(SetInstances, SexpForms) {
    using Int_set = Make_using_comparator<Int>;
    using parenlib::Sexp::atom;
    using parenlib::Sexp::list;
    EXPECT_EQ(parenlib::Sexp::to_string(Int_set::sexp_of_t(Int_set::empty())), "()");
    EXPECT_TRUE(is_empty(Int_set::t_of_sexp(list({}))));
    EXPECT_EQ(parenlib::Sexp::to_string(Int_set::sexp_of_t(Int_set::of_list(ints{3, 1, 2}))),
              "(1 2 3)");
    EXPECT_EQ(to_list(Int_set::t_of_sexp(list({atom("3"), atom("1")}))), (ints{1, 3}));
    // Even a set read from an empty list must carry the comparator record, or later additions
    // would have no order to follow.
    EXPECT_EQ(&comparator(Int_set::t_of_sexp(list({}))), &Int::comparator());

    // One input is read under two orders. 10 coming after 2 shows a comparison by number, since as
    // text "10" would come before "2".
    auto l = list({atom("2"), atom("10"), atom("1")});
    EXPECT_EQ(to_list(Poly::t_of_sexp<int64_t>(Int_desc::t_of_sexp, l)), (ints{1, 2, 10}));
    using Rev_set = Make_using_comparator<Rev>;
    EXPECT_EQ(to_list(Rev_set::t_of_sexp(l)), (ints{10, 2, 1}));
}

// A description whose comparator record writes another form than the description itself.
struct Loud_desc : Int_desc {
    // Hides the inherited writer, so 1 is written as n1.
    static parenlib::Sexp::t sexp_of_t(const t& x) {
        return parenlib::Sexp::atom("n" + std::to_string(x));
    }
};
// Takes its own writer from Loud_desc, while the comparator record it returns is built with the
// one from Int_desc. The two disagree on every value, so the output tells which was used.
struct Loud_cd {
    using t = int64_t;
    using comparator_witness = Loud_cd;
    static constexpr auto compare = &Loud_desc::compare;
    static constexpr auto t_of_sexp = &Loud_desc::t_of_sexp;
    static constexpr auto sexp_of_t = &Loud_desc::sexp_of_t;
    static const Comparator::t<int64_t, Loud_cd>& comparator() {
        return Comparator::t<int64_t, Loud_cd>::shared<&Int_desc::compare, &Int_desc::sexp_of_t>();
    }
};

TEST(SetInstances, WriterIsTheDescriptionsNotTheRecords) {
    using Loud = Make_using_comparator<Loud_cd>;
    // Had the record's writer been used, the text would be (1 2).
    EXPECT_EQ(parenlib::Sexp::to_string(Loud::sexp_of_t(Loud::of_list(ints{2, 1}))), "(n1 n2)");
}

// Random operation sequences against the standard set.
TEST(Set, ModelAgainstStdSet) {
    // The fixed seed repeats the same sequence on each run, so a step number in a failure can be
    // reproduced.
    std::mt19937_64 rng(99);
    S s = empty(Int::comparator());
    std::set<int64_t> ref;
    for (int step = 0; step < 20000; ++step) {
        SCOPED_TRACE(step);
        // Values run from 0 to 399, few enough for 20000 steps to hit present and absent elements
        // often.
        int64_t x = static_cast<int64_t>(rng() % 400);
        // Two cases add and one removes, so the set grows at first and then levels off at around
        // two thirds of the 400 values.
        switch (rng() % 7) {
        case 0:
        case 1:
            s = add(s, x);
            ref.insert(x);
            break;
        case 2:
            s = remove(s, x);
            ref.erase(x);
            break;
        case 3: {
            auto sp = split(s, x);
            ASSERT_EQ(sp.present, ref.count(x) == 1);
            // lower_bound stops before x and upper_bound starts after it, so a present x belongs
            // to neither half.
            ASSERT_EQ(to_list(sp.below), ints(ref.begin(), ref.lower_bound(x)));
            ASSERT_EQ(to_list(sp.above), ints(ref.upper_bound(x), ref.end()));
            break;
        }
        case 4: {
            // Reaches one position past each end: with 3 elements, i runs from -1 to 3. The + 2
            // also keeps the divisor above zero when ref is empty.
            int64_t i = static_cast<int64_t>(rng() % (ref.size() + 2)) - 1;
            auto got = find_index(s, i);
            if (i < 0 || i >= static_cast<int64_t>(ref.size())) {
                ASSERT_EQ(got, std::nullopt);
            } else {
                ASSERT_EQ(got, std::optional(*std::next(ref.begin(), i)));
            }
            break;
        }
        case 5: {
            // x + 50 can exceed 399, and such a value is not in s, so the subset check below also
            // meets sets that can't be contained.
            S other = of({x, x + 1, x + 50});
            std::set<int64_t> o{x, x + 1, x + 50};
            std::set<int64_t> u = ref;
            u.insert(o.begin(), o.end());
            ASSERT_EQ(to_list(union_(s, other)), ints(u.begin(), u.end()));
            // The argument orders are opposite: std::includes takes the containing range first,
            // subset the contained set.
            ASSERT_EQ(subset(other, s), std::includes(ref.begin(), ref.end(), o.begin(), o.end()));
            break;
        }
        default: {
            ints folded = fold(s, ints{}, [](ints acc, int64_t e) {
                acc.push_back(e);
                return acc;
            });
            ASSERT_EQ(folded, ints(ref.begin(), ref.end()));
            ASSERT_EQ(length(s), static_cast<int64_t>(ref.size()));
            break;
        }
        }
    }
    // The steps above compare contents; this checks the structure of the tree they left behind.
    EXPECT_TRUE(invariants(s));
}

}  // namespace
}  // namespace plinth::Plinth_set
