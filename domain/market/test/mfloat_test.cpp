/*
 * Checks marked floats: floating-point values whose text starts with `#` but which otherwise
 * behave like the plain float module's. The tests wrap doubles with `of_float`, send them through
 * text, S-expression, binary, rounding, comparison and container code, and compare the results
 * with wrapped values or fixed texts. NaN and signed zeros need special care, because `==` cannot
 * confirm the first or tell the second apart; those checks use `isnan`, `signbit`, raw bits or
 * `compare`. The mark switch is process-wide state, so a scoped guard turns it off and puts it
 * back before other tests run.
 */
#include "domain/market/mfloat.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/containers_bin.hpp"
#include "base/plinth/lib/containers/hash_queue.hpp"
#include "base/plinth/lib/containers/hash_set.hpp"
#include "base/plinth/lib/containers/hashtbl.hpp"
#include "base/plinth/lib/containers/map.hpp"
#include "base/plinth/lib/containers/set.hpp"
#include "base/plinth/lib/core/pretty_printer.hpp"
#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/reader.hpp"
#include "domain/market/mfloat_bin.hpp"
#include "domain/market/std_internal.hpp"

namespace {

namespace Mfloat = tolvar::Mfloat;

// Restores the process-wide mark switch.
struct mfloat_mark_off {
    // The destructor writes true instead of a remembered value, so guards must not be nested: when
    // the inner one ends, marks come back for the rest of the outer scope.
    mfloat_mark_off() { Mfloat::write_hash_mark = false; }
    ~mfloat_mark_off() { Mfloat::write_hash_mark = true; }
};

TEST(Mfloat, TextForms) {
    struct text_case {
        double value;
        std::string text;
    };
    // Each pair is checked in both directions, so the text must be exactly what the writer gives
    // and must also read back to the same value. A whole number keeps its decimal point, as in
    // `#2.`, while an exponent form such as `#1e+20` gets none.
    for (const text_case& c : {text_case{1.5, "#1.5"}, text_case{2.0, "#2."},
                               text_case{1e20, "#1e+20"}, text_case{-0.25, "#-0.25"}}) {
        EXPECT_EQ(Mfloat::to_string(Mfloat::of_float(c.value)), c.text);
        EXPECT_EQ(Mfloat::of_string(c.text), Mfloat::of_float(c.value));
    }
    {
        // The guard sits in a block of its own because the checks further down expect marked text
        // again.
        mfloat_mark_off off;
        EXPECT_EQ(Mfloat::to_string(Mfloat::of_float(1.5)), "1.5");
    }
    // The mark is optional on input: this runs with the switch back on, and the bare text still
    // reads.
    EXPECT_EQ(Mfloat::of_string("1.5"), Mfloat::of_float(1.5));
    EXPECT_EQ(plinth::test::mach(Mfloat::sexp_of_t(Mfloat::of_float(2.0))), "#2.");
    EXPECT_EQ(Mfloat::t_of_sexp(parenlib::Sexp::atom("#2.")), Mfloat::of_float(2.0));
    // A NaN never compares equal to itself, so this needs `isnan` on the unwrapped value.
    EXPECT_TRUE(std::isnan(Mfloat::to_float(Mfloat::of_string("#nan"))));
    std::ostringstream out;
    Mfloat::pp(out, Mfloat::of_float(1.5));
    EXPECT_EQ(out.str(), "#1.5");
}

TEST(Mfloat, ReaderErrors) {
    // Just one leading mark is taken off and the rest goes to the float reader, whose message
    // quotes what it received. `##1.5` is therefore reported as `#1.5`, and a lone `#` as the
    // empty string.
    EXPECT_EQ(plinth::test::raised([] { Mfloat::of_string("##1.5"); }),
              "(Invalid_argument\"Float.of_string #1.5\")");
    EXPECT_EQ(plinth::test::raised([] { Mfloat::of_string("#"); }),
              "(Invalid_argument\"Float.of_string \")");
    EXPECT_EQ(plinth::test::of_sexp_message(
                  [] { Mfloat::t_of_sexp(parenlib::Sexp::of_string("(#1.5)")); }),
              "Sexpable.Of_stringable.t_of_sexp expected an atom, but got a list");
}

TEST(Mfloat, ArithmeticAndBinaryForm) {
    using namespace tolvar::Std_internal;
    // The two-argument `create` multiplies its arguments: 2.0 * 3.0 gives 6.0.
    EXPECT_EQ(Mfloat::create(2.0, 3.0), Mfloat::of_float(6.0));
    EXPECT_EQ(Mfloat::of_float(7.0) / Mfloat::of_float(2.0), Mfloat::of_float(3.5));
    EXPECT_EQ(Mfloat::of_float(7.0) - Mfloat::of_float(2.0), Mfloat::of_float(5.0));
    EXPECT_EQ(Mfloat::of_float(7.0) + Mfloat::of_float(2.0), Mfloat::of_float(9.0));
    EXPECT_EQ(Mfloat::of_float(7.0) * Mfloat::of_float(2.0), Mfloat::of_float(14.0));
    EXPECT_EQ(Mfloat::abs(Mfloat::of_float(-2.0)), Mfloat::of_float(2.0));
    EXPECT_EQ(bp(25.0), 0.0025);
    // The binary form is the bare eight-byte double, low-order byte first, with no byte spent on
    // the mark.
    const bin_test::Bytes bytes = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xf8, 0x3f};
    EXPECT_EQ(bin_test::dump<Mfloat::Bin_io>(Mfloat::of_float(1.5)), bytes);
    // From here to the end of the test marks are off, and the same bytes must still be written and
    // read: the switch affects text only, so stored data does not depend on it.
    mfloat_mark_off off;
    EXPECT_EQ(bin_test::dump<Mfloat::Bin_io>(Mfloat::of_float(1.5)), bytes);
    EXPECT_EQ(bin_test::load<Mfloat::Bin_io>(bytes), Mfloat::of_float(1.5));
}

// Rounding to integral marked floats and to native integers, halves of `round_nearest` up.
TEST(Mfloat, Rounding) {
    // One row gives the expected result in each direction; the integer forms reuse these columns
    // through a cast to `int64_t`.
    struct row {
        double value;
        double down, up, towards_zero, nearest;
    };
    // Negative halves show what rounding up means: -2.5 goes to -2, not -3, while 2.5 goes to 3.
    // The -0.0 entries document the sign but do not test it, since `==` treats both zeros as equal
    // and the cast to an integer gives 0.
    const std::vector<row> rows = {
        {2.5, 2.0, 3.0, 2.0, 3.0}, {-2.5, -3.0, -2.0, -2.0, -2.0}, {1.0, 1.0, 1.0, 1.0, 1.0},
        {0.4, 0.0, 1.0, 0.0, 0.0}, {-0.6, -1.0, -0.0, -0.0, -1.0}, {7.75, 7.0, 8.0, 7.0, 8.0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.value);
        const Mfloat::t x = Mfloat::of_float(r.value);
        EXPECT_EQ(Mfloat::round_down(x), Mfloat::of_float(r.down));
        EXPECT_EQ(Mfloat::round_up(x), Mfloat::of_float(r.up));
        EXPECT_EQ(Mfloat::round_towards_zero(x), Mfloat::of_float(r.towards_zero));
        EXPECT_EQ(Mfloat::round_nearest(x), Mfloat::of_float(r.nearest));
        EXPECT_EQ(Mfloat::round(x), Mfloat::of_float(r.nearest));
        EXPECT_EQ(Mfloat::iround_down_exn(x), static_cast<int64_t>(r.down));
        // Without the `_exn` suffix the result is an optional, so a value that does not fit can be
        // reported without raising.
        EXPECT_EQ(Mfloat::iround_up(x), std::optional<int64_t>(static_cast<int64_t>(r.up)));
        EXPECT_EQ(Mfloat::iround_towards_zero_exn(x), static_cast<int64_t>(r.towards_zero));
        // `to_int` drops the fraction and so shares the towards-zero column: 7.75 gives 7 and -2.5
        // gives -2.
        EXPECT_EQ(Mfloat::to_int(x), static_cast<int64_t>(r.towards_zero));
        EXPECT_EQ(Mfloat::iround_nearest_exn(x), static_cast<int64_t>(r.nearest));
    }
    EXPECT_EQ(Mfloat::of_int(-3), Mfloat::of_float(-3.0));
    // 2^53 is 9007199254740992; a double holds every integer up to that size, so the conversion is
    // exact.
    EXPECT_EQ(Mfloat::of_int64(int64_t{1} << 53), Mfloat::of_float(9007199254740992.0));
    EXPECT_EQ(Mfloat::to_int64(Mfloat::of_float(-1e18)), int64_t{-1000000000000000000});
    // 1e300 is far beyond any 64-bit integer, and the optional form answers with an empty value.
    EXPECT_EQ(Mfloat::iround_nearest(Mfloat::of_float(1e300)), std::nullopt);
}

// NaN and the infinities keep the float module's texts.
TEST(Mfloat, ConversionFailures) {
    const Mfloat::t nan = Mfloat::of_string("#nan");
    const Mfloat::t inf = Mfloat::of_string("#inf");
    struct row {
        std::function<void()> f;
        std::string message;
    };
    // The lambdas capture `nan` and `inf` by reference, so they must run before this test body
    // ends. Note that the rounding functions differ on NaN: up and down have a message of their
    // own for it, while nearest reports it as out of bounds. The 1e19 row is finite but above the
    // largest `int64_t`, about 9.22e18.
    const std::vector<row> rows = {
        {[&] { Mfloat::to_int(nan); }, "Float.to_int on nan or inf"},
        {[&] { Mfloat::to_int(inf); }, "Float.to_int on nan or inf"},
        {[&] { Mfloat::to_int64(inf); }, "Float.to_int64 on nan or inf"},
        {[&] { Mfloat::iround_up_exn(nan); }, "Float.iround_up_exn: Unable to handle NaN"},
        {[&] { Mfloat::iround_down_exn(nan); }, "Float.iround_down_exn: Unable to handle NaN"},
        {[&] { Mfloat::iround_towards_zero_exn(Mfloat::of_float(1e19)); },
         "Float.iround_towards_zero_exn: argument out of bounds (10000000000000000000.000000)"},
        {[&] { Mfloat::iround_nearest_exn(nan); },
         "Float.iround_nearest_exn: argument out of bounds (nan)"},
    };
    for (const row& r : rows) {
        // The text is compared in full, so the function name inside each message matters to
        // callers that match on it.
        EXPECT_EQ(plinth::test::message_of<parenlib::Invalid_argument>(r.f), r.message);
    }
}

TEST(Mfloat, ClassificationMinMaxAndHash) {
    using Class = plinth::Float::Class::t;
    const Mfloat::t nan = Mfloat::of_string("#nan");
    struct row {
        std::string text;
        Class cls;
        bool finite;
    };
    // The rows cover each kind of value: both zeros fall in one class, and 5e-324, the smallest
    // positive double, is subnormal yet still finite.
    const std::vector<row> rows = {
        {"#1.5", Class::Normal, true},     {"#0", Class::Zero, true},
        {"#-0", Class::Zero, true},        {"#5e-324", Class::Subnormal, true},
        {"#-inf", Class::Infinite, false}, {"#nan", Class::Nan, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        const Mfloat::t x = Mfloat::of_string(r.text);
        EXPECT_EQ(Mfloat::classify(x), r.cls);
        EXPECT_EQ(Mfloat::is_finite(x), r.finite);
        // The NaN and infinity predicates are checked against the class column, so they cannot
        // drift from `classify`.
        EXPECT_EQ(Mfloat::is_nan(x), r.cls == Class::Nan);
        EXPECT_EQ(Mfloat::is_inf(x), r.cls == Class::Infinite);
    }
    const Mfloat::t one = Mfloat::of_float(1.0);
    const Mfloat::t two = Mfloat::of_float(2.0);
    EXPECT_EQ(Mfloat::min(two, one), one);
    EXPECT_EQ(Mfloat::max(one, two), two);
    // `min` and `max` are the float's: `nan` when either is NaN, the second argument on ties
    // (the zeros show it).
    EXPECT_TRUE(Mfloat::is_nan(Mfloat::min(one, nan)));
    // NaN is tried as the second argument of `min` and as the first of `max`, since a plain `<`
    // test would let it through in just one of the positions.
    EXPECT_TRUE(Mfloat::is_nan(Mfloat::max(nan, one)));
    EXPECT_TRUE(
        std::signbit(Mfloat::to_float(Mfloat::min(Mfloat::of_float(0.0), Mfloat::of_float(-0.0)))));
    EXPECT_FALSE(
        std::signbit(Mfloat::to_float(Mfloat::max(Mfloat::of_float(-0.0), Mfloat::of_float(0.0)))));
    // The float's NaN-ignoring forms.
    EXPECT_EQ(Mfloat::min_inan(one, nan), one);
    // With NaN on either side the other argument wins.
    EXPECT_EQ(Mfloat::min_inan(nan, one), one);
    EXPECT_EQ(Mfloat::max_inan(nan, two), two);
    EXPECT_EQ(Mfloat::max_inan(one, two), two);
    // The lower bound belongs to the interval, so 1 lies between 1 and 2. A NaN lies in no
    // interval.
    EXPECT_TRUE(Mfloat::between(one, one, two));
    EXPECT_FALSE(Mfloat::between(Mfloat::of_float(2.5), one, two));
    EXPECT_FALSE(Mfloat::between(nan, one, two));
    // Values equal in the float order hash alike.
    EXPECT_EQ(Mfloat::hash(Mfloat::of_float(0.0)), Mfloat::hash(Mfloat::of_float(-0.0)));
    // `compare` treats every NaN as the same value, so NaNs must share a hash whatever their sign
    // bit, or a table could miss a key it holds.
    EXPECT_EQ(Mfloat::hash(nan), Mfloat::hash(Mfloat::of_float(-std::nan(""))));
    EXPECT_NE(Mfloat::hash(one), Mfloat::hash(two));
    EXPECT_EQ(Mfloat::hash(one), plinth::Float::hash(1.0));
}

// Maps, sets and tables keyed by marked floats order as floats and write their keys marked.
TEST(Mfloat, KeyedContainers) {
    const auto m = [](double x) { return Mfloat::of_float(x); };
    // 2.0 is given twice and out of order; the set keeps one copy and lists its elements in
    // ascending order, which gives the three-element text below.
    const auto set = plinth::Plinth_set::of_list(
        Mfloat::comparator(), std::vector<Mfloat::t>{m(2.0), m(-0.25), m(1.5), m(2.0)});
    using Sets = plinth::Plinth_set::Make_using_comparator<Mfloat::comparator_witness>;
    EXPECT_EQ(plinth::test::mach(Sets::sexp_of_t(set)), "(#-0.25 #1.5 #2.)");
    // Input may mix marked and bare numbers and need not be sorted.
    EXPECT_EQ(plinth::Plinth_set::to_list(Sets::t_of_sexp(parenlib::Sexp::of_string("(#2 1.5)"))),
              (std::vector<Mfloat::t>{m(1.5), m(2.0)}));
    using alist = std::vector<std::pair<Mfloat::t, std::string>>;
    const Mfloat::Map::t<std::string> map =
        plinth::Plinth_map::of_alist_exn(Mfloat::comparator(), alist{{m(3.0), "c"}, {m(1.0), "a"}});
    EXPECT_EQ(plinth::Plinth_map::find(map, m(3.0)), std::optional<std::string>("c"));
    // A repeated key is an error here and does not replace the earlier entry. The message shows
    // the key through its own S-expression, hence `#1.` with the mark.
    EXPECT_EQ(plinth::test::raised([&] {
                  plinth::Plinth_map::of_alist_exn(Mfloat::comparator(),
                                                   alist{{m(1.0), "a"}, {m(1.0), "b"}});
              }),
              "(\"Map.of_alist_exn: duplicate key\"#1.)");
    // The map's binary form: the count, then each key's 8 bytes and its datum.
    using Map_io = wirepack::Binable::S<Mfloat::Map::t<int64_t>>;
    const auto small =
        Mfloat::Map::of_alist_exn(std::vector<std::pair<Mfloat::t, int64_t>>{{m(1.5), 7}});
    // The count 1 and the datum 7 take a single byte each, so the whole map is 1 + 8 + 1 = 10
    // bytes.
    const bin_test::Bytes bytes = {1, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xf8, 0x3f, 7};
    EXPECT_EQ(bin_test::dump<Map_io>(small), bytes);
    EXPECT_EQ(plinth::Plinth_map::find(bin_test::load<Map_io>(bytes), m(1.5)),
              std::optional<int64_t>(7));
    auto table = plinth::Plinth_hashtbl::create<Mfloat::t, int64_t>(Mfloat::hashable());
    plinth::Plinth_hashtbl::set(table, m(0.0), int64_t{1});
    // Finding the entry through the other zero needs both the hash and the key equality to treat
    // 0.0 and -0.0 as one key.
    EXPECT_EQ(plinth::Plinth_hashtbl::find(table, m(-0.0)), std::optional<int64_t>(1));
}

// The rest of the float module, on the number inside.
TEST(Mfloat, FloatConstantsAndArithmetic) {
    const auto m = [](double x) { return Mfloat::of_float(x); };
    // Each constant is the float module's, bit for bit.
    const auto bits = [](double x) { return std::bit_cast<uint64_t>(x); };
    namespace Float = plinth::Float;
    // Each marked constant is paired with its plain counterpart. Raw bits are compared because
    // `==` would fail on the NaN pair and would accept a zero of the wrong sign.
    const std::vector<std::pair<Mfloat::t, double>> constants = {
        {Mfloat::nan, Float::nan},
        {Mfloat::infinity, Float::infinity},
        {Mfloat::negative_infinity, Float::negative_infinity},
        {Mfloat::largest_value, Float::largest_value},
        {Mfloat::smallest_value, Float::smallest_value},
        {Mfloat::zero, Float::zero},
        {Mfloat::comparison_tolerance, Float::comparison_tolerance},
        {Mfloat::machine_epsilon, Float::machine_epsilon},
        {Mfloat::largest_finite, Float::largest_finite},
        {Mfloat::smallest_normal, Float::smallest_normal}};
    for (const auto& [marked, plain] : constants) {
        EXPECT_EQ(bits(Mfloat::to_float(marked)), bits(plain));
    }

    EXPECT_EQ(Mfloat::add(m(7.0), m(2.0)), m(9.0));
    EXPECT_EQ(Mfloat::sub(m(7.0), m(2.0)), m(5.0));
    EXPECT_EQ(Mfloat::scale(m(7.0), m(2.0)), m(14.0));
    // `==` cannot see that negating 0.0 gives -0.0, so the sign bit is read directly. The next
    // check does the same for a negated NaN, whose sign `abs` must clear.
    EXPECT_TRUE(std::signbit(Mfloat::to_float(Mfloat::neg(m(0.0)))));
    EXPECT_FALSE(std::signbit(Mfloat::to_float(Mfloat::abs(Mfloat::neg(Mfloat::nan)))));
    // The remainder takes the sign of the dividend: -7.5 = -3 * 2 - 1.5.
    EXPECT_EQ(Mfloat::mod_float(m(-7.5), m(2.0)), m(-1.5));
    // The fraction is kept in the range from 0.5 up to but not including 1, so 8 splits into 0.5 *
    // 2^4, and `ldexp` puts it back together.
    EXPECT_EQ(Mfloat::frexp(m(8.0)), std::make_pair(m(0.5), int64_t{4}));
    EXPECT_EQ(Mfloat::ldexp(m(0.5), 4), m(8.0));
    // Both parts carry the sign of the input, so they add up to it: -3 + -0.75 = -3.75.
    const Mfloat::Split::t split = Mfloat::modf(m(-3.75));
    EXPECT_EQ(Mfloat::Split::fractional(split), -0.75);
    EXPECT_EQ(Mfloat::Split::integral(split), -3.0);

    using Sign = Mfloat::Sign::t;
    // The sign is tolerant: a magnitude of 1e-7 still counts as zero, and 1.1e-7 is the first
    // tried here that does not. NaN also reports zero, so a zero sign does not prove that the
    // number is near zero.
    EXPECT_EQ(Mfloat::sign(m(1e-7)), Sign::Zero);
    EXPECT_EQ(Mfloat::sign(m(1.1e-7)), Sign::Pos);
    EXPECT_EQ(Mfloat::sign(m(-1.1e-7)), Sign::Neg);
    EXPECT_EQ(Mfloat::sign(Mfloat::nan), Sign::Zero);
}

// Within 1e-7 two marked floats are tolerantly equal; a NaN is equal to nothing.
TEST(Mfloat, TolerantComparisons) {
    const auto m = [](double x) { return Mfloat::of_float(x); };
    EXPECT_TRUE(Mfloat::robustly_eq(m(1.0), m(1.0 + 1e-8)));
    EXPECT_FALSE(Mfloat::robustly_ne(m(1.0), m(1.0 + 1e-8)));
    // The non-strict forms accept a difference within the tolerance in the wrong direction: 1.0
    // counts as at least 1.00000001.
    EXPECT_TRUE(Mfloat::robustly_ge(m(1.0), m(1.0 + 1e-8)));
    EXPECT_TRUE(Mfloat::robustly_le(m(1.0 + 1e-8), m(1.0)));
    EXPECT_TRUE(Mfloat::robustly_gt(m(1.0), m(0.9)));
    EXPECT_TRUE(Mfloat::robustly_lt(m(0.9), m(1.0)));
    // The strict forms need a gap wider than the tolerance, so an excess of 1e-8 is not greater.
    EXPECT_FALSE(Mfloat::robustly_gt(m(1.0 + 1e-8), m(1.0)));
    EXPECT_EQ(Mfloat::robustly_compare(m(2.0), m(1.0)), 1);
    EXPECT_FALSE(Mfloat::robustly_eq(Mfloat::nan, Mfloat::nan));
    EXPECT_TRUE(Mfloat::robustly_ne(Mfloat::nan, Mfloat::nan));
}

// `==` and `<=>` are the float's IEEE comparisons, `compare` the total order: a NaN equals
// nothing under the operators and every NaN under `compare`.
TEST(Mfloat, OperatorsAreTheFloatsAndCompareIsTotal) {
    // Negation flips the sign bit, which gives a NaN with a different bit pattern from
    // `std::nan("")` itself.
    const Mfloat::t other_nan = Mfloat::of_float(-std::nan(""));
    EXPECT_FALSE(Mfloat::nan == Mfloat::nan);
    EXPECT_TRUE(Mfloat::nan != other_nan);
    EXPECT_FALSE(Mfloat::nan < Mfloat::negative_infinity);
    EXPECT_TRUE(Mfloat::of_float(0.0) == Mfloat::of_float(-0.0));
    EXPECT_EQ(Mfloat::nan <=> other_nan, std::partial_ordering::unordered);
    EXPECT_EQ(Mfloat::compare(Mfloat::nan, other_nan), 0);
    // The total order puts NaN below negative infinity, so sorted keys would start with it,
    // although `<` denies the same relation.
    EXPECT_EQ(Mfloat::compare(Mfloat::nan, Mfloat::negative_infinity), -1);
    // `equal` and `ne` follow the operators, not `compare`: two NaNs are unequal here although
    // `compare` returns 0 for them.
    EXPECT_FALSE(Mfloat::equal(Mfloat::nan, other_nan));
    EXPECT_TRUE(Mfloat::ne(Mfloat::nan, Mfloat::nan));
}

TEST(Mfloat, HashSetsQueuesAndHeaps) {
    auto set = Mfloat::Hash_set::create();
    plinth::Hash_set::add(set, Mfloat::of_float(0.0));
    EXPECT_TRUE(plinth::Hash_set::mem(set, Mfloat::of_float(-0.0)));
    auto queue = Mfloat::Hash_queue::create<std::string>();
    // NaN works as a queue key. It is found again through a differently signed NaN, which `==`
    // could never match, so key lookup has to follow `compare`.
    EXPECT_EQ(Mfloat::Hash_queue::enqueue(queue, Mfloat::nan, std::string("n")),
              plinth::Hash_queue::enqueue_result::Ok);
    EXPECT_EQ(Mfloat::Hash_queue::lookup(queue, Mfloat::of_float(-std::nan(""))),
              std::optional<std::string>("n"));
}

TEST(Mfloat, PrintersRegisteredAtStartUp) {
    // The test registers nothing itself; the names must already be in the list when its body
    // starts.
    const std::vector<std::string> all = plinth::Pretty_printer::all();
    for (const char* name : {"Tolvar.Mfloat.pp", "Tolvar.Arb_id.pp", "Tolvar.Order_id.pp"}) {
        // The count must be exactly one, so a printer registered twice fails just like an absent
        // one.
        EXPECT_EQ(std::count(all.begin(), all.end(), name), 1) << name;
    }
}

}  // namespace
