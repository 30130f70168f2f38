/*
 * Exercises the 63-bit native int beside the 32-bit, 64-bit and nativeint modules: arithmetic,
 * parsing, printing, hashing, and float, kind and binary conversions. Int values travel in an
 * int64_t, so results must be wrapped to 63 bits and inputs can lie outside the range. Most cases
 * sit at a limit, where the carrier's own behaviour would give a different answer. Several tests
 * compare exact failure messages, since these differ between modules and between entry points.
 */
#include "base/plinth/lib/numbers/int.hpp"

#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/numbers/float.hpp"
#include "base/plinth/lib/numbers/int32.hpp"
#include "base/plinth/lib/numbers/int63.hpp"
#include "base/plinth/lib/numbers/int64.hpp"
#include "base/plinth/lib/numbers/nativeint.hpp"

namespace plinth {
namespace {

using parenlib::Failure;
using parenlib::Invalid_argument;
using test::message_of;
using test::of_sexp_message;
namespace Sexp = parenlib::Sexp;

// Results are reduced modulo 2^63 into the range -2^62 to 2^62 - 1. For example, max_value times 2
// is 2^63 - 2, which wraps to -2, and negating min_value gives 2^62, which wraps back to
// min_value.
TEST(Int, ArithmeticWrapsAt63Bits) {
    EXPECT_EQ(Int::num_bits, 63);
    EXPECT_EQ(Int::max_value, 4611686018427387903);
    EXPECT_EQ(Int::min_value, -4611686018427387904);
    EXPECT_EQ(Int::add(Int::neg(5), 5), 0);
    EXPECT_EQ(Int::add(Int::max_value, 1), Int::min_value);
    EXPECT_EQ(Int::succ(Int::max_value), Int::min_value);
    EXPECT_EQ(Int::pred(Int::min_value), Int::max_value);
    EXPECT_EQ(Int::abs(Int::min_value), Int::min_value);
    EXPECT_EQ(Int::neg(Int::min_value), Int::min_value);
    EXPECT_EQ(Int::mul(Int::max_value, 2), -2);
    EXPECT_EQ(Int::shift_left(1, 62), Int::min_value);
    // The value is treated as 63 one bits, so one shift leaves 62 of them, which is max_value.
    // Shifting the 64-bit carrier directly would give 2^63 - 1 instead.
    EXPECT_EQ(Int::shift_right_logical(-1, 1), Int::max_value);
    EXPECT_EQ(Int::shift_right(-8, 1), -4);
    int64_t cell = Int::max_value;
    Int::incr(cell);
    EXPECT_EQ(cell, Int::min_value);
    Int::decr(cell);
    EXPECT_EQ(cell, Int::max_value);
}

// C++ leaves shifts by a negative amount or by at least the operand's width undefined, so the
// modules have to settle these cases themselves. Left and logical right shifts give 0, while an
// arithmetic right shift leaves only copies of the sign: -1 for -5 and 0 for 5.
TEST(Int, ShiftsBeyondTheWidthShiftEverythingOut) {
    EXPECT_EQ(Int::shift_left(1, 63), 0);
    EXPECT_EQ(Int::shift_left(1, -1), 0);
    EXPECT_EQ(Int::shift_right(-5, 100), -1);
    EXPECT_EQ(Int::shift_right(5, 63), 0);
    EXPECT_EQ(Int::shift_right_logical(-1, 63), 0);
    EXPECT_EQ(Int64::shift_left(1, 64), 0);
    EXPECT_EQ(Int32::shift_right_logical(-1, 32), 0);
}

// Two division pairs are covered. div and rem truncate toward zero, so -7 by 3 gives -2 and -1;
// floor_div and modulo round down, giving -3 and 2, with a modulo that is not negative for a
// positive divisor.
TEST(Int, DivisionOperators) {
    EXPECT_EQ(Int::div(-7, 3), -2);
    EXPECT_EQ(Int::rem(-7, 3), -1);
    struct row {
        int64_t x, y, modulo, floor_div;
    };
    const row rows[] = {{-7, 3, 2, -3}, {7, 3, 1, 2}, {-6, 3, 0, -2},
                        {-1, 3, 2, -1}, {0, 3, 0, 0}, {Int::min_value, 7, 3, -658812288346769701}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.x << " " << r.y);
        EXPECT_EQ(Int::modulo(r.x, r.y), r.modulo);
        EXPECT_EQ(Int::floor_div(r.x, r.y), r.floor_div);
        // Ties the two results together: quotient times divisor plus modulo must restore x. In the
        // min_value row the product is -2^62 - 3, which wraps to 2^62 - 3; adding 3 wraps again
        // and lands on min_value, so the identity holds only with wrapping add and mul.
        EXPECT_EQ(Int::add(Int::mul(Int::floor_div(r.x, r.y), r.y), Int::modulo(r.x, r.y)), r.x);
    }
    // A zero or negative divisor is an Invalid_argument here, unlike div and rem, which raise
    // Division_by_zero for zero.
    EXPECT_EQ(message_of<Invalid_argument>([] { Int::modulo(7, 0); }),
              "7 % 0 in plinth_int: modulus should be positive");
    EXPECT_EQ(message_of<Invalid_argument>([] { Int::modulo(7, -2); }),
              "7 % -2 in plinth_int: modulus should be positive");
    EXPECT_EQ(message_of<Invalid_argument>([] { Int::floor_div(-7, -2); }),
              "-7 /% -2 in plinth_int: divisor should be positive");
    EXPECT_EQ(Int::float_div(7, 2), 3.5);
    // Division happens in floating point, so a zero divisor yields infinity and does not throw.
    EXPECT_EQ(Int::float_div(1, 0), Float::infinity);
    EXPECT_THROW(Int::div(1, 0), parenlib::Division_by_zero);
    EXPECT_THROW(Int::rem(1, 0), parenlib::Division_by_zero);
    EXPECT_THROW(Int32::div(1, 0), parenlib::Division_by_zero);
}

// The true quotient is one more than max_value, so it wraps to min_value with remainder 0. At the
// full width of a C++ type this division is undefined and can trap on some processors, so it
// cannot be left to the plain operator.
TEST(Int, MinValueByMinusOneWraps) {
    EXPECT_EQ(Int::div(Int::min_value, -1), Int::min_value);
    EXPECT_EQ(Int::rem(Int::min_value, -1), 0);
    EXPECT_EQ(Int32::div(Int32::min_value, -1), Int32::min_value);
    EXPECT_EQ(Int32::rem(Int32::min_value, -1), 0);
    EXPECT_EQ(Int64::div(Int64::min_value, -1), Int64::min_value);
    EXPECT_EQ(Int64::rem(Int64::min_value, -1), 0);
    EXPECT_EQ(Nativeint::div(Nativeint::min_value, -1), Nativeint::min_value);
}

// Decimal text must lie within the signed range, but prefixed text is read as a bit pattern of up
// to 63 bits. So 0x7FFFFFFFFFFFFFFF is 63 ones and reads as -1, and 0x4000000000000000 sets only
// the top bit and reads as min_value. A minus sign negates afterwards with wrapping, which leaves
// min_value unchanged.
TEST(Int, OfStringAcceptsTheGrammar) {
    struct row {
        std::string text;
        int64_t expected;
    };
    const row rows[] = {
        {"1_000", 1000},
        {"-42", -42},
        {"0x1F", 31},
        {"0X1f", 31},
        {"0b101", 5},
        {"0B101", 5},
        {"0o17", 15},
        {"0O17", 15},
        {"007", 7},
        {"1_", 1},
        {"-0b101", -5},
        {"4611686018427387903", 4611686018427387903},
        {"-4611686018427387904", -4611686018427387904},
        {"0x7FFFFFFFFFFFFFFF", -1},
        {"0x3FFFFFFFFFFFFFFF", 4611686018427387903},
        {"0x4000000000000000", -4611686018427387904},
        {"-0x4000000000000000", -4611686018427387904},
        {"0b" + std::string(63, '1'), -1},
        {"0o" + std::string(21, '7'), -1},
        {"0o377777777777777777777", 4611686018427387903},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(Int::of_string(r.text), r.expected);
        EXPECT_EQ(Int::t_of_sexp(Sexp::atom(r.text)), r.expected);
    }
}

// Covers malformed text and values just past the limits: decimals one beyond either end, and
// prefixed patterns that need a 64th bit. Underscores may follow a digit but cannot come first,
// even after a prefix.
TEST(Int, OfStringRejectsWithTheQuotedInput) {
    const std::string rejected[] = {"",
                                    "-",
                                    "+5",
                                    "_1",
                                    "1.0",
                                    "0x",
                                    " 1",
                                    "1 ",
                                    "1e3",
                                    "4611686018427387904",
                                    "-4611686018427387905",
                                    "0x8000000000000000",
                                    "0b" + std::string(64, '1'),
                                    "0xg",
                                    "--1",
                                    "0x_1",
                                    "99999999999999999999999",
                                    "1\n"};
    for (const std::string& s : rejected) {
        SCOPED_TRACE(s);
        // The message quotes the input with escapes, so the newline appears as a backslash and an
        // n. This is the one row where the quoted text differs from the input.
        std::string quoted = s == "1\n" ? "1\\n" : s;
        EXPECT_EQ(message_of<Failure>([&] { Int::of_string(s); }),
                  "Int.of_string: \"" + quoted + "\"");
        // The s-expression reader reports a fixed reason without the text, so the same message is
        // expected for every row.
        EXPECT_EQ(of_sexp_message([&] { Int::t_of_sexp(Sexp::atom(s)); }),
                  "int_of_sexp: (Failure int_of_string)");
    }
    EXPECT_EQ(of_sexp_message([] { Int::t_of_sexp(Sexp::list({})); }), "int_of_sexp: atom needed");
}

// The signed decimal and bit pattern rules apply at 32 and 64 bits too: 0xffffffff is -1 as an
// int32, while 0x100000000 needs a 33rd bit and fails.
TEST(Int, OtherWidthsParseAtTheirOwnLimits) {
    EXPECT_EQ(Int32::of_string("-2147483648"), INT32_MIN);
    EXPECT_EQ(Int32::of_string("2147483647"), INT32_MAX);
    EXPECT_EQ(Int32::of_string("0xffffffff"), -1);
    EXPECT_EQ(Int32::of_string("0x80000000"), INT32_MIN);
    EXPECT_EQ(Int64::of_string("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(Int64::of_string("0xFFFFFFFFFFFFFFFF"), -1);
    EXPECT_EQ(Int64::of_string("0x8000000000000000"), INT64_MIN);
    EXPECT_EQ(Nativeint::of_string("9223372036854775807"), INT64_MAX);
    struct row {
        const char* module;
        std::function<void()> call;
    };
    const row rejected[] = {
        {"int32 2147483648", [] { Int32::of_string("2147483648"); }},
        {"int32 -2147483649", [] { Int32::of_string("-2147483649"); }},
        {"int32 0x100000000", [] { Int32::of_string("0x100000000"); }},
        {"int64 9223372036854775808", [] { Int64::of_string("9223372036854775808"); }},
        {"int64 0x10000000000000000", [] { Int64::of_string("0x10000000000000000"); }},
        {"nativeint +1", [] { Nativeint::of_string("+1"); }},
    };
    for (const row& r : rejected) {
        SCOPED_TRACE(r.module);
        // These modules give the bare reason without quoting the input, unlike Int::of_string. The
        // trace label is what tells one failing row from another.
        EXPECT_EQ(message_of<Failure>(r.call), "int_of_string");
    }
    EXPECT_EQ(of_sexp_message([] { Int32::t_of_sexp(Sexp::atom("2147483648")); }),
              "int32_of_sexp: (Failure int_of_string)");
    EXPECT_EQ(of_sexp_message([] { Int64::t_of_sexp(Sexp::list({})); }),
              "int64_of_sexp: atom needed");
    EXPECT_EQ(of_sexp_message([] { Nativeint::t_of_sexp(Sexp::atom("x")); }),
              "nativeint_of_sexp: (Failure int_of_string)");
}

// Keeping 30 bits makes hashes non-negative and equal for -1 at both widths tested, 2^30 - 1.
// INT64_MIN has only its top bit set, so its hash is 0.
TEST(Int, HashIsTheLow30Bits) {
    EXPECT_EQ(Int::hash(-1), 1073741823);
    EXPECT_EQ(Int::hash(5), 5);
    EXPECT_EQ(Int32::hash(-1), 1073741823);
    EXPECT_EQ(Int64::hash(INT64_MIN), 0);
}

TEST(Int, TextAndComparison) {
    EXPECT_EQ(Int::to_string(Int::min_value), "-4611686018427387904");
    EXPECT_EQ(Int32::to_string(INT32_MIN), "-2147483648");
    EXPECT_EQ(Int::compare(3, 5), -1);
    EXPECT_EQ(Int::descending(3, 5), 1);
    // The lower bound is inclusive: 5 counts as between 5 and 6.
    EXPECT_TRUE(Int::between(5, 5, 6));
    EXPECT_EQ(Int::sexp_of_t(1234567), Sexp::atom("1234567"));
    EXPECT_EQ(Int32::sexp_of_t(-5), Sexp::atom("-5"));
}

// The native int's text writers write what `of_string` and `t_of_sexp` read back and refuse,
// before writing, a value past 63 bits with the reader's failure; Int64 keeps its 64 bits.
TEST(Int, TextWritersRefuseWhatTheReaderRefuses) {
    struct row {
        const char* writer;
        std::function<int64_t(int64_t)> round_trip;
    };
    const row rows[] = {
        {"to_string", [](int64_t n) { return Int::of_string(Int::to_string(n)); }},
        {"to_string_hum", [](int64_t n) { return Int::of_string(Int::to_string_hum(n)); }},
        {"sexp_of_t", [](int64_t n) { return Int::t_of_sexp(Int::sexp_of_t(n)); }},
    };
    for (const row& r : rows) {
        for (int64_t n : {Int::max_value, Int::min_value, int64_t{-1}}) {
            SCOPED_TRACE(std::string(r.writer) + " " + std::to_string(n));
            EXPECT_EQ(r.round_trip(n), n);
        }
        // Plain C++ addition is used on purpose here: it yields 2^62, outside the range, where
        // Int::add would wrap back to min_value.
        for (int64_t n : {Int::max_value + 1, Int::min_value - 1, INT64_MAX, INT64_MIN}) {
            SCOPED_TRACE(std::string(r.writer) + " " + std::to_string(n));
            // The bare message shows that the writer threw. Had the text reached Int::of_string,
            // the message would have started with "Int.of_string:" and quoted the input.
            EXPECT_EQ(message_of<Failure>([&] { r.round_trip(n); }), "int_of_string");
        }
    }
    EXPECT_EQ(Int64::of_string(Int64::to_string(INT64_MIN)), INT64_MIN);
    EXPECT_EQ(Int64::t_of_sexp(Int64::sexp_of_t(INT64_MAX)), INT64_MAX);
}

TEST(Int, FloatConversions) {
    EXPECT_EQ(Int64::bits_of_float(1.0), 4607182418800017408);
    EXPECT_EQ(Int64::float_of_bits(4607182418800017408), 1.0);
    EXPECT_EQ(Int32::bits_of_float(1.0), 1065353216);
    EXPECT_EQ(Int32::float_of_bits(1065353216), 1.0);
    // The argument is a double and is rounded to single precision first, so 0.1 comes back as the
    // nearest float, not as the original double.
    EXPECT_EQ(Int32::float_of_bits(Int32::bits_of_float(0.1)), static_cast<double>(0.1f));
    EXPECT_EQ(Int::of_float(3.9), 3);
    EXPECT_EQ(Int::of_float(-3.9), -3);
    // Int throws for nan, whereas the fixed-width modules and Nativeint return their lowest value
    // for the same input, as the loop below checks.
    EXPECT_EQ(message_of<Invalid_argument>([] { Int::of_float(Float::nan); }),
              "Float.to_int on nan or inf");
    const double specials[] = {Float::nan, Float::infinity, Float::negative_infinity, 1e300,
                               -1e300};
    for (double x : specials) {
        SCOPED_TRACE(x);
        EXPECT_EQ(Int32::of_float(x), INT32_MIN);
        EXPECT_EQ(Int64::of_float(x), INT64_MIN);
        EXPECT_EQ(Nativeint::of_float(x), INT64_MIN);
    }
    // Truncation toward zero comes before the range matters, so 2147483647.9 still fits. Adding
    // 0.1 more gives 2^31, which is out of range and yields INT32_MIN. The next input,
    // -2147483648.9, truncates to INT32_MIN as a proper result, so the return value alone does not
    // reveal an out-of-range input.
    EXPECT_EQ(Int32::of_float(2147483647.9), INT32_MAX);
    EXPECT_EQ(Int32::of_float(2147483648.0), INT32_MIN);
    EXPECT_EQ(Int32::of_float(-2147483648.9), INT32_MIN);
    EXPECT_EQ(Int64::of_float(-9223372036854775808.0), INT64_MIN);
    EXPECT_EQ(Int::to_float(1 << 20), 1048576.0);
}

TEST(Int, KindConversions) {
    EXPECT_EQ(Int::to_int32(2147483648), std::nullopt);
    EXPECT_EQ(Int32::to_int(INT32_MIN), INT32_MIN);
    EXPECT_EQ(Int64::to_int(INT64_MAX), std::nullopt);
    EXPECT_EQ(Nativeint::to_int32(1), 1);
    EXPECT_EQ(Int63::to_int(Int63::max_value), Int::max_value);
    // Int63 wraps at the same point as Int, since both have the same max_value.
    EXPECT_EQ(Int63::add(Int63::max_value, 1), Int63::min_value);
    EXPECT_EQ(Int63::of_string("0x1F"), 31);
}

// Each module reads back its own range in the shared variable-length code; the native int's
// reader refuses what needs all 64 bits.
TEST(Int, BinaryConvertersHoldEachModulesRange) {
    using bin_test::dump;
    using bin_test::load;
    for (int64_t v : {int64_t{0}, int64_t{-1}, Int::max_value, Int::min_value}) {
        EXPECT_EQ(load<Int::Bin_io>(dump<Int::Bin_io>(v)), v);
    }
    for (int32_t v : {INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(load<Int32::Bin_io>(dump<Int32::Bin_io>(v)), v);
    }
    // Int::max_value + 1 is 2^62, the smallest positive value that needs all 64 bits, so it tests
    // the native int's refusal right at the boundary.
    for (int64_t v : {INT64_MIN, INT64_MAX, Int::max_value + 1}) {
        SCOPED_TRACE(v);
        EXPECT_EQ(dump<Int64::Bin_io>(v), dump<Nativeint::Bin_io>(v));
        EXPECT_EQ(load<Int64::Bin_io>(dump<Int64::Bin_io>(v)), v);
        EXPECT_EQ(load<Nativeint::Bin_io>(dump<Nativeint::Bin_io>(v)), v);
        // The bytes are well formed and the other two readers accept them; only the range check
        // fails. The reported position is the start of the value, not the end of the bytes
        // consumed.
        EXPECT_EQ(bin_test::read_failure<Int::Bin_io>(dump<Int64::Bin_io>(v)), "Int_overflow at 0");
    }
}

}  // namespace
}  // namespace plinth
