/*
 * Tests the small helpers of `plinth::Common`: decimal conversion to and from S-expressions,
 * option and tuple access, reversed ordering, path joining and the text forms of its exceptions.
 * The conversion tests run tables of rows under `SCOPED_TRACE`, so a failure names the row it came
 * from. Error tests catch the expected type and call `ADD_FAILURE` when nothing is thrown. Two
 * small structs near the end feed the replacement-comparison concept, one meant to satisfy it and
 * one not, and those checks happen at compile time.
 */
#include "base/plinth/lib/prelude/common.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/plinth/lib/core/int_replace_polymorphic_compare.hpp"
#include "base/plinth/lib/core/polymorphic_compare_intf.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/of_sexp_error.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth::Common {
namespace {

using parenlib::Sexp::atom;
using parenlib::Sexp::list;
using test::mach;
using ::testing::ElementsAre;

// Twelve counts significant digits, not decimals: 1125899906842624 has sixteen, so it is rounded
// to 1.12589990684 and gains an exponent, while 100 stays plain. The sign of negative zero
// survives, and exponents and special values come out in upper case.
TEST(Common, DecimalPrintsWithTwelveDigits) {
    struct row {
        double value;
        const char* atom;
    };
    const row rows[] = {
        {0.1, "0.1"},
        {1.0 / 3.0, "0.333333333333"},
        {1e20, "1E+20"},
        {1125899906842624.0, "1.12589990684E+15"},
        {100, "100"},
        {-0.0, "-0"},
        {1e-5, "1E-05"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.atom);
        EXPECT_EQ(sexp_of_decimal(r.value), atom(r.atom));
    }
}

// Reading is stricter than printing: the NAN and -INF that the printer can produce have no way
// back, since the reader refuses values that are not finite.
TEST(Common, DecimalReader) {
    EXPECT_EQ(decimal_of_sexp(atom("2.5")), 2.5);
    EXPECT_EQ(decimal_of_sexp(atom("-1e-3")), -1e-3);
    struct row {
        parenlib::Sexp::t input;
        std::string message;
    };
    // Three kinds of refusal share one error type: a list, even one holding a good number, a
    // spelled-out infinity or nan, and 1e999, which is well-formed but too large for a double and
    // so counts as infinite.
    const row rows[] = {
        {list({atom("2.5")}), "decimal_of_sexp: Expected Atom, found List"},
        {atom("inf"), "common.Decimal_nan_or_inf"},
        {atom("-inf"), "common.Decimal_nan_or_inf"},
        {atom("nan"), "common.Decimal_nan_or_inf"},
        {atom("1e999"), "common.Decimal_nan_or_inf"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(mach(r.input));
        try {
            decimal_of_sexp(r.input);
            ADD_FAILURE() << "no error";
        } catch (const parenlib::Conv::Of_sexp_error& e) {
            // The conversion error wraps an inner exception; rendering that one shows both that it
            // is a Failure and what its message is.
            EXPECT_EQ(parenlib::Conv::sexp_of_exn(e.inner()),
                      list({atom("Failure"), atom(r.message)}));
            // Equality here is by content; the node identity is checked separately below.
            EXPECT_EQ(e.sexp(), r.input);
            // A list is the caller's node; a refused atom is a new atom of the same text.
            EXPECT_EQ(e.sexp().same_node(r.input), r.input.is_list());
        }
    }
    // Text that is no number at all fails in another way: the parser's `Invalid_argument` comes
    // through without being wrapped as a conversion error.
    try {
        decimal_of_sexp(atom("x"));
        ADD_FAILURE() << "no error";
    } catch (const parenlib::Invalid_argument& e) {
        EXPECT_EQ(e.message(), "Float.of_string x");
    }
}

TEST(Common, SmallFunctions) {
    EXPECT_FALSE(implies(true, false));
    EXPECT_TRUE(implies(false, false));
    EXPECT_TRUE(implies(true, true));
    EXPECT_EQ(uw(std::optional<int64_t>(3)), 3);
    // An empty optional raises `Not_found` instead of yielding a default.
    EXPECT_THROW(uw(std::optional<int64_t>()), parenlib::Not_found);
    std::tuple<int, int, int> triple{1, 2, 3};
    EXPECT_EQ(fst3(triple), 1);
    EXPECT_EQ(snd3(triple), 2);
    EXPECT_EQ(trd3(triple), 3);
    // The sign is the reverse of a usual three-way comparison: 1 against 2 gives a positive
    // result, so the larger value sorts first.
    EXPECT_GT(descending(1, 2), 0);
    EXPECT_LT(descending(2, 1), 0);
    std::vector<int> v{1, 3, 2};
    // `std::sort` wants a strict less-than, so the three-way result is tested with `< 0`; `<= 0`
    // would call equal elements ordered both ways and break the sort's precondition.
    std::sort(v.begin(), v.end(), [](int a, int b) { return descending(a, b) < 0; });
    EXPECT_THAT(v, ElementsAre(3, 2, 1));
    auto f = [](int x) { return x; };
    // The argument's value plays no part in the output: a lambda, which has no S-expression form,
    // and an integer both print as an underscore.
    EXPECT_EQ(mach(sexp_of___(f)), "_");
    EXPECT_EQ(mach(sexp_of___(3)), "_");
    std::string a = "abc", b = "abc";
    // Two strings with the same text are still distinct objects, so identity fails where `equal`
    // succeeds.
    EXPECT_FALSE(phys_equal(a, b));
    EXPECT_TRUE(phys_equal(a, a));
    EXPECT_TRUE(equal(a, b));
    // Integers have no identity to compare: two separate 7s count as the same.
    EXPECT_TRUE(phys_equal(7, 7));
    EXPECT_EQ(ident(5), 5);
}

TEST(Common, PathJoinIsTheFileNameConcatenation) {
    // Comparing addresses proves that the two names denote one function, not a wrapper with like
    // behaviour.
    EXPECT_EQ(&path_join, &Plinth_filename::concat);
    // The `.` parts at the seam are dropped from both sides, leaving a single slash between `/a`
    // and `b/c`.
    EXPECT_EQ(path_join("/a/./", "./b/c"), "/a/b/c");
    EXPECT_EQ(test::message_of<parenlib::Failure>([] { path_join("", "b"); }),
              "Filename.concat called with an empty string as its first argument (second "
              "argument: b)");
}

// The three access markers have converters that fail for the inputs tried, an atom or an empty
// list, with a message naming the type.
TEST(Common, AccessTypesCannotBeConverted) {
    struct row {
        const char* name;
        std::function<void()> call;
    };
    const row rows[] = {
        {"read_only", [] { read_only_of_sexp(atom("x")); }},
        {"immutable", [] { immutable_of_sexp(atom("x")); }},
        {"read_write", [] { read_write_of_sexp(list({})); }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        try {
            r.call();
            ADD_FAILURE() << "no error";
        } catch (const parenlib::Failure& e) {
            EXPECT_EQ(e.message(), std::string("attempt to convert abstract type ") + r.name);
        }
    }
}

TEST(Common, ExceptionRenderings) {
    // The machine form puts no space before a quoted atom, as the quote already separates it; `x`
    // below needs no quotes and so gets a space.
    EXPECT_EQ(mach(parenlib::Conv::sexp_of_exn(Bug("index out of range"))),
              "(common.Bug\"index out of range\")");
    EXPECT_EQ(mach(parenlib::Conv::sexp_of_exn(Bug("x"))), "(common.Bug x)");
    EXPECT_EQ(mach(parenlib::Conv::sexp_of_exn(detail::Unimplemented("Gc.compact"))),
              "(common.Unimplemented Gc.compact)");
    // No converter is registered for this exception, so the optional form is empty; the total form
    // falls back to one atom holding its text, quoted because of the spaces and parentheses.
    EXPECT_FALSE(parenlib::Conv::sexp_of_exn_opt(C_malloc_exn(12, 1024)).has_value());
    EXPECT_EQ(mach(parenlib::Conv::sexp_of_exn(C_malloc_exn(12, 1024))),
              "(\"plinth::Common::C_malloc_exn(12, 1024)\")");
}

// The integer comparisons as the signature of a replacement set sees them.
struct int_compare {
    using t = int64_t;
    // `auto` deduces a function pointer here, so each name must denote a single function; an
    // overloaded or templated one would not compile.
    static constexpr auto equal = Int_replace_polymorphic_compare::equal;
    static constexpr auto compare = Int_replace_polymorphic_compare::compare;
    static constexpr auto min = Int_replace_polymorphic_compare::min;
    static constexpr auto max = Int_replace_polymorphic_compare::max;
};
static_assert(Polymorphic_compare_intf::S<int_compare>);
// Named comparisons over a type without operators of its own are no replacement set.
struct unordered {
    // Has the four named functions but no operators on `t`, which isolates the operators as the
    // reason the concept rejects it.
    struct t {
        int64_t x;
    };
    static bool equal(const t& a, const t& b) { return a.x == b.x; }
    // Subtracting the two truth values gives exactly -1, 0 or 1, as in 0 - 1 = -1 for 1 against 3;
    // subtracting the fields themselves could overflow.
    static int compare(const t& a, const t& b) { return (a.x > b.x) - (a.x < b.x); }
    // On a tie both `min` and `max` return their first argument.
    static t min(const t& a, const t& b) { return compare(a, b) <= 0 ? a : b; }
    static t max(const t& a, const t& b) { return compare(a, b) >= 0 ? a : b; }
};
static_assert(!Polymorphic_compare_intf::S<unordered>);

TEST(IntReplacePolymorphicCompare, NamedComparisons) {
    // The exact values -1 and 1 are required, not merely the right sign.
    EXPECT_EQ(Int_replace_polymorphic_compare::compare(3, 7), -1);
    EXPECT_EQ(Int_replace_polymorphic_compare::compare(7, 3), 1);
    EXPECT_EQ(Int_replace_polymorphic_compare::min(5, 5), 5);
    EXPECT_EQ(Int_replace_polymorphic_compare::max(5, 9), 9);
}

}  // namespace
}  // namespace plinth::Common
