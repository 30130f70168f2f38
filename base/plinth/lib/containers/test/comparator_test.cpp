/*
 * Checks comparator records, the witnesses that name them, and the structural comparison behind
 * the `Poly` containers. The first half is about identity: a witness must hand out one shared
 * record holding the description's own functions, because containers may call the fixed comparison
 * in its place. The second half is about order: NaN has to take a definite place below the
 * numbers, alone or inside pairs, vectors, optionals, variants and records. Sets built from such
 * values then show that no distinct value is lost and arrival order does not matter.
 */
#include "base/plinth/lib/containers/comparator.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/set_instances.hpp"
#include "base/plinth/lib/containers/test/ordered_test_support.hpp"
#include "base/plinth/lib/core/poly.hpp"
#include "base/sexp/conv/record.hpp"

namespace plinth {
namespace {

using test_support::Int;
using test_support::Int_desc;

TEST(Comparator, MakeKeepsTheDescriptionsFunctions) {
    EXPECT_EQ(Int::compare, &Int_desc::compare);
    EXPECT_EQ(Int::t_of_sexp, &Int_desc::t_of_sexp);
    EXPECT_EQ(Int::sexp_of_t, &Int_desc::sexp_of_t);
    const auto& c = Int::comparator();
    EXPECT_EQ(c.compare, &Int_desc::compare);
    EXPECT_EQ(c.sexp_of_t, &Int_desc::sexp_of_t);
    // Two calls return the same object, so records can be recognised by address.
    EXPECT_EQ(&c, &Int::comparator());
}

// Adds one binary member to the inherited description, enough to see it passed through.
struct Binable_desc : Int_desc {
    static int64_t bin_size_t(const int64_t&) { return 8; }
};

TEST(Comparator, MakeBinablePassesItsMembersThrough) {
    using B = Comparator::Make_binable<Binable_desc>;
    EXPECT_EQ(B::bin_size_t(3), 8);
    EXPECT_EQ(B::comparator().compare, &Int_desc::compare);
    // The comparison function is shared but the record is not, since the witnesses differ. The
    // casts are needed because the two record types are unrelated and their pointers cannot be
    // compared directly.
    EXPECT_NE(static_cast<const void*>(&B::comparator()),
              static_cast<const void*>(&Int::comparator()));
}

// Containers call a witness's fixed comparison in place of its record's: the two must be one.
TEST(Comparator, FixedComparisonIsTheRecordsOwn) {
    using B = Comparator::Make_binable<Binable_desc>;
    EXPECT_EQ(Int::fixed_compare, Int::comparator().compare);
    EXPECT_EQ(B::fixed_compare, B::comparator().compare);
}

// A witness that fixes no comparison is compared through its record, whatever it holds.
struct Counted_witness {};
int counted_calls = 0;
// Orders as `Int_desc` does and leaves a trace, so a test can tell that the record's function was
// really called.
int counted_compare(const int64_t& a, const int64_t& b) {
    ++counted_calls;
    return Int_desc::compare(a, b);
}

TEST(Comparator, CompareWithCallsTheRecordUnlessTheWitnessFixesTheComparison) {
    // `Counted_witness` is an empty struct with no fixed comparison, so `compare_with` has just
    // the record to go by.
    const auto& c =
        Comparator::t<int64_t, Counted_witness>::shared<&counted_compare, &Int_desc::sexp_of_t>();
    counted_calls = 0;
    EXPECT_EQ(Comparator::compare_with(c, int64_t{1}, int64_t{2}), -1);
    EXPECT_EQ(Comparator::compare_with(c, int64_t{2}, int64_t{2}), 0);
    // One call for each of the two comparisons above, so neither bypassed the record.
    EXPECT_EQ(counted_calls, 2);
    EXPECT_EQ(Comparator::compare_with(Int::comparator(), int64_t{3}, int64_t{2}), 1);
}

TEST(Comparator, SToS1SharesTheVeryRecord) {
    // Compares addresses: the adapter must forward the record, not build an equal one.
    EXPECT_EQ(&Comparator::S_to_S1<Int>::comparator(), &Int::comparator());
}

TEST(Comparator, PolyOrdersStructurallyAndRendersEmptyAtoms) {
    const auto& c = Comparator::Poly::comparator<std::pair<int, std::string>>();
    struct row {
        std::pair<int, std::string> a, b;
    };
    // The rows let the second component decide (1 and 1, then "a" before "b"), let the first
    // decide against the second (2 over 1 although "a" precedes "z"), and tie.
    const row rows[] = {{{1, "a"}, {1, "b"}}, {{2, "a"}, {1, "z"}}, {{3, "x"}, {3, "x"}}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.a.second + r.b.second);
        EXPECT_EQ(c.compare(r.a, r.b), Polymorphic_compare::compare(r.a, r.b));
    }
    EXPECT_EQ(c.sexp_of_t({5, "q"}), parenlib::Sexp::atom(""));
    // The extra parentheses keep the comma between template arguments from splitting the macro's
    // arguments.
    EXPECT_EQ((&c), (&Comparator::Poly::comparator<std::pair<int, std::string>>()));
}

// The type and its functions are templates over the element, so one description can serve many
// instances.
struct Opt_desc {
    template <typename A>
    using t = std::pair<bool, A>;
    template <typename A>
    static int compare(const t<A>& a, const t<A>& b) {
        return Polymorphic_compare::compare(a, b);
    }
    template <typename A>
    static parenlib::Sexp::t sexp_of_t(const t<A>&) {
        return parenlib::Sexp::atom("opt");
    }
};

TEST(Comparator, Make1ServesEveryInstance) {
    const auto& ci = Comparator::Make1<Opt_desc>::comparator<int>();
    const auto& cs = Comparator::Make1<Opt_desc>::comparator<std::string>();
    // `false` comes before `true`, so 9 against 0 is not reached. In the next check the flags tie
    // and the strings decide.
    EXPECT_LT(ci.compare({false, 9}, {true, 0}), 0);
    EXPECT_GT(cs.compare({true, "b"}, {true, "a"}), 0);
    EXPECT_EQ(ci.sexp_of_t({true, 1}), parenlib::Sexp::atom("opt"));
}

TEST(PolymorphicCompare, OperatorsAgreeWithCompare) {
    const std::pair<int, int> vals[] = {{0, 0}, {0, 1}, {1, -1}};
    for (const auto& a : vals) {
        for (const auto& b : vals) {
            int c = Polymorphic_compare::compare(a, b);
            EXPECT_EQ(Polymorphic_compare::lt(a, b), c < 0);
            EXPECT_EQ(Polymorphic_compare::le(a, b), c <= 0);
            EXPECT_EQ(Polymorphic_compare::gt(a, b), c > 0);
            EXPECT_EQ(Polymorphic_compare::ge(a, b), c >= 0);
            EXPECT_EQ(Polymorphic_compare::eq(a, b), c == 0);
            EXPECT_EQ(Polymorphic_compare::ne(a, b), c != 0);
            EXPECT_EQ((Polymorphic_compare::equal<std::pair<int, int>>(a, b)),
                      Polymorphic_compare::eq(a, b));
            // Swapping the operands must give the exact negative, not merely the opposite sign.
            EXPECT_EQ(c, -Polymorphic_compare::compare(b, a));
        }
    }
}

TEST(PolymorphicCompare, MinAndMaxPreferTheFirstOnTies) {
    // Two separate strings with equal text, so the address shows which argument came back.
    const std::string a = "same";
    const std::string b = "same";
    EXPECT_EQ(&Polymorphic_compare::min(a, b), &a);
    EXPECT_EQ(&Polymorphic_compare::max(a, b), &a);
}

TEST(PolymorphicCompare, NanIsOrderedBelowNumbers) {
    double nan = std::numeric_limits<double>::quiet_NaN();
    // Unlike `==` on doubles, the comparison treats NaN as equal to itself, without which a set
    // could not find a NaN it holds.
    EXPECT_EQ(Polymorphic_compare::compare(nan, nan), 0);
    EXPECT_LT(Polymorphic_compare::compare(nan, -1e300), 0);
    EXPECT_GT(Polymorphic_compare::compare(0.0, nan), 0);
}

// Compound values holding a NaN compare position by position under the float's own rule, so
// the order stays total and a `Poly` set keeps every distinct value.
TEST(PolymorphicCompare, CompoundValuesWithNanAreTotallyOrdered) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each table strictly ascending.
    const auto check_ascending = [](const auto& values) {
        // Compares each value with itself and with every later one, in both directions. Checking
        // neighbours alone would miss an order that is not transitive.
        for (std::size_t i = 0; i < values.size(); ++i) {
            EXPECT_EQ(Polymorphic_compare::compare(values[i], values[i]), 0) << i;
            for (std::size_t j = i + 1; j < values.size(); ++j) {
                EXPECT_LT(Polymorphic_compare::compare(values[i], values[j]), 0) << i << " " << j;
                EXPECT_GT(Polymorphic_compare::compare(values[j], values[i]), 0) << i << " " << j;
            }
        }
    };
    // The first two pairs tie on NaN and are told apart by 1 and 2. The third follows because
    // -1e300 is still above NaN.
    check_ascending(std::vector<std::pair<double, int>>{{nan, 1}, {nan, 2}, {-1e300, 0}, {3, 0}});
    // A vector precedes its own extension, as {nan} does {nan, 1}, and {5, nan} precedes {5, 0} by
    // the second position.
    check_ascending(std::vector<std::vector<double>>{
        {}, {nan}, {nan, 1}, {3, 0}, {5, nan}, {5, 0}, {5, 0, nan}});
    check_ascending(std::vector<std::tuple<std::string, double>>{{"a", nan}, {"a", 1}, {"b", nan}});
    // An empty optional is lower than one holding NaN.
    check_ascending(std::vector<std::optional<double>>{std::nullopt, nan, -1.0});
    // The alternative's position decides before the value does, so the integer 7 precedes the
    // double 0.5.
    check_ascending(std::vector<std::variant<int64_t, double>>{int64_t{7}, nan, 0.5});
    check_ascending(std::vector<std::array<double, 2>>{{nan, nan}, {nan, 0}, {0, nan}});
    EXPECT_EQ(Polymorphic_compare::compare(std::pair{nan, 1}, std::pair{nan, 1}), 0);

    const std::vector<std::pair<double, int>> distinct = {{nan, 1}, {nan, 2}, {1, 1}, {1, 2}};
    // If NaN tied with numbers or made pairs unordered, some of the four could be merged or
    // misplaced.
    EXPECT_EQ(Plinth_set::length(Plinth_set::Poly::of_list(distinct)), 4);
}

// A record whose defaulted `<=>` answers unordered once a member is NaN.
struct Point {
    double x = 0;
    double y = 0;
    auto operator<=>(const Point&) const = default;
};
// Describes the record by its members, `x` before `y`, the order in which the checks below expect
// them to decide.
constexpr auto describe(parenlib::tag<Point>) {
    return parenlib::record<Point>("Point", parenlib::field("x", &Point::x),
                                   parenlib::field("y", &Point::y));
}

// Records are ordered member by member, NaN lowest: a total order, whichever member holds the
// NaN, so a `Poly` set keeps the same elements in whatever order they arrive.
TEST(PolymorphicCompare, RecordsWithNanAreTotallyOrdered) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Holds the awkward neighbours of zero: -0.0 and 0.0 must tie, while the smallest positive
    // double must stay apart from both. Eight values give 64 points.
    const double coords[] = {nan, -0.0, 0.0, std::numeric_limits<double>::denorm_min(),
                             1.0, -1.0, inf, -inf};
    std::vector<Point> points;
    for (double x : coords) {
        for (double y : coords) {
            points.push_back({x, y});
        }
    }
    // Reduces results to -1, 0 or 1, so that two of them can be compared for equal direction.
    const auto sign = [](int c) { return (c > 0) - (c < 0); };
    for (const Point& a : points) {
        for (const Point& b : points) {
            const int ab = sign(Polymorphic_compare::compare(a, b));
            // Swapping the operands flips the sign. With `a` and `b` the same point this also
            // forces 0, as no other sign equals its own negative.
            ASSERT_EQ(ab, -sign(Polymorphic_compare::compare(b, a))) << a.x << " " << a.y;
            for (const Point& c : points) {
                const int bc = sign(Polymorphic_compare::compare(b, c));
                // Transitivity over all 64 x 64 x 64 triples: if a to b and b to c go the same
                // way, a to c must as well. A shared 0 is covered too, so ties carry over.
                if (ab == bc) {
                    ASSERT_EQ(sign(Polymorphic_compare::compare(a, c)), ab)
                        << a.x << " " << a.y << " / " << b.x << " " << b.y << " / " << c.x << " "
                        << c.y;
                }
            }
        }
    }
    // NaN in `x` decides at once, whatever `y` holds. The next line has 1 below 3 although both
    // `y` are NaN, and the third puts NaN below even negative infinity.
    EXPECT_LT(Polymorphic_compare::compare(Point{nan, 3}, Point{1, nan}), 0);
    EXPECT_LT(Polymorphic_compare::compare(Point{1, nan}, Point{3, nan}), 0);
    EXPECT_LT(Polymorphic_compare::compare(Point{1, nan}, Point{1, -inf}), 0);
    EXPECT_EQ(Polymorphic_compare::compare(Point{nan, -0.0}, Point{nan, 0.0}), 0);

    // Feeding the same points backwards would expose a set whose content depends on arrival order.
    const std::vector<Point> reversed(points.rbegin(), points.rend());
    const auto forward_set = Plinth_set::Poly::of_list(points);
    const auto reverse_set = Plinth_set::Poly::of_list(reversed);
    // -0 and 0 are one value: 7 distinct coordinates.
    EXPECT_EQ(Plinth_set::length(forward_set), 49);
    // Seven values of `x` times seven of `y` make 49, so 15 of the 64 points were merged with an
    // equal one, in this order too.
    EXPECT_EQ(Plinth_set::length(reverse_set), 49);
    // All 64 points are looked up, including the merged ones: a point with -0.0 must be found
    // through the element that was kept for 0.0, and a point with NaN through its own.
    for (const Point& p : points) {
        EXPECT_TRUE(Plinth_set::mem(forward_set, p)) << p.x << " " << p.y;
        EXPECT_TRUE(Plinth_set::mem(reverse_set, p)) << p.x << " " << p.y;
    }
}

}  // namespace
}  // namespace plinth
