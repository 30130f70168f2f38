/*
 * Checks the argument and range tests of the buffer helpers, the three blit functions and the raw
 * string reader and writer, together with the bytes they copy. Failing calls go through a helper
 * that turns the thrown exception into its text, so tests can compare the exact message and
 * thereby which check fired first. The blit errors sit in one table whose rows run against buffers
 * of fixed sizes. The later tests reuse one buffer across steps, so their expected bytes depend on
 * the order of the calls.
 */
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/wirepack/lib/test/bytes.hpp"
#include "base/wirepack/lib/unsafe_common.hpp"
#include "base/wirepack/lib/unsafe_read_c.hpp"
#include "base/wirepack/lib/unsafe_write_c.hpp"

namespace {

using namespace wirepack;
using wirepack_test::buffer_of;
using wirepack_test::bytes_of;

// Only an E is caught. An exception of another type leaves the helper and fails the test, so the
// type is checked along with the text.
template <typename E>
std::string message_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const E& e) {
        return e.message();
    }
    return "no exception";
}

TEST(Common, nat0_and_buffers) {
    EXPECT_EQ(Nat0::of_int(0), 0);
    EXPECT_EQ(message_of<parenlib::Failure>([] { Nat0::of_int(-1); }),
              "Wirepack.Nat0.of_int: n < 0");
    EXPECT_EQ(message_of<parenlib::Invalid_argument>([] { Common::create_buf(-1); }),
              "Bigarray.create: negative dimension");
    // With 10 bytes the last readable position is 9, but a next position may be 10, because that
    // is where a cursor stands after the final byte.
    Common::buf b(10);
    EXPECT_NO_THROW(Common::check_pos(b, 9));
    EXPECT_THROW(Common::check_pos(b, 10), Common::Buffer_short);
    EXPECT_NO_THROW(Common::check_next(b, 10));
    EXPECT_THROW(Common::check_next(b, 11), Common::Buffer_short);
    Common::pos p = 10;
    EXPECT_THROW(Common::safe_get_pos(b, p), Common::Buffer_short);
    EXPECT_THROW(Common::raise_concurrent_modification("loc"), parenlib::Failure);
    EXPECT_EQ(message_of<parenlib::Failure>([] { Common::raise_concurrent_modification("loc"); }),
              "loc: concurrent modification");
}

TEST(Common, read_init_accepts_the_length_itself) {
    Common::buf b(4);
    // Position 4 of a 4-byte buffer gives the end pointer, which leaves room for a read of zero
    // bytes. Past the end and below zero raise different exception types.
    EXPECT_EQ(Unsafe_common::get_read_init(b, 4).first, b.data() + 4);
    EXPECT_THROW(Unsafe_common::get_read_init(b, 5), Common::Buffer_short);
    EXPECT_EQ(message_of<parenlib::Invalid_argument>([&] { Unsafe_common::get_read_init(b, -1); }),
              "index out of bounds");
}

struct Blit_case {
    std::string label;
    // Every row receives the source, the destination and the string, and uses the ones it needs,
    // so one table covers all three blit functions.
    std::function<void(Common::buf&, Common::buf&, std::string&)> blit;
    std::string expected;  // the message, or "" when the copy succeeds
};

TEST(Common, blit_checks_in_order) {
    using O = Common::blit_options;
    // Limits come from a 4-byte source, an 8-byte destination and, for string sources, the 3
    // characters of "abc". A copy of 2 from position 3 ends at 5 > 4, and one to position 7 ends
    // at 9 > 8. In the row with src_pos -1 and len -4 both arguments are bad, so its message
    // proves that src_pos is tested first. Empty copies have their own message, which names the
    // position alone.
    const std::vector<Blit_case> cases = {
        {"empty copy at the end",
         [](auto& s, auto& d, auto&) { Common::blit_buf(s, d, 0, O{.src_pos = 4}); }, ""},
        {"empty copy past the end",
         [](auto& s, auto& d, auto&) { Common::blit_buf(s, d, 0, O{.src_pos = 5}); },
         "Wirepack.Common.blit_buf: src_pos > src_len"},
        {"negative source before len",
         [](auto& s, auto& d, auto&) { Common::blit_buf(s, d, -4, O{.src_pos = -1}); },
         "Wirepack.Common.blit_buf: src_pos < 0"},
        {"negative destination",
         [](auto& s, auto& d, auto&) { Common::blit_buf(s, d, 1, O{.dst_pos = -1}); },
         "Wirepack.Common.blit_buf: dst_pos < 0"},
        {"negative len", [](auto& s, auto& d, auto&) { Common::blit_buf(s, d, -1); },
         "Wirepack.Common.blit_buf: len < 0"},
        {"source range",
         [](auto& s, auto& d, auto&) { Common::blit_buf(s, d, 2, O{.src_pos = 3}); },
         "Wirepack.Common.blit_buf: src_pos + len > src_len"},
        {"destination range",
         [](auto& s, auto& d, auto&) { Common::blit_buf(s, d, 2, O{.dst_pos = 7}); },
         "Wirepack.Common.blit_buf: dst_pos + len > dst_len"},
        {"empty destination past the end",
         [](auto& s, auto& d, auto&) { Common::blit_buf(s, d, 0, O{.dst_pos = 9}); },
         "Wirepack.Common.blit_buf: dst_pos > dst_len"},
        {"string source range", [](auto&, auto& d, auto&) { Common::blit_string_buf("abc", d, 4); },
         "Wirepack.Common.blit_string_buf: src_pos + len > str_len"},
        {"string negative len",
         [](auto&, auto& d, auto&) { Common::blit_string_buf("abc", d, -1); },
         "Wirepack.Common.blit_string_buf: len < 0"},
        {"to string source range",
         [](auto& s, auto&, auto& str) { Common::blit_buf_string(s, str, 1, O{.src_pos = 4}); },
         "Wirepack.Common.blit_buf_string: src_pos + len > buf_len"},
        {"to string empty past the end",
         [](auto& s, auto&, auto& str) { Common::blit_buf_string(s, str, 0, O{.src_pos = 5}); },
         "Wirepack.Common.blit_buf_string: src_pos > buf_len"},
    };
    for (const Blit_case& c : cases) {
        SCOPED_TRACE(c.label);
        // Built anew for each row, so a copy that succeeds cannot affect the rows after it.
        Common::buf src = buffer_of({1, 2, 3, 4});
        Common::buf dst(8);
        std::string str(3, '.');
        EXPECT_EQ(message_of<parenlib::Invalid_argument>([&] { c.blit(src, dst, str); }),
                  c.expected.empty() ? "no exception" : c.expected);
    }
}

TEST(Common, blits_copy_and_overlap) {
    Common::buf b = buffer_of({1, 2, 3, 4, 5});
    // Source bytes 0 to 2 and destination bytes 2 to 4 share byte 2. A plain forward byte loop
    // would overwrite it before reading it and end with 1, 2, 1, 2, 1.
    Common::blit_buf(b, b, 3, {.src_pos = 0, .dst_pos = 2});
    EXPECT_EQ(bytes_of(b, 0, 5), (std::vector<uint8_t>{1, 2, 1, 2, 3}));
    std::string s = "xyz";
    // Positions 3 and 4 hold 2 and 3 after the overlapping copy. They land in s[1] and s[2], and
    // the 'x' stays.
    Common::blit_buf_string(b, s, 2, {.src_pos = 3, .dst_pos = 1});
    EXPECT_EQ(s, std::string("x\x02\x03", 3));
    Common::blit_string_buf("ab", b, 2, {.dst_pos = 3});
    EXPECT_EQ(bytes_of(b, 3, 2), (std::vector<uint8_t>{'a', 'b'}));
}

TEST(Common, raw_strings_check_their_range_first) {
    Common::buf b(8);
    unsigned char* s = b.data();
    EXPECT_EQ(message_of<parenlib::Failure>(
                  [&] { Unsafe_write_c::bin_write_raw_string(s, s + 8, "abcd", 2, 3); }),
              "Wirepack.unsafe_write_c.bin_write_raw_string: pos + len > str_len");
    // The sum -1 + 3 = 2 would fit in the 4 characters, so only a separate sign test can reject
    // this call.
    EXPECT_EQ(message_of<parenlib::Failure>(
                  [&] { Unsafe_write_c::bin_write_raw_string(s, s + 8, "abcd", -1, 3); }),
              "Wirepack.unsafe_write_c.bin_write_raw_string: pos < 0");
    // Puts "bc" at the start of the buffer, which the read below depends on.
    EXPECT_EQ(Unsafe_write_c::bin_write_raw_string(s, s + 8, "abcd", 1, 2), s + 2);
    std::string out(4, '.');
    const unsigned char* c = b.data();
    EXPECT_EQ(message_of<parenlib::Failure>(
                  [&] { Unsafe_read_c::bin_read_raw_string(&c, b.data() + 8, out, 0, -1); }),
              "Wirepack.unsafe_read_c.bin_read_raw_string: len < 0");
    // The failed read above left c at the start, so this one takes bytes 0 and 1 and stores them
    // from out[2] on.
    Unsafe_read_c::bin_read_raw_string(&c, b.data() + 8, out, 2, 2);
    EXPECT_EQ(out, "..bc");
    EXPECT_EQ(c, b.data() + 2);
    // The limit is byte 3 and the cursor is at 2, so one byte remains where two are wanted. The
    // passed limit counts, not the buffer's real length of 8.
    EXPECT_THROW(Unsafe_read_c::bin_read_raw_string(&c, b.data() + 3, out, 0, 2),
                 Common::Buffer_short);
}

}  // namespace
