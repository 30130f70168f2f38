// The comparison groups of verified numbers: those over an integer against the integer's
// compare, those over a float (signed, bounded, `Fraction`) against the float module's own
// comparisons; their maps and sets are the number's, keyed by the plain number.

#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/core/extended_float.hpp"
#include "base/plinth/extended/lib/core/extended_int.hpp"
#include "base/plinth/extended/lib/core/test/float_comparison_group_test.hpp"
#include "base/plinth/lib/containers/test/comparison_group_test.hpp"

namespace {

namespace Extended_float = plinth_extended::Extended_float;
namespace Extended_int = plinth_extended::Extended_int;

// Both ends are themselves among the samples of `Bounded_float_case`, so the interval has to
// include them.
struct Unit_bounds {
    static constexpr std::string_view name = "Unit";
    static constexpr double lower = -1.0;
    static constexpr double upper = 1.0;
};
using Unit = Extended_float::Make_bounded<Unit_bounds>;

struct Int_pos_case {
    using M = Extended_int::Pos;
    using t = M::t;
    using Bundle = M::Comparable;
    static constexpr const char* name = "Int_pos";
    static int compare(const t& a, const t& b) { return M::compare(a, b); }
    // 17 is verified twice, so that two equal values made separately are compared, while 1 and the
    // greatest int lie as far apart as the samples go.
    static std::vector<t> samples() {
        return {M::verify(17), M::verify(1), M::verify(plinth::Int::max_value), M::verify(17)};
    }
    static auto names() { return PLINTH_GROUP_NAMES(M); }
    static constexpr bool own_operators = true;
};

// A float verified type's case over the given numbers.
template <typename M, const char* Name>
struct Float_case {
    using t = typename M::t;
    using Bundle = typename M::Comparable;
    static constexpr const char* name = Name;
    static int compare(const t& a, const t& b) { return M::compare(a, b); }
    // Relies on the verified number converting implicitly to double, which gives the plain value
    // to compare against.
    static double to_float(const t& x) { return x; }
    static auto names() { return PLINTH_GROUP_NAMES(M); }
    static constexpr bool own_operators = false;
};

// A named array with static storage, because a string literal cannot be a template argument for
// `Float_case`'s pointer parameter.
constexpr char unit_name[] = "Bounded_float";
struct Bounded_float_case : Float_case<Unit, unit_name> {
    // Two NaNs of different patterns, both zeros, the bounds.
    static std::vector<t> samples() {
        // The IEEE rules make these samples awkward: -0.0 equals 0.0 although their bits differ,
        // and a NaN is unequal even to itself. The repeated 0.375 adds an ordinary equal pair.
        return {Unit::verify(0.375), Unit::verify(-0.5),         Unit::verify(0.0),
                Unit::verify(-0.0),  Unit::verify(std::nan("")), Unit::verify(-std::nan("")),
                Unit::verify(1.0),   Unit::verify(-1.0),         Unit::verify(0.375)};
    }
};
constexpr char fraction_name[] = "Fraction";
struct Fraction_case : Float_case<Extended_float::Fraction, fraction_name> {
    using F = Extended_float::Fraction;
    static std::vector<t> samples() {
        // Mixes the ready-made constants with verified values, so `F::zero` meets a separately
        // made -0.0 and 0.25 meets its own double.
        return {F::verify(0.25), F::zero,        F::verify(-0.0), F::verify(plinth::Float::nan),
                F::one,          F::verify(0.25)};
    }
};
constexpr char pos_name[] = "Float_pos";
struct Float_pos_case : Float_case<Extended_float::Pos, pos_name> {
    using P = Extended_float::Pos;
    static std::vector<t> samples() {
        // Unlike the two cases above, this one has no zero and no NaN; it goes from 1e-300, tiny
        // but still a normal double, up to infinity.
        return {P::verify(2.5), P::verify(1e-300), P::verify(plinth::Float::infinity),
                P::verify(2.5)};
    }
};

}  // namespace

namespace plinth::test_support {
using Int_cases = ::testing::Types<Int_pos_case>;
// The integer case runs in the general suite and the float cases below in the float suite. Each is
// instantiated in its suite's namespace, and the prefix can be the same because the suites differ.
INSTANTIATE_TYPED_TEST_SUITE_P(Verified, ComparisonGroup, Int_cases, Case_names);
}  // namespace plinth::test_support

namespace plinth_extended::test_support {
using Float_cases = ::testing::Types<Bounded_float_case, Fraction_case, Float_pos_case>;
INSTANTIATE_TYPED_TEST_SUITE_P(Verified, FloatComparisonGroup, Float_cases, Case_names);
}  // namespace plinth_extended::test_support
