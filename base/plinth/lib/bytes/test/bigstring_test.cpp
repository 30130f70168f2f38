/*
 * Pins down the behaviour of byte buffers: creation, bounds checks, copies, search, shared views,
 * explicit release, conversion, file mapping and integer access in both byte orders. Most tests
 * fill a small buffer, act on it and compare its contents as a string through text(). Range errors
 * are compared by their full message, which also fixes which check fires first when several could.
 * Views and copied handles refer to the same bytes, so the tests change one and look at the other.
 * The checksum functions are checked at the end against fixed values.
 */
#include "base/plinth/lib/bytes/bigstring.hpp"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/bytes/crc.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/os/io/test/unix_test_support.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth {
namespace {

using test::message_of;
namespace B = Bigstring;

std::string text(const B::t& b) {
    return B::to_string(b);
}

TEST(Bigstring, CreateInitAndAccess) {
    EXPECT_EQ(B::length(B::create(0)), 0);
    EXPECT_EQ(B::length(B::init(0, [](int64_t) { return 'x'; })), 0);
    // A negative size surfaces as std::bad_alloc, not as the Invalid_argument used for bad
    // positions.
    EXPECT_THROW(B::create(-1), std::bad_alloc);
    // Records the indexes passed to the callback: init has to call it once per position, in
    // ascending order, which matters to callbacks that carry state.
    std::vector<int64_t> calls;
    B::t b = B::init(5, [&](int64_t i) {
        calls.push_back(i);
        return static_cast<char>('a' + i);
    });
    EXPECT_EQ(calls, (std::vector<int64_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(text(b), "abcde");
    EXPECT_EQ(B::get(b, 4), 'e');
    B::set(b, 0, 'z');
    EXPECT_EQ(B::get(b, 0), 'z');
    // The nearest indexes outside a five-byte buffer, one on each side.
    for (int64_t i : {-1, 5}) {
        EXPECT_EQ(message_of<parenlib::Invalid_argument>([&] { B::get(b, i); }),
                  "index out of bounds");
        EXPECT_EQ(message_of<parenlib::Invalid_argument>([&] { B::set(b, i, 'q'); }),
                  "index out of bounds");
    }
    // A negative memory limit is accepted and has no effect on the length.
    EXPECT_EQ(B::length(B::create(3, {.max_mem_waiting_gc = Byte_units::create(
                                          Byte_units::Measure::t::Bytes, -5.0)})),
              3);
    EXPECT_FALSE(B::is_mmapped(b));
}

TEST(Bigstring, RangeErrorsHaveExactTexts) {
    B::t b = B::of_string("0123456");
    struct row {
        std::function<void()> f;
        std::string message;
    };
    // Lengths left out run to the end of the source, which explains some of the texts. find from 8
    // in a 7-byte buffer gets the length 7 - 8 = -1 and so reports a negative length. The rows
    // near INT64_MAX need a check that does not add first: INT64_MAX - 3 plus 5 exceeds the
    // integer range, and a wrapped negative sum would look as if it fitted.
    std::vector<row> rows = {
        {[&] { B::to_string(b, {.pos = -1}); }, "to_string: pos < 0"},
        {[&] { B::to_string(b, {.pos = 0, .len = -1}); }, "to_string: len < 0"},
        {[&] { B::to_string(b, {.pos = 3, .len = 5}); },
         "Bigstring.to_string: length(bstr) < pos + len"},
        {[&] { B::find('x', b, {.pos = 8}); }, "find: len < 0"},
        {[&] { B::sub_shared(b, {.pos = 4, .len = 4}); }, "Bigarray.sub: bad sub-array"},
        {[&] { B::sub_shared(b, {.pos = -1}); }, "Bigarray.sub: bad sub-array"},
        {[&] {
             B::t d = B::create(3);
             B::blit(b, d, {.src_len = 2, .dst_pos = -1});
         },
         "blit: dst_pos < 0"},
        {[&] {
             // Position 2 plus length 2 is 4, one past the three bytes of the destination.
             B::t d = B::create(3);
             B::blit(b, d, {.src_len = 2, .dst_pos = 2});
         },
         "blit: pos (2) + len (2) > total_len (3)"},
        {[&] {
             // The default source range is 7 - 1 = 6 bytes, too many for a string of 3, and the
             // string is not grown to take them.
             std::string d = "abc";
             B::blit_bigstring_string(b, d, {.src_pos = 1});
         },
         "blit_bigstring_string: pos (0) + len (6) > total_len (3)"},
        {[&] { B::blit(b, b, {.src_pos = 9}); }, "Start position after the end: 9 > 7"},
        {[&] { B::of_string("abc", {.pos = 1, .len = 3}); }, "pos + len past end: 1 + 3 > 3"},
        // Destination positions whose sum with the length leaves the integers.
        {[&] { B::blit(b, b, {.src_len = 1, .dst_pos = INT64_MAX}); },
         "blit: pos (9223372036854775807) + len (1) > total_len (7)"},
        {[&] { B::blit(b, b, {.src_len = 5, .dst_pos = INT64_MAX - 3}); },
         "blit: pos (9223372036854775804) + len (5) > total_len (7)"},
        {[&] { B::blit_string_bigstring("x", b, {.dst_pos = INT64_MAX}); },
         "blit_string_bigstring: pos (9223372036854775807) + len (1) > total_len (7)"},
        {[&] {
             std::string d = "abc";
             B::blit_bigstring_string(b, d, {.src_len = 1, .dst_pos = INT64_MAX});
         },
         "blit_bigstring_string: pos (9223372036854775807) + len (1) > total_len (3)"},
        {[&] { B::to_string(b, {.pos = INT64_MIN}); }, "to_string: pos < 0"},
        // Copies whose length no allocation could give: the range is refused first.
        {[&] { B::sub(b, {.pos = 1, .len = INT64_MAX}); },
         "pos + len past end: 1 + 9223372036854775807 > 7"},
        {[&] { B::of_string("abc", {.pos = 1, .len = INT64_MAX}); },
         "pos + len past end: 1 + 9223372036854775807 > 3"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(message_of<parenlib::Invalid_argument>(r.f), r.message);
    }
    // The failing calls that targeted b must have left it untouched.
    EXPECT_EQ(text(b), "0123456");
    // A negative length slips past the range check, since 1 + -1 = 0 is not beyond 3, and is
    // refused as an allocation instead. A start of INT64_MIN ends the same way.
    EXPECT_THROW(B::of_string("abc", {.pos = 1, .len = -1}), std::bad_alloc);
    EXPECT_THROW(B::of_string("abc", {.pos = INT64_MIN}), std::bad_alloc);
}

TEST(Bigstring, BlitsCopyRangesAndHandleOverlap) {
    B::t src = B::of_string("abcdef");
    B::t dst = B::of_string("......");
    // Position 6 equals the length of both buffers, which is valid as long as nothing is copied.
    B::blit(src, dst, {.src_pos = 6, .src_len = 0, .dst_pos = 6});
    EXPECT_EQ(text(dst), "......");
    B::blit(src, dst, {.src_pos = 1, .src_len = 3, .dst_pos = 2});
    EXPECT_EQ(text(dst), "..bcd.");
    // Source bytes 0 to 2 overlap destination bytes 1 to 3. A plain forward copy would read bytes
    // it had just written and give "aaaaef", so the blit has to behave like memmove.
    B::blit(src, src, {.src_pos = 0, .src_len = 3, .dst_pos = 1});
    EXPECT_EQ(text(src), "aabcef");
    // Without options the whole string goes to the start of the buffer, and the bytes after it
    // stay as they were.
    B::blit_string_bigstring("XY", dst);
    EXPECT_EQ(text(dst), "XYbcd.");
    std::string s = "------";
    B::blit_bigstring_string(dst, s, {.src_pos = 2, .src_len = 3, .dst_pos = 3});
    EXPECT_EQ(s, "---bcd");
    EXPECT_EQ(text(B::sub(dst, {.pos = 1, .len = 2})), "Yb");
    EXPECT_EQ(B::to_string(B::of_string("hello", {.pos = 1})), "ello");
}

TEST(Bigstring, FindCountsFromTheBufferStart) {
    B::t b = B::of_string("abcdefgh");
    // The result is an index into the buffer and not an offset from pos: 'g' is at 6, although it
    // is 2 past the starting point.
    EXPECT_EQ(B::find('g', b, {.pos = 4}), 6);
    EXPECT_EQ(B::find('e', b, {.pos = 4}), 4);
    EXPECT_EQ(B::find('a', b, {.pos = 1}), std::nullopt);
    // The range covers positions 2 to 6, so the 'h' at 7 is out of reach.
    EXPECT_EQ(B::find('h', b, {.pos = 2, .len = 5}), std::nullopt);
    // A start equal to the length is an empty range and finds nothing, whereas one step further is
    // an error.
    EXPECT_EQ(B::find('a', b, {.pos = 8}), std::nullopt);
}

TEST(Bigstring, SharedViewsAndDestroy) {
    B::t parent = B::of_string("abcdef");
    // The view covers parent bytes 2 to 4 without copying them, so view index 0 is parent index 2
    // and parent index 4 is view index 2.
    B::t view = B::sub_shared(parent, {.pos = 2, .len = 3});
    B::set(view, 0, 'X');
    EXPECT_EQ(text(parent), "abXdef");
    B::set(parent, 4, 'Y');
    EXPECT_EQ(text(view), "XdY");
    // While the bytes are shared, neither the parent nor the view may release them, and the
    // refused calls leave the contents readable.
    EXPECT_EQ(message_of<parenlib::Failure>([&] { B::destroy(parent); }),
              "bigstring_destroy: bigstring has proxy");
    EXPECT_EQ(message_of<parenlib::Failure>([&] { B::destroy(view); }),
              "bigstring_destroy: bigstring has proxy");
    EXPECT_EQ(text(parent), "abXdYf");

    B::t alone = B::create(16);
    // Copying the handle does not copy the bytes. Releasing through one handle therefore empties
    // the other as well, and a second release is reported instead of freeing the memory twice.
    B::t alias = alone;
    B::destroy(alone);
    EXPECT_EQ(B::length(alias), 0);
    EXPECT_EQ(message_of<parenlib::Failure>([&] { B::destroy(alias); }),
              "bigstring_destroy: bigstring is external or already deallocated");
}

TEST(Bigstring, ConvertersAndIOErrorForm) {
    // The explicit length of 3 carries the zero byte into the atom; a plain literal would stop at
    // it.
    B::t b = B::t_of_sexp(parenlib::Sexp::atom(std::string("a\0b", 3)));
    EXPECT_EQ(text(b), std::string("a\0b", 3));
    EXPECT_EQ(B::sexp_of_t(b), parenlib::Sexp::atom(std::string("a\0b", 3)));
    EXPECT_EQ(test::of_sexp_message([] { B::t_of_sexp(parenlib::Sexp::list({})); }),
              "bigstring_of_sexp: atom needed");
    // The exception pairs a count of 3 with the error that interrupted the work, and the printed
    // form shows both.
    B::IOError e(3, std::make_exception_ptr(parenlib::End_of_file()));
    EXPECT_EQ(parenlib::Sexp::to_string_mach(parenlib::Conv::sexp_of_exn(e)),
              "(bigstring.IOError 3 End_of_file)");
}

class Bigstring_map : public test::Scratch_dir {};

TEST_F(Bigstring_map, MapsExtendsAndWritesThrough) {
    std::string path = this->path("mapped");
    using Plinth_unix::open_flag;
    auto fd = Plinth_unix::openfile(
        path, {open_flag::O_RDWR_, open_flag::O_CREAT_, open_flag::O_TRUNC_}, {.perm = 0600});
    Plinth_unix::with_close(fd, [&](Plinth_unix::File_descr::t fd) {
        // The file was just truncated, so mapping 8 bytes has to extend it, and the new bytes read
        // as zero.
        B::t m = B::map_file(true, fd, 8);
        EXPECT_TRUE(B::is_mmapped(m));
        EXPECT_EQ(text(m), std::string(8, '\0'));
        B::blit_string_bigstring("mapped!", m);
        // A length of -1 maps the whole file. Getting 8 back shows that the file itself grew, and
        // finding "mapped!" shows that writes through the first mapping reach later ones.
        B::t whole = B::map_file(false, fd, -1);
        EXPECT_EQ(B::length(whole), 8);
        EXPECT_EQ(B::to_string(whole, {.len = 7}), "mapped!");
        B::destroy(m);
        // Negative lengths other than -1 have no special meaning and are refused.
        EXPECT_EQ(message_of<parenlib::Invalid_argument>([&] { B::map_file(true, fd, -2); }),
                  "Bigarray.create: negative dimension");
    });
}

// Each writer followed by its reader at position 0, in both byte orders.
TEST(Bigstring, IntegerAccessorsRoundTrip) {
    B::t b = B::create(8);
    // The ends of the signed 16-bit range, with the values around zero, where a missing sign
    // extension would show.
    for (int64_t v : {-32768, -1, 0, 1, 32767}) {
        B::unsafe_set_int16_le(b, 0, v);
        EXPECT_EQ(B::unsafe_get_int16_le(b, 0), v);
        B::unsafe_set_int16_be(b, 0, v);
        EXPECT_EQ(B::unsafe_get_int16_be(b, 0), v);
    }
    for (int64_t v : {0, 1, 65535}) {
        B::unsafe_set_uint16_le(b, 0, v);
        EXPECT_EQ(B::unsafe_get_uint16_le(b, 0), v);
        B::unsafe_set_uint16_be(b, 0, v);
        EXPECT_EQ(B::unsafe_get_uint16_be(b, 0), v);
    }
    for (int64_t v : {-2147483648LL, -1LL, 0LL, 1LL, 2147483647LL}) {
        B::unsafe_set_int32_le(b, 0, v);
        EXPECT_EQ(B::unsafe_get_int32_le(b, 0), v);
        B::unsafe_set_int32_be(b, 0, v);
        EXPECT_EQ(B::unsafe_get_int32_be(b, 0), v);
        auto v32 = static_cast<int32_t>(v);
        B::unsafe_set_int32_t_le(b, 0, v32);
        EXPECT_EQ(B::unsafe_get_int32_t_le(b, 0), v32);
        B::unsafe_set_int32_t_be(b, 0, v32);
        EXPECT_EQ(B::unsafe_get_int32_t_be(b, 0), v32);
    }
    // These accessors cover -2^62 to 2^62 - 1, one bit less than an int64_t, and the first and
    // last values are exactly those limits.
    for (int64_t v : {-4611686018427387904LL, -2147483648LL, -1LL, 0LL, 1LL, 2147483647LL,
                      4611686018427387903LL}) {
        B::unsafe_set_int64_le(b, 0, v);
        EXPECT_EQ(B::unsafe_get_int64_le_exn(b, 0), v);
        B::unsafe_set_int64_be(b, 0, v);
        EXPECT_EQ(B::unsafe_get_int64_be_exn(b, 0), v);
    }
    // The int64_t accessors take the full 64-bit range. The vector type is spelled out because the
    // braces mix int and long long constants, from which no single element type can be deduced.
    for (int64_t v : std::vector<int64_t>{INT64_MIN, -8690466096661279830LL, -255, -1, 0, 1,
                                          8690466096661279830LL, INT64_MAX}) {
        B::unsafe_set_int64_t_le(b, 0, v);
        EXPECT_EQ(B::unsafe_get_int64_t_le(b, 0), v);
        B::unsafe_set_int64_t_be(b, 0, v);
        EXPECT_EQ(B::unsafe_get_int64_t_be(b, 0), v);
    }
}

TEST(Bigstring, IntegerAccessorsByteOrderAndRange) {
    B::t b = B::create(8);
    // -2 is 0xFFFE, so big-endian order stores FF first and little-endian order stores FE first.
    B::unsafe_set_int16_be(b, 0, -2);
    EXPECT_EQ(B::to_string(b, {.len = 2}), "\xFF\xFE");
    B::unsafe_set_int16_le(b, 0, -2);
    EXPECT_EQ(B::to_string(b, {.len = 2}), "\xFE\xFF");
    B::unsafe_set_int16_be(b, 0, 0x1234);
    EXPECT_EQ(B::to_string(b, {.len = 2}), "\x12\x34");
    // The setter does not check the range but keeps the low 16 bits, so 0x12345 is stored as
    // 0x2345.
    B::unsafe_set_uint16_le(b, 0, 0x12345);
    EXPECT_EQ(B::unsafe_get_uint16_le(b, 0), 0x2345);
    B::unsafe_set_int16_le(b, 0, -1);
    EXPECT_EQ(B::unsafe_get_uint16_le(b, 0), 65535);
    // 2^62 and -2^62 - 1 are the first values outside the narrower range. The int64_t writers
    // store them, and the _exn readers have to raise instead of returning a value with its top bit
    // lost.
    for (int64_t v : {int64_t{1} << 62, -(int64_t{1} << 62) - 1}) {
        B::unsafe_set_int64_t_le(b, 0, v);
        EXPECT_EQ(message_of<parenlib::Failure>([&] { B::unsafe_get_int64_le_exn(b, 0); }),
                  "unsafe_read_int64_t: value cannot be represented unboxed!");
        B::unsafe_set_int64_t_be(b, 0, v);
        EXPECT_EQ(message_of<parenlib::Failure>([&] { B::unsafe_get_int64_be_exn(b, 0); }),
                  "unsafe_read_int64_t: value cannot be represented unboxed!");
    }
}

TEST(Crc, KnownCheckValues) {
    EXPECT_EQ(Crc::crc32("123456789"), 0xCBF43926);
    // Empty input gives 0 from crc32 but a nonzero result from crc_octets, so comparing with zero
    // is no common test for "no data".
    EXPECT_EQ(Crc::crc32(""), 0);
    EXPECT_EQ(Crc::crc32("The quick brown fox jumps over the lazy dog"), 0x414FA339);
    EXPECT_EQ(Crc::crc_octets(""), 0xB704CE);
    EXPECT_EQ(Crc::crc_octets("123456789"), 0x21CF02);
}

}  // namespace
}  // namespace plinth
