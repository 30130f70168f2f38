/*
 * Checks, mostly while compiling, that the names in Std and Stable are the same types as those in
 * the plinth modules, so that values pass between them without conversion. The one runtime test
 * then uses functions through both namespaces.
 */
#include <cstdint>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

#include "base/plinth/lib/std.hpp"
#include "base/plinth/lib/utility/stable.hpp"

namespace {

namespace Std = plinth::Std;
namespace Stable = plinth::Stable;

// The umbrella names the modules themselves.
static_assert(std::is_same_v<Std::Blang::t<int64_t>, plinth::Blang::t<int64_t>>);
static_assert(std::is_same_v<Std::Interval::t<int64_t>, plinth::Interval::t<int64_t>>);
static_assert(std::is_same_v<Std::Interval::Time, plinth::Interval::Time>);
static_assert(std::is_same_v<Std::Interval::Set::t<double>, plinth::Interval::Set::t<double>>);
static_assert(std::is_same_v<Std::Piecewise_linear::Int, plinth::Piecewise_linear::Int>);
// The frozen forms are the modules' own.
static_assert(std::is_same_v<Stable::Blang::V1::t<std::string>, plinth::Blang::t<std::string>>);
// If a frozen form became a separate type, this would stop the build before a test could run.
static_assert(std::is_same_v<Stable::Interval::V1::Int::t, plinth::Interval::Int::t>);
static_assert(std::is_same_v<Stable::Interval::V1::Float::Bin_io, plinth::Interval::Float::Bin_io>);
static_assert(std::is_same_v<Stable::Interval::V1::Ofday::t, plinth::Interval::Ofday::t>);

TEST(Std_expressions, names_reach_the_modules) {
    const auto x =
        Std::Blang::and_<int64_t>({Std::Blang::base(int64_t{1}), Std::Blang::base(int64_t{2})});
    // Holds because both operands, 1 and 2, are positive.
    EXPECT_TRUE(Std::Blang::eval(x, [](int64_t v) { return v > 0; }));
    // An expression built through Std is accepted here by Stable, which relies on the two sharing
    // one type.
    EXPECT_EQ(Stable::Blang::V1::sexp_of_t(parenlib::Conv::sexp_of_int, x),
              parenlib::Sexp::list({parenlib::Sexp::atom("and"), parenlib::Sexp::atom("1"),
                                    parenlib::Sexp::atom("2")}));
    EXPECT_TRUE(Std::Interval::Int::contains(Std::Interval::Int::create(1, 3), 2));
}

}  // namespace
