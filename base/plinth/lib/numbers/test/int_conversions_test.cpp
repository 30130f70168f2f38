/*
 * Checks digit grouping, range-checked conversion between integer kinds, and the switch that
 * selects how ints are written as s-expressions. The native int here is a 63-bit value carried in
 * an int64_t, so its limits are -2^62 and 2^62 - 1, and many expected values sit on or just beyond
 * them. The style switch is shared mutable state, so the test that changes it also puts it back.
 */
#include "base/plinth/lib/numbers/int_conversions.hpp"

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/numbers/int.hpp"

namespace plinth {
namespace {

using test::message_of;
namespace Sexp = parenlib::Sexp;
namespace C = Int_conversions;

// Groups of three are counted from the right and a leading sign is kept out of the count. That is
// why "-123456" becomes "-123_456", with no delimiter straight after the sign, and why a lone sign
// comes back unchanged.
TEST(IntConversions, InsertUnderscores) {
    struct row {
        std::string input, expected;
    };
    const row rows[] = {
        {"", ""},
        {"1", "1"},
        {"12", "12"},
        {"123", "123"},
        {"1234", "1_234"},
        {"12345", "12_345"},
        {"123456", "123_456"},
        {"1234567", "1_234_567"},
        {"12345678", "12_345_678"},
        {"123456789", "123_456_789"},
        {"1234567890", "1_234_567_890"},
        {"+", "+"},
        {"-", "-"},
        {"-12", "-12"},
        {"-123", "-123"},
        {"+999", "+999"},
        {"-1234", "-1_234"},
        {"+1234567890", "+1_234_567_890"},
        {"-123456", "-123_456"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.input);
        EXPECT_EQ(C::insert_underscores(r.input), r.expected);
    }
    EXPECT_EQ(C::insert_delimiter("1234567", ','), "1,234,567");
}

TEST(IntConversions, HumanTextOfTheLimits) {
    EXPECT_EQ(Int::to_string_hum(Int::min_value), "-4_611_686_018_427_387_904");
    EXPECT_EQ(Int::to_string_hum(1234567, {.delimiter = ','}), "1,234,567");
}

// The plain forms return nullopt out of range, while the _exn forms throw a message naming both
// kinds and the value. For int the first rejected positive value is 4611686018427387904, which is
// 2^62, although it fits easily in the int64_t carrying it.
TEST(IntConversions, CheckedConversionsAtTheirLimits) {
    EXPECT_EQ(C::int_to_int32(2147483647), 2147483647);
    EXPECT_EQ(C::int_to_int32(-2147483648), -2147483648);
    EXPECT_EQ(C::int_to_int32(2147483648), std::nullopt);
    EXPECT_EQ(message_of<parenlib::Failure>([] { C::int_to_int32_exn(2147483648); }),
              "conversion from int to int32 failed: 2147483648 is out of range");
    EXPECT_EQ(C::int64_to_int(4611686018427387904), std::nullopt);
    EXPECT_EQ(C::int64_to_int(-4611686018427387904), -4611686018427387904);
    EXPECT_EQ(C::int64_to_int(-4611686018427387905), std::nullopt);
    EXPECT_EQ(C::nativeint_to_int(4611686018427387904), std::nullopt);
    EXPECT_EQ(C::nativeint_to_int(4611686018427387903), 4611686018427387903);
    EXPECT_EQ(message_of<parenlib::Failure>([] { C::int64_to_int_exn(INT64_MIN); }),
              "conversion from int64 to int failed: -9223372036854775808 is out of range");
    EXPECT_EQ(message_of<parenlib::Failure>([] { C::nativeint_to_int32_exn(-2147483649); }),
              "conversion from nativeint to int32 failed: -2147483649 is out of range");
    EXPECT_EQ(message_of<parenlib::Failure>([] { C::int64_to_int32_exn(INT64_MAX); }),
              "conversion from int64 to int32 failed: 9223372036854775807 is out of range");
    EXPECT_EQ(C::int32_to_int(INT32_MIN), INT32_MIN);
    // Both kinds are 64 bits wide, so even the lowest value converts without throwing.
    EXPECT_EQ(C::int64_to_nativeint_exn(INT64_MIN), INT64_MIN);
}

TEST(IntConversions, SexpStyleSwitch) {
    EXPECT_EQ(Int::sexp_of_t(1234567), Sexp::atom("1234567"));
    // Takes effect on later sexp_of_t calls throughout the process. The first expectation above
    // therefore relies on the style still being No_underscores when this test starts.
    C::int_sexp_style = C::sexp_style::Underscores;
    EXPECT_EQ(Int::sexp_of_t(1234567), Sexp::atom("1_234_567"));
    EXPECT_EQ(Int::sexp_of_t(-42), Sexp::atom("-42"));
    // Restores the style for whatever runs next. The checks above are EXPECT, not ASSERT, so a
    // mismatch there does not skip this line.
    C::int_sexp_style = C::sexp_style::No_underscores;
    // Reading does not depend on the style: underscores are accepted even while writing omits
    // them.
    EXPECT_EQ(Int::t_of_sexp(Sexp::atom("1_234_567")), 1234567);
}

}  // namespace
}  // namespace plinth
