/*
 * Pins the byte encoding of the basic types and containers at the values where the encoded form
 * changes. A table row pairs a value with its bytes, and a shared routine sends both through the
 * sizer, the writers and the readers, first with positions in a buffer and then with raw pointers.
 * Separate tests cover long strings, NaN bits, vectors, matrices, variant hashes and the
 * ready-made bridged converters. The last test looks at the final step of a read, where the
 * position cell is updated and the value handed back.
 */
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "base/wirepack/lib/binable.hpp"
#include "base/wirepack/lib/bridged.hpp"
#include "base/wirepack/lib/test/bytes.hpp"
#include "base/wirepack/lib/utils.hpp"

namespace {

using namespace wirepack;
using wirepack_test::buffer_of;
using wirepack_test::bytes_of;
using Bytes = std::vector<uint8_t>;

// Hides the value's type behind a plain callable, so rows for integers, strings and containers fit
// in one vector.
struct Case {
    std::string label;
    std::function<void()> run;
};

// Writes v through every layer (sizer, unsafe writer, position-checked writer, the bridge),
// expecting `bytes` each time, then reads the bytes back through every reader layer.
template <typename T>
Case enc(std::string label, const Type_class::t<T>& r, T v, Bytes bytes) {
    // Captures copies of the converter record, the value and the bytes, because the arguments of
    // enc are gone by the time the row runs.
    return {label, [=] {
                const auto n = static_cast<int64_t>(bytes.size());
                EXPECT_EQ(r.writer.size(v), n);
                // At position 1 of a buffer with one spare byte on each side.
                Common::buf b(n + 2);
                // The return value is the position after the last byte written, so starting at 1
                // gives n + 1, not n.
                EXPECT_EQ(r.writer.write(b, 1, v), n + 1);
                EXPECT_EQ(bytes_of(b, 1, n), bytes);
                // Exactly n bytes long, so the bridged writer and the raw one must both manage
                // without any spare room.
                Common::buf c(n);
                EXPECT_EQ(Write_c::make(r.writer.unsafe_write, c, 0, v), n);
                EXPECT_EQ(bytes_of(c, 0, n), bytes);
                unsigned char* s = c.data();
                // Raw writers take a start and a limit and return the pointer after the value.
                // This one overwrites c, and the two reads of c below check the result.
                EXPECT_EQ(r.writer.unsafe_write(s, s + n, v), s + n);

                Common::pos p = 1;
                EXPECT_EQ(r.reader.read(b, p), v);
                EXPECT_EQ(p, n + 1);
                p = 0;
                EXPECT_EQ(Read_c::make(r.reader.unsafe_read, c, p), v);
                EXPECT_EQ(p, n);
                // Raw readers move the caller's cursor themselves, so it is passed by address and
                // compared with the end.
                const unsigned char* cur = c.data();
                EXPECT_EQ(r.reader.unsafe_read(&cur, c.data() + n), v);
                EXPECT_EQ(cur, c.data() + n);
            }};
}

// First value that no longer fits a signed 32-bit integer.
constexpr int64_t p31 = int64_t{1} << 31;
// The plain int rows run from -p62 to p62 - 1, while the int64 rows use the full 64 bits.
constexpr int64_t p62 = int64_t{1} << 62;

TEST(Encoding, every_boundary_through_every_layer) {
    using namespace Type_class;
    // Integers from 0 to 127 are a single byte. Others start with a code: FF for one signed byte,
    // FE for two bytes, FD for four, FC for eight, low byte first. So 128 needs FE 80 00, since FF
    // 80 means -128. The nat0 rows read the payload as unsigned and have no FF form, which lets
    // 65535 stay in FE and 2^32 - 1 in FD. The fixed-width rows carry no code, and the network
    // rows put the high byte first.
    const std::vector<Case> cases = {
        enc("int 0", bin_int, int64_t{0}, {0x00}),
        enc("int 127", bin_int, int64_t{127}, {0x7F}),
        enc("int 128", bin_int, int64_t{128}, {0xFE, 0x80, 0x00}),
        enc("int -1", bin_int, int64_t{-1}, {0xFF, 0xFF}),
        enc("int -128", bin_int, int64_t{-128}, {0xFF, 0x80}),
        enc("int -129", bin_int, int64_t{-129}, {0xFE, 0x7F, 0xFF}),
        enc("int -32768", bin_int, int64_t{-32768}, {0xFE, 0x00, 0x80}),
        enc("int 32767", bin_int, int64_t{32767}, {0xFE, 0xFF, 0x7F}),
        enc("int 32768", bin_int, int64_t{32768}, {0xFD, 0x00, 0x80, 0x00, 0x00}),
        enc("int -32769", bin_int, int64_t{-32769}, {0xFD, 0xFF, 0x7F, 0xFF, 0xFF}),
        enc("int 2^31-1", bin_int, p31 - 1, {0xFD, 0xFF, 0xFF, 0xFF, 0x7F}),
        enc("int -2^31", bin_int, -p31, {0xFD, 0x00, 0x00, 0x00, 0x80}),
        enc("int 2^31", bin_int, p31, {0xFC, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00}),
        enc("int -2^31-1", bin_int, -p31 - 1,
            {0xFC, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF}),
        enc("int 2^62-1", bin_int, p62 - 1, {0xFC, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x3F}),
        enc("int -2^62", bin_int, -p62, {0xFC, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0}),
        enc("int32 max", bin_int32, int32_t{2147483647}, {0xFD, 0xFF, 0xFF, 0xFF, 0x7F}),
        enc("int32 min", bin_int32, int32_t{-2147483647 - 1}, {0xFD, 0x00, 0x00, 0x00, 0x80}),
        enc("int64 -2^63", bin_int64, INT64_MIN,
            {0xFC, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80}),
        enc("int64 2^63-1", bin_int64, INT64_MAX,
            {0xFC, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}),
        enc("nativeint 2^31", bin_nativeint, p31,
            {0xFC, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00}),
        enc("nat0 127", bin_nat0, int64_t{127}, {0x7F}),
        enc("nat0 128", bin_nat0, int64_t{128}, {0xFE, 0x80, 0x00}),
        enc("nat0 255", bin_nat0, int64_t{255}, {0xFE, 0xFF, 0x00}),
        enc("nat0 65535", bin_nat0, int64_t{65535}, {0xFE, 0xFF, 0xFF}),
        enc("nat0 65536", bin_nat0, int64_t{65536}, {0xFD, 0x00, 0x00, 0x01, 0x00}),
        enc("nat0 2^32-1", bin_nat0, (int64_t{1} << 32) - 1, {0xFD, 0xFF, 0xFF, 0xFF, 0xFF}),
        enc("nat0 2^32", bin_nat0, int64_t{1} << 32,
            {0xFC, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}),
        enc("unit", bin_unit, std::monostate{}, {0x00}),
        enc("false", bin_bool, false, {0x00}),
        enc("true", bin_bool, true, {0x01}),
        enc("char", bin_char, 'a', {0x61}),
        enc("float 1.0", bin_float, 1.0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F}),
        enc("float -0.5", bin_float, -0.5, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0xBF}),
        enc("empty string", bin_string, std::string(), {0x00}),
        enc("abc", bin_string, std::string("abc"), {0x03, 0x61, 0x62, 0x63}),
        enc("int_8bit", bin_int_8bit, int64_t{255}, {0xFF}),
        enc("int_16bit", bin_int_16bit, int64_t{0x1234}, {0x34, 0x12}),
        enc("int_32bit", bin_int_32bit, int64_t{0x12345678}, {0x78, 0x56, 0x34, 0x12}),
        enc("int_64bit", bin_int_64bit, int64_t{-2},
            {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
        enc("int64_bits", bin_int64_bits, INT64_MIN, {0, 0, 0, 0, 0, 0, 0, 0x80}),
        enc("network16_int", bin_network16_int, int64_t{0x1234}, {0x12, 0x34}),
        enc("network32_int", bin_network32_int, int64_t{0x12345678}, {0x12, 0x34, 0x56, 0x78}),
        enc("network32_int32", bin_network32_int32, int32_t{-2}, {0xFF, 0xFF, 0xFF, 0xFE}),
        enc("network64_int", bin_network64_int, int64_t{1}, {0, 0, 0, 0, 0, 0, 0, 1}),
        enc("network64_int64", bin_network64_int64, INT64_MIN, {0x80, 0, 0, 0, 0, 0, 0, 0}),
        enc("variant_tag A", bin_variant_tag, int64_t{65}, {0x83, 0x00, 0x00, 0x00}),
        enc("float_array", bin_float_array, std::vector<double>{1.0},
            {0x01, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}),
        enc("empty float_array", bin_float_array, std::vector<double>{}, {0x00}),
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        c.run();
    }
}

// Builders of containers over the records of their elements.
constexpr auto int_option = Type_class::bin_option<Type_class::bin_int>();
constexpr auto int_list = Type_class::bin_list<Type_class::bin_int>();
constexpr auto int_array = Type_class::bin_array<Type_class::bin_int>();
// Pairs and triples are written as their parts in order, with no count or marker in front.
constexpr auto string_int_pair =
    Type_class::bin_pair<Type_class::bin_string, Type_class::bin_int>();
constexpr auto triple =
    Type_class::bin_triple<Type_class::bin_bool, Type_class::bin_char, Type_class::bin_int>();

TEST(Encoding, containers_through_every_layer) {
    // An option is 00, or 01 and then the value; lists and arrays are a count and then the
    // elements. For "some 300" the marker 01 is followed by FE 2C 01, as 300 is 0x012C.
    const std::vector<Case> cases = {
        enc("none", int_option, std::optional<int64_t>(), {0x00}),
        enc("some 5", int_option, std::optional<int64_t>(5), {0x01, 0x05}),
        enc("some 300", int_option, std::optional<int64_t>(300), {0x01, 0xFE, 0x2C, 0x01}),
        enc("list 1 2 3", int_list, std::vector<int64_t>{1, 2, 3}, {0x03, 0x01, 0x02, 0x03}),
        enc("empty list", int_list, std::vector<int64_t>{}, {0x00}),
        enc("array", int_array, std::vector<int64_t>{-1}, {0x01, 0xFF, 0xFF}),
        enc("pair", string_int_pair, std::pair<std::string, int64_t>("a", 1), {0x01, 0x61, 0x01}),
        enc("triple", triple, std::tuple<bool, char, int64_t>(true, 'b', 2), {0x01, 0x62, 0x02}),
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        c.run();
    }
}

TEST(Encoding, long_strings_take_the_wide_length_code) {
    const std::string s(200, 'x');
    Common::buf b = Utils::bin_dump(Type_class::bin_writer_string, s);
    // A length of 200 is 0xC8, above 127, so it takes FE and two bytes; with the 200 characters
    // that makes 203.
    EXPECT_EQ(bytes_of(b, 0, 3), (Bytes{0xFE, 0xC8, 0x00}));
    EXPECT_EQ(b.length(), 203);
    // 128 is the shortest length that needs the three-byte prefix: 3 + 128 = 131.
    EXPECT_EQ(Size::bin_size_string(std::string(128, 'x')), 131);
}

TEST(Encoding, readers_accept_longer_forms_than_needed) {
    Common::buf b = buffer_of({0xFE, 0x05, 0x00});
    Common::pos p = 0;
    // 5 would fit in one byte, yet the two-byte form is accepted. Different byte sequences can
    // therefore decode to the same number, so comparing bytes is not the same as comparing values.
    EXPECT_EQ(Read_ml::bin_read_int(b, p), 5);
    Common::buf big = buffer_of({0xFC, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F});
    p = 0;
    EXPECT_EQ(Read_ml::bin_read_int64(big, p), INT64_MAX);
}

TEST(Encoding, nan_payloads_are_kept) {
    // NaN is not equal to itself, so the bit patterns are compared. The low bits 0x123 show that
    // the payload is not normalised.
    const double nan = std::bit_cast<double>(uint64_t{0x7FF8000000000123});
    Common::buf b = Utils::bin_dump(Type_class::bin_writer_float, nan);
    Common::pos p = 0;
    EXPECT_EQ(std::bit_cast<uint64_t>(Read_ml::bin_read_float(b, p)), 0x7FF8000000000123u);
}

TEST(Encoding, vectors_and_matrices) {
    auto v = std::make_shared<std::vector<float>>(std::vector<float>{1.0f, -2.0f});
    Common::buf b = Utils::bin_dump(Type_class::bin_writer_float32_vec, v);
    EXPECT_EQ(bytes_of(b, 0, b.length()),
              (Bytes{0x02, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0}));
    Common::pos p = 0;
    // Compares the contents, since comparing the shared pointers would compare addresses.
    EXPECT_EQ(*Read_ml::bin_read_float32_vec(b, p), *v);

    // 3 rows, 2 columns: the counts, then column 1 first.
    auto m = parenlib::Conv::create_float_mat<double>(3, 2);
    // Indices start at 1, and 10 * i + j makes each element name its own cell, so a swapped row
    // and column would show.
    for (int64_t i = 1; i <= 3; ++i) {
        for (int64_t j = 1; j <= 2; ++j) {
            m->at(i, j) = static_cast<double>(10 * i + j);
        }
    }
    Common::buf mb = Utils::bin_dump(Type_class::bin_writer_mat, m);
    // Two one-byte counts and six doubles of 8 bytes. It is an ASSERT because the code below reads
    // at fixed offsets, which must exist.
    ASSERT_EQ(mb.length(), 2 + 48);
    EXPECT_EQ(bytes_of(mb, 0, 2), (Bytes{0x03, 0x02}));
    // Skips the two counts and one double. Columns are stored whole, so the second element is row
    // 2 of column 1, expected to be 21.
    const unsigned char* c = mb.data() + 2 + 8;  // row 2, column 1
    EXPECT_EQ(std::bit_cast<double>(Encoding::load_le<8>(c)), 21.0);
    p = 0;
    EXPECT_EQ(Read_ml::bin_read_mat(mb, p)->data, m->data);
    // With no rows there are no elements, but both counts are still written, one byte each.
    EXPECT_EQ(Size::bin_size_float64_mat(parenlib::Conv::create_float_mat<double>(0, 5)), 2);
    // The count 200 takes three bytes, the count 2 takes one, and 400 doubles take 3200.
    EXPECT_EQ(Size::bin_size_float64_mat(parenlib::Conv::create_float_mat<double>(200, 2)),
              3 + 1 + 3200);
}

TEST(Encoding, sizes_of_64_bit_integers) {
    // 2^31 is just outside the signed 32-bit range and needs a code and eight bytes. -2^31 is
    // still inside it, so a code and four bytes are enough.
    EXPECT_EQ(Size::bin_size_int64(p31), 9);
    EXPECT_EQ(Size::bin_size_int64(-p31), 5);
    EXPECT_EQ(Size::bin_size_int32(INT32_MIN), 5);
    // An empty list still costs its count byte, just as an empty option costs its marker.
    EXPECT_EQ(Size::bin_size_list(Size::bin_size_int, std::vector<int64_t>{}), 1);
    EXPECT_EQ(Size::bin_size_option(Size::bin_size_int, std::optional<int64_t>()), 1);
}

TEST(Encoding, variant_hash) {
    EXPECT_EQ(Encoding::hash_variant("A"), 65);
    // 223 * 65 + 66: two letters stay well below 2^30.
    EXPECT_EQ(Encoding::hash_variant("AB"), 223 * 65 + 66);
    // Hashes of 2^30 and more are negative.
    for (const char* name : {"Some_long_constructor_name", "Another", "Zzzzzzzz"}) {
        const int64_t h = Encoding::hash_variant(name);
        // Only the range is checked for these longer names, not the exact hashes. It is that of a
        // signed 31-bit integer, from -2^30 up to but not including 2^30.
        EXPECT_GE(h, -(int64_t{1} << 30));
        EXPECT_LT(h, int64_t{1} << 30);
    }
}

TEST(Encoding, ready_made_bridged_converters) {
    const std::vector<int64_t> xs{1, 300, -1};
    // Just large enough: one skipped byte, the count, then one, three and two bytes for 1, 300 and
    // -1, ending at position 8.
    Common::buf b(8);
    EXPECT_EQ(Write_c::bin_write_list(Write_ml::bin_write_int, b, 1, xs), 8);
    EXPECT_EQ(bytes_of(b, 1, 7), (Bytes{0x03, 0x01, 0xFE, 0x2C, 0x01, 0xFF, 0xFF}));
    Common::pos p = 1;
    EXPECT_EQ(Read_c::bin_read_list(Read_ml::bin_read_int, b, p), xs);
    EXPECT_EQ(p, 8);
    // On failure the cell stays where it was.
    Common::buf lone = buffer_of({0xFE});
    p = 0;
    // FE announces two more bytes, and the buffer has none.
    EXPECT_THROW(Read_c::bin_read_int(lone, p), Common::Buffer_short);
    EXPECT_EQ(p, 0);
    EXPECT_EQ(Write_c::bin_write_pair(Write_ml::bin_write_bool, Write_ml::bin_write_char, b, 0,
                                      std::pair<bool, char>(true, 'z')),
              2);
    p = 0;
    EXPECT_EQ(Read_c::bin_read_pair(Read_ml::bin_read_bool, Read_ml::bin_read_char, b, p),
              (std::pair<bool, char>(true, 'z')));
}

// The readers' last step: the cell takes the cursor's offset, the value comes back whole, and
// a value handed as an lvalue is copied, not moved from.
TEST(Encoding, a_reader_ends_at_its_cursor_with_its_value) {
    using value = std::variant<int64_t, std::string, std::shared_ptr<const std::string>>;
    // The offset and the value are independent, because at_end receives a finished value and does
    // no decoding. The alternatives cover a plain number, a string that owns its text and a shared
    // pointer.
    struct row {
        const char* label;
        Common::pos offset;
        value v;
    };
    // The offsets include 0 and 8, the first byte and the position just past the last one.
    const std::vector<row> rows = {
        {"an integer at the start", 0, int64_t{-5}},
        {"an empty string one byte in", 1, std::string()},
        {"a long string inside", 3, std::string(40, 'x')},
        {"a shared string at the end", 8, std::make_shared<const std::string>("s")},
    };
    const Common::buf b(8);
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        const unsigned char* cursor = b.data() + r.offset;
        // A separate copy is handed over, so r.v stays intact as the value to compare with.
        value held = r.v;
        // -1 matches no row's offset, so a call that leaves p alone is noticed even in the row
        // with offset 0.
        Common::pos p = -1;
        EXPECT_EQ(Read_c::at_end(b, cursor, p, held), r.v);
        EXPECT_EQ(held, r.v);
        EXPECT_EQ(p, r.offset);
        // The first call has already set p to the right offset, so without this reset the second
        // call could pass without touching it.
        p = -1;
        // Handed over as an rvalue, held may be emptied here, so only the returned value is
        // compared afterwards.
        EXPECT_EQ(Read_c::at_end(b, cursor, p, std::move(held)), r.v);
        EXPECT_EQ(p, r.offset);
    }
}

}  // namespace
