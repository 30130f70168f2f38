/*
 * Checks number types that carry a range or a custom condition: signed variants, bounded types
 * built from a descriptor struct, and a type built from a caller's check. A value enters through
 * verify, text, a float, an s-expression or the binary form, and a rejected one is reported with
 * the type's name, the broken condition and the value. The verdict helper turns that into a
 * string, so accepted and rejected values can share one table. Once accepted, a value prints,
 * compares and hashes as the plain number.
 */
#include "base/plinth/extended/lib/core/number.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/core/extended_float.hpp"
#include "base/plinth/extended/lib/core/extended_int.hpp"
#include "base/plinth/extended/lib/core/extended_int32.hpp"
#include "base/plinth/extended/lib/core/extended_int63.hpp"
#include "base/plinth/extended/lib/core/extended_int64.hpp"
#include "base/plinth/extended/lib/core/extended_nativeint.hpp"
#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/parser.hpp"

namespace {

using plinth::test::message_of;
using plinth::test::of_sexp_message;

// What `verify` says of x: "ok" or the Failure's text.
template <typename M, typename N>
std::string verdict(N x) {
    try {
        // The verified value is discarded, since the outcome is what counts. Exceptions other than
        // Failure escape and fail the calling test.
        M::verify(x);
        return "ok";
    } catch (const parenlib::Failure& f) {
        return f.message();
    }
}

// Zero separates the variants: Pos and Neg reject it, Pos0 and Neg0 accept it. The text states the
// condition that was broken, so Pos0 given -1 reports < 0. Floats print with their point, -3.
// against the integer -3, and -0.0 passes Pos0 because it is not less than zero.
TEST(NumberSignedChecksTest, EveryUnitAcceptsAndRejectsWithItsName) {
    using namespace plinth_extended;
    struct row {
        std::string got;
        std::string want;
    };
    const row rows[] = {
        {verdict<Extended_int::Pos>(int64_t{-3}), "Int.Pos.t <= 0: -3"},
        {verdict<Extended_int::Pos>(int64_t{0}), "Int.Pos.t <= 0: 0"},
        {verdict<Extended_int::Pos>(int64_t{1}), "ok"},
        {verdict<Extended_int::Pos0>(int64_t{0}), "ok"},
        {verdict<Extended_int::Pos0>(int64_t{-1}), "Int.Pos0.t < 0: -1"},
        {verdict<Extended_int::Neg>(int64_t{5}), "Int.Neg.t >= 0: 5"},
        {verdict<Extended_int::Neg0>(int64_t{0}), "ok"},
        {verdict<Extended_int::Neg0>(int64_t{2}), "Int.Neg0.t > 0: 2"},
        {verdict<Extended_int32::Pos>(int32_t{0}), "Int32.Pos.t <= 0: 0"},
        {verdict<Extended_int63::Neg>(int64_t{0}), "Int63.Neg.t >= 0: 0"},
        {verdict<Extended_int64::Pos0>(int64_t{0}), "ok"},
        {verdict<Extended_int64::Neg>(int64_t{0}), "Int64.Neg.t >= 0: 0"},
        {verdict<Extended_nativeint::Neg0>(int64_t{7}), "Nativeint.Neg0.t > 0: 7"},
        {verdict<Extended_float::Pos>(-3.0), "Float.Pos.t <= 0: -3."},
        {verdict<Extended_float::Pos0>(-0.5), "Float.Pos0.t < 0: -0.5"},
        {verdict<Extended_float::Pos0>(-0.0), "ok"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(r.got, r.want);
    }
}

// nan <= 0 is false, yet that is the text reported. The signed checks therefore have to accept on
// x > 0 holding, not reject on x <= 0 holding; the second form would let NaN through.
TEST(NumberSignedChecksTest, NanFailsEverySignedCheck) {
    using namespace plinth_extended::Extended_float;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(verdict<Pos>(nan), "Float.Pos.t <= 0: nan");
    EXPECT_EQ(verdict<Pos0>(nan), "Float.Pos0.t < 0: nan");
    EXPECT_EQ(verdict<Neg>(nan), "Float.Neg.t >= 0: nan");
    EXPECT_EQ(verdict<Neg0>(nan), "Float.Neg0.t > 0: nan");
}

struct Percent {
    static constexpr std::string_view name = "Percent";
    static constexpr int64_t lower = 0;
    static constexpr int64_t upper = 100;
};
// Equal bounds are valid and leave one accepted value.
struct Only_seven {
    static constexpr std::string_view name = "Seven";
    static constexpr int64_t lower = 7;
    static constexpr int64_t upper = 7;
};
// Bounds in the wrong order still compile; the error appears when the bounded type is initialised
// or verifies a value.
struct Reversed {
    static constexpr std::string_view name = "Reversed";
    static constexpr int64_t lower = 5;
    static constexpr int64_t upper = 4;
};
struct Unit_interval {
    static constexpr std::string_view name = "Unit";
    static constexpr double lower = -1.0;
    static constexpr double upper = 1.0;
};

TEST(NumberBoundedTest, BoundsAreInclusiveAndTheLowerTestComesFirst) {
    using plinth_extended::Extended_int::Make_bounded;
    using P = Make_bounded<Percent>;
    EXPECT_EQ(P::name, "Percent");
    EXPECT_EQ(P::lower, 0);
    EXPECT_EQ(P::upper, 100);
    EXPECT_EQ(verdict<P>(int64_t{0}), "ok");
    EXPECT_EQ(verdict<P>(int64_t{100}), "ok");
    EXPECT_EQ(verdict<P>(int64_t{-1}), "Percent.t < 0: -1");
    EXPECT_EQ(verdict<P>(int64_t{101}), "Percent.t > 100: 101");
    using S = Make_bounded<Only_seven>;
    EXPECT_EQ(verdict<S>(int64_t{7}), "ok");
    EXPECT_EQ(verdict<S>(int64_t{6}), "Seven.t < 7: 6");
    EXPECT_EQ(verdict<S>(int64_t{8}), "Seven.t > 7: 8");
}

TEST(NumberBoundedTest, ReversedBoundsRefuseTheType) {
    using R = plinth_extended::Extended_int::Make_bounded<Reversed>;
    EXPECT_EQ(message_of<parenlib::Failure>([] { R::init(); }),
              "Int.Make_bounded: Reversed: lower(5) > upper(4)");
    // 5 is above the upper bound of 4, so a plain range check would report that. The error about
    // the bounds themselves takes precedence.
    EXPECT_EQ(verdict<R>(int64_t{5}), "Int.Make_bounded: Reversed: lower(5) > upper(4)");
}

TEST(NumberBoundedTest, NanPassesABoundedFloatCheck) {
    using U = plinth_extended::Extended_float::Make_bounded<Unit_interval>;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN is neither below the lower bound nor above the upper one, so it passes here, unlike in
    // the signed checks.
    EXPECT_TRUE(std::isnan(static_cast<double>(U::verify(nan))));
    EXPECT_EQ(verdict<U>(-1.5), "Unit.t < -1.: -1.5");
}

// A caller's own check: `Ok` accepts, `Error` carries the message that the conversions report.
struct Even_check {
    using number = plinth_extended::Extended_int::number;
    // The message holds no value; it is appended later, giving "Even.t is odd: 3". The view points
    // to a string literal, which lives as long as the program, so it outlasts the call. Comparing
    // with 0 rather than 1 handles negatives, as -7 % 2 is -1.
    static plinth_extended::Number::check_result check(int64_t x) {
        if (x % 2 == 0) {
            return plinth::Result::Ok(std::monostate());
        }
        return plinth::Result::Error(std::string_view("Even.t is odd"));
    }
};

TEST(NumberVerifiedTest, ACallersCheckDecidesEveryWayIn) {
    using E = plinth_extended::Number::Make_verified<Even_check>;
    struct case_ {
        int64_t x;
        const char* verdict;
    };
    for (const case_& c : std::vector<case_>{{4, "ok"},
                                             {0, "ok"},
                                             {-2, "ok"},
                                             {3, "Even.t is odd: 3"},
                                             {-7, "Even.t is odd: -7"}}) {
        EXPECT_EQ(verdict<E>(c.x), c.verdict) << c.x;
        // message_of yields "no exception" when nothing is thrown. The conversion to std::string
        // makes the comparison one of text, not of pointers.
        EXPECT_EQ(message_of<parenlib::Failure>([&] { E::of_string(std::to_string(c.x)); }),
                  std::string(c.verdict) == "ok" ? "no exception" : c.verdict)
            << c.x;
    }
}

TEST(NumberConvertersTest, EveryWayInRunsTheCheck) {
    using P = plinth_extended::Extended_int::Pos;
    EXPECT_EQ(P::of_string("12"), P::verify(12));
    EXPECT_EQ(message_of<parenlib::Failure>([] { P::of_string("-4"); }), "Int.Pos.t <= 0: -4");
    // The number is converted before it is checked, so the message shows -2, not -2.7.
    EXPECT_EQ(message_of<parenlib::Failure>([] { P::of_float(-2.7); }), "Int.Pos.t <= 0: -2");
    // A malformed text fails with the number's own error.
    EXPECT_EQ(message_of<parenlib::Failure>([] { P::of_string("x"); }), "Int.of_string: \"x\"");
    EXPECT_EQ(static_cast<int64_t>(P::t_of_sexp(parenlib::Sexp::atom("3"))), 3);
    EXPECT_EQ(of_sexp_message([] { P::t_of_sexp(parenlib::Sexp::atom("0")); }),
              "Int.Pos.t <= 0: 0");
    EXPECT_EQ(parenlib::of_sexp<P::t>(parenlib::Sexp::atom("8")), P::verify(8));
}

TEST(NumberConvertersTest, WritersAndComparisonsAreTheNumbers) {
    using P = plinth_extended::Extended_int64::Pos;
    const P::t a = P::verify(3);
    const P::t b = P::verify(300);
    EXPECT_EQ(P::to_string(b), "300");
    EXPECT_EQ(P::sexp_of_t(b), parenlib::Sexp::atom("300"));
    EXPECT_EQ(P::compare(a, b), -1);
    EXPECT_EQ(P::min(b, a), a);
    EXPECT_EQ(P::max(a, b), b);
    EXPECT_TRUE(P::between(a, a, b));
    EXPECT_EQ(P::hash(b), plinth::Int64::hash(300));
    EXPECT_LT(a, b);
    // Arithmetic gives plain numbers.
    const int64_t sum = a + b;
    EXPECT_EQ(sum, 303);
    // The check costs no storage: the verified type is as large as the bare integer.
    EXPECT_EQ(sizeof(P::t), sizeof(int64_t));
}

TEST(NumberConvertersTest, BinaryFormIsTheNumbersAndReadingChecks) {
    using P = plinth_extended::Extended_int64::Pos;
    using Plain = wirepack::Binable::S<int64_t, wirepack::Form::int64>;
    // The encodings match byte for byte, so data written as a plain number can be read as a
    // verified one, with the check run on reading.
    EXPECT_EQ(bin_test::dump<P::Bin_io>(P::verify(5)), bin_test::dump<Plain>(int64_t{5}));
    EXPECT_EQ(bin_test::load<P::Bin_io>(bin_test::dump<Plain>(int64_t{9})), P::verify(9));
    // 0 is a well-formed plain number that Pos refuses, so the failure comes from the check and
    // not from decoding.
    const bin_test::Bytes zero = bin_test::dump<Plain>(int64_t{0});
    wirepack::Common::buf b(static_cast<int64_t>(zero.size()));
    std::copy(zero.begin(), zero.end(), b.data());
    const unsigned char* cell = b.data();
    const unsigned char* end = b.data() + b.length();
    // The rejected value's bytes are consumed.
    EXPECT_EQ(message_of<parenlib::Failure>([&] { P::Bin_io::bin_read_t_(&cell, end); }),
              "Int64.Pos.t <= 0: 0");
    EXPECT_EQ(cell, end);
}

TEST(NumberConvertersTest, ContainersAreTheNumbersOwn) {
    using P = plinth_extended::Extended_int::Pos;
    // These hold at compile time: the container types are identical to the plain integer's, not
    // merely convertible, so a container can pass between code using either name.
    static_assert(std::is_same_v<P::Table<int64_t>, plinth::Int::Table::t<int64_t>>);
    static_assert(std::is_same_v<P::Map::t<int64_t>, plinth::Int::Map::t<int64_t>>);
    static_assert(std::is_same_v<P::Set::t, plinth::Int::Set::t>);
    static_assert(std::is_same_v<P::Hash_set, plinth::Int::Hash_set>);
    static_assert(std::is_same_v<P::Hash_queue, plinth::Int::Hash_queue>);
    static_assert(std::is_same_v<P::Hash_heap, plinth::Int::Hash_heap>);
    // Equal addresses show that one comparator object is shared, not two that behave alike.
    EXPECT_EQ(&P::comparator(), &plinth::Int::comparator());
}

}  // namespace
