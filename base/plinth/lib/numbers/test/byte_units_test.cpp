/*
 * Pins down byte quantities that carry a preferred measure: how they convert, print, parse,
 * compare and serialise. The amount is held in bytes as a double, and the measure decides how it
 * is shown. Two values may therefore be equal and still print differently, which is why several
 * tests check the text or the measure beside the byte count.
 */
#include "base/plinth/lib/numbers/byte_units.hpp"

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/numbers/float.hpp"

namespace plinth {
namespace {

using test::message_of;
using test::of_sexp_message;
namespace Sexp = parenlib::Sexp;
using M = Byte_units::Measure::t;

// The factors are powers of 1024, and a word is 8 bytes: 1.5 kilobytes is 1.5 * 1024 = 1536 bytes,
// and 16 bytes are 2 words.
TEST(ByteUnits, CreateAndAccessors) {
    const Byte_units::t k = Byte_units::create(M::Kilobytes, 1.5);
    EXPECT_EQ(Byte_units::bytes(k), 1536.0);
    EXPECT_EQ(Byte_units::kilobytes(k), 1.5);
    EXPECT_EQ(Byte_units::megabytes(Byte_units::create(M::Gigabytes, 1)), 1024.0);
    EXPECT_EQ(Byte_units::gigabytes(Byte_units::create(M::Megabytes, 512)), 0.5);
    EXPECT_EQ(Byte_units::words(Byte_units::create(M::Bytes, 16)), 2.0);
}

TEST(ByteUnits, TextForms) {
    struct row {
        Byte_units::t value;
        std::string text;
    };
    // Sums and differences take the smaller of the two measures, whichever side it is on: 1m + 1k
    // is 1024 + 1 = 1025k, 1k + 1w is 128 + 1 = 129w, and 3m - 1g is 3 - 1024 = -1021m. Scaling
    // keeps the measure. Numbers show six significant digits, and 1024b is not promoted to 1k.
    const row rows[] = {
        {Byte_units::create(M::Kilobytes, 1.5), "1.5k"},
        {Byte_units::create(M::Bytes, 1e6), "1e+06b"},
        {Byte_units::create(M::Bytes, 1234567.0), "1.23457e+06b"},
        {Byte_units::create(M::Megabytes, 1) + Byte_units::create(M::Kilobytes, 1), "1025k"},
        {Byte_units::create(M::Kilobytes, 1) + Byte_units::create(M::Words, 1), "129w"},
        {Byte_units::create(M::Kilobytes, 2) * 1.5, "3k"},
        {Byte_units::create(M::Gigabytes, 1) / 0.0, "infg"},
        {Byte_units::create(M::Megabytes, 3) - Byte_units::create(M::Gigabytes, 1), "-1021m"},
        {Byte_units::create(M::Bytes, 1024), "1024b"},
        {Byte_units::create(M::Words, 0.5), "0.5w"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(Byte_units::to_string(r.value), r.text);
    }
    // Text is lossy: 1234567 bytes prints as 1.23457e+06b, which reads back as 1234570.
    EXPECT_EQ(Byte_units::bytes(Byte_units::of_string("1.23457e+06b")), 1234570.0);
}

TEST(ByteUnits, OfString) {
    struct row {
        std::string text;
        M measure;
        double bytes;
    };
    // The unit letter may have either case, and underscores in the number are dropped, so "1_0b"
    // is 10 bytes. "1.5m" is 1.5 * 1048576 = 1572864.
    const row rows[] = {
        {"2W", M::Words, 16.0},
        {"1.5K", M::Kilobytes, 1536.0},
        {"1.5k", M::Kilobytes, 1536.0},
        {"-1k", M::Kilobytes, -1024.0},
        {"1_0b", M::Bytes, 10.0},
        {"1.5m", M::Megabytes, 1572864.0},
        {"2g", M::Gigabytes, 2147483648.0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        const Byte_units::t v = Byte_units::of_string(r.text);
        EXPECT_EQ(v.preferred_measure, r.measure);
        EXPECT_EQ(v.bytes, r.bytes);
    }
}

TEST(ByteUnits, OfStringFailures) {
    // Starts with the quote that closes the input. The row for the empty input writes both quotes
    // itself, so it drops this one with substr(1).
    const std::string p = "' passed to Byte_units.of_string - ";
    struct row {
        std::string text, expected;
    };
    // The last character is taken as the unit, so "12" is the number 1 with unit 2. In "xq" both
    // halves are bad and the number is the one reported, so it is converted before the unit is
    // judged. The unit is shown in lower case: "1X" complains of x.
    const row rows[] = {
        {"", "''" + p.substr(1) + "too short"},
        {"k", "'k" + p + "too short"},
        {"12", "'12" + p + "illegal extension 2"},
        {"xk", "'xk" + p + "x cannot be converted to float "},
        {"xq", "'xq" + p + "x cannot be converted to float "},
        {"1X", "'1X" + p + "illegal extension x"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(message_of<parenlib::Invalid_argument>([&] { Byte_units::of_string(r.text); }),
                  r.expected);
    }
}

TEST(ByteUnits, EqualityAndHashLookAtBytesOnly) {
    const Byte_units::t k = Byte_units::create(M::Kilobytes, 1);
    const Byte_units::t b = Byte_units::create(M::Bytes, 1024);
    EXPECT_EQ(Byte_units::compare(k, b), 0);
    EXPECT_TRUE(Byte_units::equal(k, b));
    EXPECT_EQ(Byte_units::hash(k), Byte_units::hash(b));
    // Equal values keep their own measure, so replacing one by the other in a container can change
    // what is printed.
    EXPECT_EQ(Byte_units::to_string(k), "1k");
    EXPECT_EQ(Byte_units::to_string(b), "1024b");
    EXPECT_EQ(Byte_units::compare(b, Byte_units::create(M::Bytes, 1025)), -1);
    // 0.0 and -0.0 compare equal as doubles, so their hashes must agree although their bits
    // differ.
    EXPECT_EQ(Byte_units::hash(Byte_units::create(M::Bytes, 0.0)),
              Byte_units::hash(Byte_units::create(M::Kilobytes, -0.0)));
}

TEST(ByteUnits, SexpForms) {
    EXPECT_EQ(Byte_units::sexp_of_t(Byte_units::create(M::Kilobytes, 1.5)),
              Sexp::list({Sexp::atom("Kilobytes"), Sexp::atom("1.5")}));
    // Two input shapes are read, the compact atom and the tagged list, while writing gives the
    // list.
    const Byte_units::t a = Byte_units::t_of_sexp(Sexp::atom("1k"));
    const Byte_units::t l =
        Byte_units::t_of_sexp(Sexp::list({Sexp::atom("Kilobytes"), Sexp::atom("1")}));
    EXPECT_EQ(Byte_units::compare(a, l), 0);
    // `compare` looks at bytes alone, so the text is needed to show that both shapes yield the
    // same measure.
    EXPECT_EQ(Byte_units::to_string(a), Byte_units::to_string(l));
    EXPECT_EQ(Byte_units::bytes(Byte_units::t_of_sexp(Sexp::atom("1.5m"))), 1572864.0);
    EXPECT_EQ(Byte_units::Measure::sexp_of_t(M::Words), Sexp::atom("Words"));
    EXPECT_EQ(Byte_units::Measure::t_of_sexp(Sexp::atom("Gigabytes")), M::Gigabytes);
}

TEST(ByteUnits, SexpFailures) {
    const std::string ext = "byte_units.External.t_of_sexp";
    const std::string mea = "byte_units.Measure.t_of_sexp";
    struct row {
        Sexp::t input;
        bool measure;
        std::string expected;
    };
    // `measure` picks the reader under test. Tags must match in case, so "kilobytes" and "bytes"
    // are unknown. Under the measure reader (Bytes) is a known tag wrongly put in a list, whereas
    // (Pages) fails as unknown, so the tag is looked up before its shape is judged. A bad number
    // inside a list keeps the float reader's own message, without a prefix.
    const row rows[] = {
        {Sexp::atom("xk"), false,
         "'xk' passed to Byte_units.of_string - x cannot be converted to float "},
        {Sexp::list({}), false, ext + ": the empty list is an invalid polymorphic variant"},
        {Sexp::list({Sexp::list({})}), false,
         ext + ": a nested list is an invalid polymorphic variant"},
        {Sexp::list({Sexp::atom("Kilobytes")}), false,
         ext + ": polymorphic variant tag \"Kilobytes\" has incorrect number of arguments"},
        {Sexp::list({Sexp::atom("Bytes"), Sexp::atom("1"), Sexp::atom("2")}), false,
         ext + ": polymorphic variant tag \"Bytes\" has incorrect number of arguments"},
        {Sexp::list({Sexp::atom("kilobytes"), Sexp::atom("1")}), false,
         ext + ": no matching variant found"},
        {Sexp::list({Sexp::atom("Bytes"), Sexp::atom("x")}), false,
         "float_of_sexp: (Failure float_of_string)"},
        {Sexp::atom("bytes"), true, mea + ": no matching variant found"},
        {Sexp::list({Sexp::atom("Bytes")}), true,
         mea + ": polymorphic variant does not take arguments"},
        {Sexp::list({}), true, mea + ": the empty list is an invalid polymorphic variant"},
        {Sexp::list({Sexp::list({})}), true,
         mea + ": a nested list is an invalid polymorphic variant"},
        {Sexp::list({Sexp::atom("Pages")}), true, mea + ": no matching variant found"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.expected);
        if (r.measure) {
            EXPECT_EQ(of_sexp_message([&] { Byte_units::Measure::t_of_sexp(r.input); }),
                      r.expected);
        } else {
            EXPECT_EQ(of_sexp_message([&] { Byte_units::t_of_sexp(r.input); }), r.expected);
        }
    }
}

}  // namespace
}  // namespace plinth
