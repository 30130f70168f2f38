/*
 * Tests packing integers, floats and padded text into fixed-width fields of a string, in both byte
 * orders. Operations with different signatures are wrapped into a uniform Pair, and families()
 * groups these with values they must accept, so the round-trip and bounds tests run the same loops
 * over them. The remaining tests give explicit bytes, values and error texts. They separate two
 * kinds of failure: a value out of range is refused before anything is written, while a position
 * out of bounds may be noticed after part of the field has been stored.
 */
#include "base/plinth/lib/bytes/binary_packing.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/bytes/detail/binary_packing_offset.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"

namespace plinth {
namespace {

namespace P = Binary_packing;
using P::byte_order;
constexpr byte_order BE = byte_order::Big_endian;
constexpr byte_order LE = byte_order::Little_endian;

using Pack = std::function<void(std::string&, int64_t, int64_t)>;
using Unpack = std::function<int64_t(const std::string&, int64_t)>;

using Generic_pack = void (*)(byte_order, std::string&, int64_t, int64_t);
using Generic_unpack = int64_t (*)(byte_order, const std::string&, int64_t);
using Fixed_pack = void (*)(std::string&, int64_t, int64_t);
using Fixed_unpack = int64_t (*)(const std::string&, int64_t);

// One pair of operations over native integers, in one byte order.
struct Pair {
    // Names the pair in failure messages, since the loops would otherwise not show which operation
    // failed.
    std::string name;
    // Size of the field in bytes; the tests derive the untouched tail and the first bad position
    // from it.
    int width;
    Pack pack;
    Unpack unpack;
};

// Fixes the byte order inside two lambdas, so that a function taking the order as an argument gets
// the same signature as one with the order built in. The captures are copies, because the lambdas
// outlive this call.
Pair ordered(const std::string& name, int w, Generic_pack pack, Generic_unpack unpack,
             byte_order o) {
    return {name + (o == BE ? " BE" : " LE"), w,
            [=](std::string& b, int64_t p, int64_t n) { pack(o, b, p, n); },
            [=](const std::string& b, int64_t p) { return unpack(o, b, p); }};
}

// The signatures already match, so the function pointers are stored without a wrapper.
Pair fixed(std::string name, int w, Fixed_pack pack, Fixed_unpack unpack) {
    return {std::move(name), w, pack, unpack};
}

// Built by hand because these functions take int32_t instead of int64_t. The cast narrows before
// packing, so a value outside 32 bits would not raise here, and the list used with this pair stays
// within that range.
Pair int32_pair(byte_order o) {
    return {std::string("signed_32") + (o == BE ? " BE" : " LE"), 4,
            [=](std::string& b, int64_t p, int64_t n) {
                P::pack_signed_32(o, b, p, static_cast<int32_t>(n));
            },
            [=](const std::string& b, int64_t p) { return int64_t{P::unpack_signed_32(o, b, p)}; }};
}

// Each pair is run with each value of its family, so a value belongs here only if all the pairs
// accept it.
struct Family {
    std::vector<Pair> pairs;
    std::vector<int64_t> values;
};

// The pair with the order as an argument, in both orders, and the fixed-order pairs.
std::vector<Pair> orders(const std::string& name, int w, Generic_pack pack, Generic_unpack unpack,
                         std::vector<std::pair<Fixed_pack, Fixed_unpack>> fixed_pairs) {
    std::vector<Pair> pairs = {ordered(name, w, pack, unpack, BE),
                               ordered(name, w, pack, unpack, LE)};
    // The suffix follows the position in the list: big-endian functions first, little-endian
    // second. Swapping them would mislabel failures. The list may be empty, as for signed_64_int.
    for (size_t i = 0; i < fixed_pairs.size(); ++i) {
        pairs.push_back(fixed(name + (i == 0 ? "_big_endian" : "_little_endian"), w,
                              fixed_pairs[i].first, fixed_pairs[i].second));
    }
    return pairs;
}

// Builds the table shared by the round-trip test and the two position tests. The position tests
// pack 0 with every pair, so a new family has to accept 0, or its range error would hide the
// bounds error.
std::vector<Family> families() {
    std::vector<Family> f;
    // A single byte has no byte order, so the 8-bit families hold one pair instead of four.
    f.push_back({{fixed("unsigned_8", 1, P::pack_unsigned_8, P::unpack_unsigned_8)},
                 {0, 1, 127, 128, 255}});
    f.push_back({{fixed("signed_8", 1, P::pack_signed_8, P::unpack_signed_8)},
                 {-128, -127, -15, -1, 0, 1, 15, 127}});
    f.push_back({orders("unsigned_16", 2, P::pack_unsigned_16, P::unpack_unsigned_16,
                        {{P::pack_unsigned_16_big_endian, P::unpack_unsigned_16_big_endian},
                         {P::pack_unsigned_16_little_endian, P::unpack_unsigned_16_little_endian}}),
                 {0, 32767, 32768, 65535, 0x3F20, 0x7F20, 0xEF20}});
    f.push_back({orders("signed_16", 2, P::pack_signed_16, P::unpack_signed_16,
                        {{P::pack_signed_16_big_endian, P::unpack_signed_16_big_endian},
                         {P::pack_signed_16_little_endian, P::unpack_signed_16_little_endian}}),
                 {-32768, -32544, -31420, -255, -1, 0, 1, 255, 31420, 32767}});
    // Values above 2147483647 have the top bit set and would come back negative if the reader
    // sign-extended them.
    f.push_back(
        {orders("unsigned_32_int", 4, P::pack_unsigned_32_int, P::unpack_unsigned_32_int,
                {{P::pack_unsigned_32_int_big_endian, P::unpack_unsigned_32_int_big_endian},
                 {P::pack_unsigned_32_int_little_endian, P::unpack_unsigned_32_int_little_endian}}),
         {0, 0x3F203040, 0x7F203040, 2147483647, 2147483648, 4294967295}});
    f.push_back(
        {orders("signed_32_int", 4, P::pack_signed_32_int, P::unpack_signed_32_int,
                {{P::pack_signed_32_int_big_endian, P::unpack_signed_32_int_big_endian},
                 {P::pack_signed_32_int_little_endian, P::unpack_signed_32_int_little_endian}}),
         {-2147483648, -0x7F203040, 0, 0x3F203040, 0x7F203040, 2147483647}});
    // 0x89ABCDF0 is cast to int32_t to get the negative number with that bit pattern.
    f.push_back({{int32_pair(BE), int32_pair(LE)},
                 {std::numeric_limits<int32_t>::min(), static_cast<int32_t>(0x89ABCDF0u), -255, -1,
                  0, 1, 0x76543210, std::numeric_limits<int32_t>::max()}});
    f.push_back({orders("signed_64", 8, P::pack_signed_64, P::unpack_signed_64,
                        {{P::pack_signed_64_big_endian, P::unpack_signed_64_big_endian},
                         {P::pack_signed_64_little_endian, P::unpack_signed_64_little_endian}}),
                 {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), 0, -255,
                  -1, 1, 0x3F20304050607080, 0x7F20304050607080, -0x7F20304050607080,
                  static_cast<int64_t>(0x876543210FEDCBAAull), 0x789ABCDEF0123456}});
    // The _int form covers -2^62 to 2^62 - 1, so its list stops there, while signed_64 above runs
    // to the limits of int64_t.
    f.push_back({orders("signed_64_int", 8, P::pack_signed_64_int, P::unpack_signed_64_int, {}),
                 {-(int64_t{1} << 62), -1, 0, 1, (int64_t{1} << 62) - 1}});
    return f;
}

// Every value round-trips at position 3 of a 13-byte buffer, touching only its field.
TEST(Binary_packing, RoundTripsTouchOnlyTheField) {
    for (const Family& fam : families()) {
        for (const Pair& p : fam.pairs) {
            for (int64_t v : fam.values) {
                // The widest field, 8 bytes, covers positions 3 to 10 and leaves two guard bytes
                // behind it; narrower fields leave more.
                std::string buf(13, '.');
                p.pack(buf, 3, v);
                EXPECT_EQ(p.unpack(buf, 3), v) << p.name << " " << v;
                EXPECT_EQ(buf.substr(0, 3), "...") << p.name;
                // After the 3 bytes in front and the field itself, 10 - width dots must remain.
                EXPECT_EQ(buf.substr(3 + p.width), std::string(10 - p.width, '.')) << p.name;
            }
        }
    }
}

// Packed in one order and read in the other: the byte-reversed value.
TEST(Binary_packing, CrossOrder) {
    struct Case {
        std::string what;
        std::function<int64_t(std::string&)> run;
        int64_t expected;
    };
    std::vector<Case> cases = {
        {"u16",
         [](std::string& b) {
             // Stored as 3F 20, which read from the low byte up is 0x203F.
             P::pack_unsigned_16(BE, b, 0, 0x3F20);
             return P::unpack_unsigned_16(LE, b, 0);
         },
         0x203F},
        {"s16 0x7F20",
         [](std::string& b) {
             // Stored as 20 7F, which the big-endian reader takes as 0x207F = 8319.
             P::pack_signed_16_little_endian(b, 0, 0x7F20);
             return P::unpack_signed_16_big_endian(b, 0);
         },
         8319},
        {"s16 -32544",
         [](std::string& b) {
             // -32544 is 0x80E0, stored as E0 80. Read the other way it is 0xE080, whose top bit
             // is set, so the result is 57472 - 65536 = -8064.
             P::pack_signed_16(LE, b, 0, -32544);
             return P::unpack_signed_16(BE, b, 0);
         },
         -8064},
        {"u32",
         [](std::string& b) {
             P::pack_unsigned_32_int_big_endian(b, 0, 0x3F203040);
             return P::unpack_unsigned_32_int_little_endian(b, 0);
         },
         0x4030203F},
    };
    for (const Case& c : cases) {
        std::string buf(8, '\0');
        EXPECT_EQ(c.run(buf), c.expected) << c.what;
    }
}

// Signed writers and unsigned readers must agree on two's complement: -1 reads back as the largest
// unsigned value of the same width. The same buffer is reused, each step overwriting the bytes it
// then checks.
TEST(Binary_packing, MinusOneIsAllOnes) {
    std::string b(8, '\0');
    P::pack_signed_8(b, 0, -1);
    EXPECT_EQ(P::unpack_unsigned_8(b, 0), 255);
    P::pack_signed_16(BE, b, 0, -1);
    EXPECT_EQ(b.substr(0, 2), "\xff\xff");
    EXPECT_EQ(P::unpack_unsigned_16(BE, b, 0), 65535);
    P::pack_signed_32_int(LE, b, 0, -1);
    EXPECT_EQ(P::unpack_unsigned_32_int(LE, b, 0), 4294967295);
    P::pack_signed_64(BE, b, 0, -1);
    EXPECT_EQ(b, std::string(8, '\xff'));
}

TEST(Binary_packing, OutOfRangeRaisesAndWritesNothing) {
    struct Case {
        std::function<void(std::string&)> pack;
        std::string raised;
    };
    // These two return a packer bound to one value, so the 8-bit rows below need to give just the
    // number.
    auto u8 = [](int64_t n) { return [n](std::string& b) { P::pack_unsigned_8(b, 0, n); }; };
    auto s8 = [](int64_t n) { return [n](std::string& b) { P::pack_signed_8(b, 0, n); }; };
    // The numeric rows take the first value beyond a limit, such as 256 and -1 for unsigned_8. The
    // exception is named after the width and sign, so the byte order and the _int suffix do not
    // appear in it. The last row puts six characters into a field of five.
    std::vector<Case> cases = {
        {u8(256), "(binary_packing.Pack_unsigned_8_argument_out_of_range 256)"},
        {u8(-1), "(binary_packing.Pack_unsigned_8_argument_out_of_range -1)"},
        {s8(128), "(binary_packing.Pack_signed_8_argument_out_of_range 128)"},
        {s8(-129), "(binary_packing.Pack_signed_8_argument_out_of_range -129)"},
        {[](std::string& b) { P::pack_unsigned_16_little_endian(b, 0, 65536); },
         "(binary_packing.Pack_unsigned_16_argument_out_of_range 65536)"},
        {[](std::string& b) { P::pack_signed_16(BE, b, 0, 32768); },
         "(binary_packing.Pack_signed_16_argument_out_of_range 32768)"},
        {[](std::string& b) { P::pack_signed_16_big_endian(b, 0, -32769); },
         "(binary_packing.Pack_signed_16_argument_out_of_range -32769)"},
        {[](std::string& b) { P::pack_unsigned_32_int(BE, b, 0, 4294967296); },
         "(binary_packing.Pack_unsigned_32_argument_out_of_range 4294967296)"},
        {[](std::string& b) { P::pack_unsigned_32_int_little_endian(b, 0, -1); },
         "(binary_packing.Pack_unsigned_32_argument_out_of_range -1)"},
        {[](std::string& b) { P::pack_signed_32_int_big_endian(b, 0, 2147483648); },
         "(binary_packing.Pack_signed_32_argument_out_of_range 2147483648)"},
        {[](std::string& b) { P::pack_signed_32_int(LE, b, 0, -2147483649); },
         "(binary_packing.Pack_signed_32_argument_out_of_range -2147483649)"},
        {[](std::string& b) { P::pack_padded_fixed_string(b, 1, 5, "abcdef", {.padding = '.'}); },
         "(binary_packing.Pack_padded_fixed_string_argument_too_long(s abcdef)longer_than(len "
         "5))"},
    };
    for (const Case& c : cases) {
        // Eight bytes are enough for every field used above, so the value is the sole reason to
        // fail, and comparing the buffer shows that it was checked before the first store.
        std::string buf = "12345678";
        EXPECT_EQ(test::raised([&] { c.pack(buf); }), c.raised);
        EXPECT_EQ(buf, "12345678");
    }
}

// Each exception prints the value it rejected, whatever its width.
TEST(Binary_packing, OutOfRangePrintsAValuePastTheNativeInt) {
    struct Packer {
        // Inserted into the expected exception name, so it has to match the spelling there and not
        // that of the function.
        std::string name;
        std::function<void(std::string&, int64_t)> pack;
    };
    const Packer packers[] = {
        {"unsigned_8", [](std::string& b, int64_t n) { P::pack_unsigned_8(b, 0, n); }},
        {"signed_8", [](std::string& b, int64_t n) { P::pack_signed_8(b, 0, n); }},
        {"unsigned_16",
         [](std::string& b, int64_t n) { P::pack_unsigned_16_little_endian(b, 0, n); }},
        {"signed_16", [](std::string& b, int64_t n) { P::pack_signed_16(BE, b, 0, n); }},
        {"unsigned_32", [](std::string& b, int64_t n) { P::pack_unsigned_32_int(BE, b, 0, n); }},
        {"signed_32", [](std::string& b, int64_t n) { P::pack_signed_32_int(LE, b, 0, n); }},
    };
    // The two ends of int64_t and the first values outside -2^62 to 2^62 - 1. They must be printed
    // in full, without being cut to the narrower range.
    const std::pair<int64_t, std::string> values[] = {
        {INT64_MAX, "9223372036854775807"},
        {INT64_MIN, "-9223372036854775808"},
        {int64_t{1} << 62, "4611686018427387904"},
        {-(int64_t{1} << 62) - 1, "-4611686018427387905"},
    };
    for (const auto& [n, text] : values) {
        for (const Packer& p : packers) {
            std::string buf = "12345678";
            EXPECT_EQ(test::raised([&] { p.pack(buf, n); }),
                      "(binary_packing.Pack_" + p.name + "_argument_out_of_range " + text + ")");
            EXPECT_EQ(buf, "12345678");
        }
        // The message gives the byte number before the width, the reverse of the argument order.
        EXPECT_EQ(test::raised([&] { P::detail::offset(8, BE, n); }),
                  "(binary_packing.Binary_packing_invalid_byte_number " + text + " 8)");
    }
}

// Byte numbers run from 0 (most significant) to the width less one; outside that the offset
// computation raises with (byte number, width).
TEST(Binary_packing, OffsetOfByteNumber) {
    // In big-endian order the offset is the byte number itself; in little-endian order it is width
    // - 1 - number, so byte 0 of 4 is at offset 3.
    EXPECT_EQ(P::detail::offset(4, BE, 0), 0);
    EXPECT_EQ(P::detail::offset(4, LE, 0), 3);
    EXPECT_EQ(P::detail::offset(8, BE, 7), 7);
    EXPECT_EQ(P::detail::offset(8, LE, 7), 0);
    // 4 is the first number past the last byte of a 4-byte field.
    EXPECT_EQ(test::raised([] { P::detail::offset(4, BE, 4); }),
              "(binary_packing.Binary_packing_invalid_byte_number 4 4)");
    EXPECT_EQ(test::raised([] { P::detail::offset(2, LE, -1); }),
              "(binary_packing.Binary_packing_invalid_byte_number -1 2)");
}

constexpr int64_t max = std::numeric_limits<int64_t>::max();
constexpr int64_t min = std::numeric_limits<int64_t>::min();

// A field ending one byte past the end, or starting before it, raises at the first checked
// byte outside; the byte-order-specific wide packers check the two ends first.
TEST(Binary_packing, BoundsFailures) {
    std::vector<Pair> all;
    for (const Family& f : families()) {
        all.insert(all.end(), f.pairs.begin(), f.pairs.end());
    }
    for (const Pair& p : all) {
        // For width 4 the first position is 7: the field covers 7 to 10, and index 10 is just
        // outside the ten bytes. The other position, -1, starts one byte too early.
        for (int64_t pos : {int64_t{10} - p.width + 1, int64_t{-1}}) {
            std::string buf(10, '.');
            EXPECT_EQ(test::message_of<parenlib::Invalid_argument>([&] { p.pack(buf, pos, 0); }),
                      "index out of bounds")
                << p.name << " " << pos;
            EXPECT_EQ(test::message_of<parenlib::Invalid_argument>([&] { p.unpack(buf, pos); }),
                      "index out of bounds")
                << p.name << " " << pos;
        }
    }
    std::string generic(4, '.');
    // The generic packer stores from the most significant byte onwards, so 01, 02 and 03 land at 1
    // to 3 before index 4 fails. Callers must not assume an unchanged buffer after a bounds error.
    EXPECT_THROW(P::pack_signed_32_int(BE, generic, 1, 0x01020304), parenlib::Invalid_argument);
    EXPECT_EQ(generic, std::string(".\x01\x02\x03", 4));
    std::string ends(4, '.');
    // With the order built in, the first byte goes to 1 and the last is tried at 4, which fails,
    // so the middle bytes are not written.
    EXPECT_THROW(P::pack_signed_32_int_big_endian(ends, 1, 0x01020304), parenlib::Invalid_argument);
    EXPECT_EQ(ends, ".\x01..");
    std::string little(4, '.');
    EXPECT_THROW(P::pack_signed_32_int_little_endian(little, -1, 0x01020304),
                 parenlib::Invalid_argument);
    EXPECT_EQ(little, "..\x01.");  // the most significant byte at pos + 3, then pos failed
    std::string wide(8, '.');
    // The 64-bit little-endian packer starts at pos, so the least significant byte 08 is stored at
    // 1 before index 8 fails. The 32-bit one above starts at the far end instead.
    EXPECT_THROW(P::pack_signed_64_little_endian(wide, 1, 0x0102030405060708),
                 parenlib::Invalid_argument);
    EXPECT_EQ(wide, ".\x08......");
    // A float field is 8 bytes wide and fits an 8-byte buffer at position 0 alone.
    EXPECT_THROW(P::pack_float(BE, wide, 1, 1.0), parenlib::Invalid_argument);
    EXPECT_THROW(P::unpack_float(LE, wide, -1), parenlib::Invalid_argument);
}

// Positions at the ends of the integer range fail the bounds check like any other position
// outside the buffer, instead of wrapping round to an index inside it.
TEST(Binary_packing, PositionsNearTheIntegerLimits) {
    for (const Family& f : families()) {
        for (const Pair& p : f.pairs) {
            // The last one is the first position whose field ends past the integer range.
            int64_t last_end_past = max - std::max(p.width - 2, 0);
            // For width 8 the third position is max - 6: its last byte would be at max + 1, which
            // no longer fits in an int64_t. For width 1 and 2 it is max itself, repeating the
            // first position.
            for (int64_t pos : {max, max - 1, last_end_past, min, min + 1}) {
                std::string buf(10, '.');
                EXPECT_EQ(
                    test::message_of<parenlib::Invalid_argument>([&] { p.pack(buf, pos, 0); }),
                    "index out of bounds")
                    << p.name << " " << pos;
                // Unlike the bounds errors near the buffer, these fields lie wholly outside it, so
                // not even a partial write is acceptable.
                EXPECT_EQ(buf, std::string(10, '.')) << p.name << " " << pos;
                EXPECT_EQ(test::message_of<parenlib::Invalid_argument>([&] { p.unpack(buf, pos); }),
                          "index out of bounds")
                    << p.name << " " << pos;
            }
        }
    }
}

TEST(Binary_packing, FloatsAndNativeIntegerPatterns) {
    std::string b(8, '\0');
    // 1.0 is 0x3FF0000000000000 as an IEEE 754 double, and -2.5 is 0xC004000000000000, stored
    // below with its low byte first.
    P::pack_float(BE, b, 0, 1.0);
    EXPECT_EQ(b, std::string("\x3f\xf0\0\0\0\0\0\0", 8));
    P::pack_float(LE, b, 0, -2.5);
    EXPECT_EQ(b, std::string("\0\0\0\0\0\0\x04\xc0", 8));
    EXPECT_EQ(P::unpack_float(LE, b, 0), -2.5);
    // A NaN does not compare equal to itself, so the value is tested with isnan and then packed
    // again. Equal bytes show that the extra low bit survived both conversions.
    std::string nan_bits("\x7f\xf8\0\0\0\0\0\x01", 8);
    EXPECT_TRUE(std::isnan(P::unpack_float(BE, nan_bits, 0)));
    std::string back(8, '\0');
    P::pack_float(BE, back, 0, P::unpack_float(BE, nan_bits, 0));
    EXPECT_EQ(back, nan_bits);

    // 2^62 - 1 has its two top bits clear, hence the leading 3F. For -2^62 both are set, hence C0:
    // the narrower value is sign-extended to fill the field.
    P::pack_signed_64_int(BE, b, 0, (int64_t{1} << 62) - 1);
    EXPECT_EQ(b, std::string("\x3f\xff\xff\xff\xff\xff\xff\xff", 8));
    P::pack_signed_64_int(BE, b, 0, -(int64_t{1} << 62));
    EXPECT_EQ(b, std::string("\xc0\0\0\0\0\0\0\0", 8));
    struct Case {
        std::string bytes;
        int64_t value;
    };
    // Reading drops the top bit and takes the sign from the one below it, without raising. So 0x80
    // followed by zeros gives 0, 0x40 followed by zeros gives -2^62, and 0x7F followed by FF bytes
    // gives -1.
    for (const Case& c :
         std::vector<Case>{{std::string("\x80\0\0\0\0\0\0\0", 8), 0},
                           {std::string("\x40\0\0\0\0\0\0\0", 8), -(int64_t{1} << 62)},
                           {"\x7f\xff\xff\xff\xff\xff\xff\xff", -1}}) {
        EXPECT_EQ(P::unpack_signed_64_int(BE, c.bytes, 0), c.value);
    }
}

TEST(Binary_packing, PaddedText) {
    struct Case {
        std::string text;
        std::string after;
    };
    // The field covers positions 1 to 5 of the buffer, and whatever the text leaves free is filled
    // with dots. Text made of padding characters gives the same bytes as empty text, so the two
    // cannot be told apart later.
    for (const Case& c : std::vector<Case>{
             {"abcd", "1abcd.78"}, {"abcde", "1abcde78"}, {"", "1.....78"}, {"...", "1.....78"}}) {
        std::string buf = "12345678";
        P::pack_padded_fixed_string(buf, 1, 5, c.text, {.padding = '.'});
        EXPECT_EQ(buf, c.after) << c.text;
    }
    // Input buffer, the field's start and length, and the text expected after the padding is
    // removed.
    struct Unpad {
        std::string buf;
        int64_t pos, len;
        std::string out;
    };
    // Padding is removed from the end of the field alone. Positions 1 to 5 of "ab..c." hold
    // "b..c.", which becomes "b..c" with its inner dots kept, while a length of 3 gives "b..",
    // which becomes "b". A field of nothing but padding yields an empty string, and characters
    // beyond the field have no influence.
    for (const Unpad& u : std::vector<Unpad>{{"ab..c.", 1, 5, "b..c"},
                                             {"ab..c.", 1, 4, "b..c"},
                                             {"ab..c.", 1, 3, "b"},
                                             {"ab..c.", 1, 2, "b"},
                                             {"ab..c.", 1, 1, "b"},
                                             {"ab..c", 2, 3, "..c"},
                                             {"ab..cd", 2, 3, "..c"},
                                             {"ab..c", 2, 2, ""},
                                             {"ab..cd", 2, 2, ""},
                                             {"ab..c.", 2, 1, ""},
                                             {".....x", 0, 6, ".....x"},
                                             {".....x", 0, 5, ""}}) {
        EXPECT_EQ(P::unpack_padded_fixed_string(u.buf, u.pos, u.len, {.padding = '.'}), u.out)
            << u.buf << " " << u.pos << " " << u.len;
    }
    // Without an explicit option, the padding is the zero byte for both packing and unpacking.
    std::string nul(4, 'x');
    P::pack_padded_fixed_string(nul, 0, 4, "ab");
    EXPECT_EQ(nul, std::string("ab\0\0", 4));
    EXPECT_EQ(P::unpack_padded_fixed_string(nul, 0, 4), "ab");
}

TEST(Binary_packing, PaddedTextBounds) {
    struct Case {
        std::function<void(std::string&)> f;
        std::string message;
        std::string after;
    };
    // Packing copies the text first and then fills the rest. At 7 the text itself does not fit, so
    // nothing changes. At 5 with length 4 the text lands at 5 and 6, and the fill fails on index
    // 8, leaving "12345ab8". Unpacking reports an index error when the scan for padding leaves the
    // buffer, and String.sub when the length is negative.
    std::vector<Case> cases = {
        {[](std::string& b) { P::pack_padded_fixed_string(b, 7, 3, "ab"); }, "String.blit",
         "12345678"},
        {[](std::string& b) { P::pack_padded_fixed_string(b, 5, 4, "ab"); }, "String.fill",
         "12345ab8"},
        {[](std::string& b) { P::unpack_padded_fixed_string(b, 6, 3); }, "index out of bounds",
         "12345678"},
        {[](std::string& b) { P::unpack_padded_fixed_string(b, 2, -1); }, "String.sub", "12345678"},
        // Ends past the integer range.
        {[](std::string& b) { P::pack_padded_fixed_string(b, 1, max, "ab"); }, "String.fill",
         "1ab45678"},
        {[](std::string& b) { P::pack_padded_fixed_string(b, max, max, "ab"); }, "String.blit",
         "12345678"},
        {[](std::string& b) { P::unpack_padded_fixed_string(b, 2, max); }, "index out of bounds",
         "12345678"},
        {[](std::string& b) { P::unpack_padded_fixed_string(b, max, 1); }, "index out of bounds",
         "12345678"},
        {[](std::string& b) { P::unpack_padded_fixed_string(b, -2, min); }, "String.sub",
         "12345678"},
        {[](std::string& b) { P::last_nonmatch_plus_one(b, min + 1, min, '1'); },
         "index out of bounds", "12345678"},
    };
    for (const Case& c : cases) {
        std::string buf = "12345678";
        EXPECT_EQ(test::message_of<parenlib::Invalid_argument>([&] { c.f(buf); }), c.message);
        EXPECT_EQ(buf, c.after) << c.message;
    }
    std::string buf = "12345678";
    // Start and end are equal, so the range is empty and its start is returned without reading a
    // character, even at a position this far outside. With the end one higher, as in the last row
    // above, the read fails.
    EXPECT_EQ(P::last_nonmatch_plus_one(buf, min, min, '1'), min);
}

TEST(Binary_packing, LastNonmatchPlusOne) {
    struct Case {
        std::string buf;
        char c;
        int64_t stop;
    };
    // The scan runs backwards over positions 8 to 3 and returns one more than the last position
    // that holds a different character. In "222121212" the '1' at 7 gives 8. If the whole range
    // matches, the result is its start: in "221222222" the '1' at 2 lies before the range, so the
    // answer is 3.
    for (const Case& c : std::vector<Case>{{"222121212", '2', 8},
                                           {"111121212", '1', 9},
                                           {"222222222", '2', 3},
                                           {"221222222", '2', 3},
                                           {"222122222", '2', 4}}) {
        EXPECT_EQ(P::last_nonmatch_plus_one(c.buf, 9, 3, c.c), c.stop) << c.buf;
    }
}

}  // namespace
}  // namespace plinth
