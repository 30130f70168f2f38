/*
 * Checks the helpers that turn a value into a string or byte buffer through its binary form and
 * back. Integers, byte buffers and a type that travels as its text form go through the same
 * to_string and of_string templates, chosen by a type argument. Reading expects the input to hold
 * exactly one value, so both leftover and missing bytes are errors. A few checksum values in
 * hexadecimal form close the tests.
 */
#include "base/plinth/lib/core/binable.hpp"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "base/plinth/lib/bytes/bigstring.hpp"
#include "base/plinth/lib/bytes/crc.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/wirepack/lib/binable.hpp"

namespace {

using namespace plinth;
using Int_bin = wirepack::Binable::S<int64_t>;

TEST(Binable, integers_survive_both_round_trips) {
    constexpr int64_t p61 = int64_t{1} << 61;
    constexpr int64_t p62 = int64_t{1} << 62;
    // The first and last values are the limits of the supported range, -2^62 and 2^62 - 1.
    for (int64_t n : {-p62, -p61, int64_t{-1}, int64_t{0}, int64_t{1}, p61 - 1, p62 - 1}) {
        EXPECT_EQ(Binable::of_string<Int_bin>(Binable::to_string<Int_bin>(n)), n);
        EXPECT_EQ(Binable::of_bigstring<Int_bin>(Binable::to_bigstring<Int_bin>(n)), n);
    }
    // 300 is 0x012C: a marker byte FE, then the two bytes with the low one first.
    EXPECT_EQ(Binable::to_string<Int_bin>(int64_t{300}), std::string("\xFE\x2C\x01"));
    EXPECT_EQ(Plinth_wirepack::to_string(wirepack::Type_class::bin_writer_int, int64_t{-1}),
              std::string("\xFF\xFF"));
}

TEST(Binable, the_converter_shapes_under_the_base_library_name) {
    namespace Shapes = Plinth_wirepack::Map_to_safe;
    // Works on a bare start and end pointer, the shape that make() wraps into a writer taking a
    // buffer and a position.
    const auto unsafe = [](wirepack::sptr p, wirepack::eptr e, const int64_t& n) {
        return Plinth_wirepack::Unsafe_write_c::bin_write_int(p, e, n);
    };
    EXPECT_TRUE((Shapes::unsafe_writer<decltype(unsafe), int64_t>));
    EXPECT_FALSE((Shapes::safe_writer<decltype(unsafe), int64_t>));
    EXPECT_TRUE((Shapes::safe_reader<Plinth_wirepack::Read_ml::reader<int64_t>>));
    EXPECT_FALSE((Shapes::unsafe_reader<Plinth_wirepack::Read_ml::reader<int64_t>>));
    wirepack::Common::buf b(3);
    // The three bytes of 300 fill the buffer exactly, and the result is the position after them.
    EXPECT_EQ(Plinth_wirepack::Write_c::make(unsafe, b, 0, int64_t{300}), 3);
}

TEST(Binable, byte_buffers_are_their_length_and_bytes) {
    using Bigstring_bin = Bigstring::Bin_io;
    const Bigstring::t b = Bigstring::of_string("ab");
    const std::string bytes = Binable::to_string<Bigstring_bin>(b);
    // The literal is split because a and b are hexadecimal digits and would otherwise be read as
    // part of the \x02 escape.
    EXPECT_EQ(bytes, std::string("\x02"
                                 "ab"));
    EXPECT_EQ(Bigstring::to_string(Binable::of_string<Bigstring_bin>(bytes)), "ab");
}

TEST(Binable, the_whole_string_is_one_value) {
    // The value 5 takes one byte, so the trailing zero byte is left over and trips the assertion.
    EXPECT_THROW(Binable::of_string<Int_bin>(std::string("\x05\x00", 2)), parenlib::Assert_failure);
    // The derived reader reports the short buffer as `Read_exc`.
    EXPECT_THROW(Binable::of_string<Int_bin>(""), wirepack::Common::Read_exc);
}

// Text forms that reject "x".
struct Word {
    using t = std::string;
    // Throws for one input so that a failure inside the text conversion can be provoked from
    // binary data.
    static t of_string(std::string_view s) {
        if (s == "x") {
            throw parenlib::Failure("no x");
        }
        return std::string(s);
    }
    static std::string to_string(const t& w) { return w; }
};
using Word_bin = wirepack::Binable::S<std::string, Binable::Of_stringable<Word>>;

TEST(Binable, through_the_text_form) {
    EXPECT_EQ(Binable::to_string<Word_bin>(std::string("abc")), "\x03"
                                                                "abc");
    EXPECT_EQ(Binable::of_string<Word_bin>("\x03"
                                           "abc"),
              "abc");
    try {
        // Length 1 and the text "x", well formed as binary but rejected by Word. The error that
        // comes out carries both the text and the original failure.
        Binable::of_string<Word_bin>("\x01x");
        FAIL();
    } catch (const Binable::Of_stringable<Word>::Of_binable& e) {
        EXPECT_EQ(parenlib::Sexp::to_string(parenlib::Conv::sexp_of_exn(std::current_exception())),
                  "(binable0.Of_stringable.Of_binable x(Failure\"no x\"))");
    }
    // The prefix takes 8 bytes with the low byte first and counts the value alone, here 1, so the
    // value itself sits at index 8.
    const auto prefixed = Binable::to_bigstring<Int_bin>(int64_t{5}, {.with_size_prefix = true});
    EXPECT_EQ(prefixed.length(), 9);
    EXPECT_EQ(prefixed.get(0), 1);
    EXPECT_EQ(prefixed.get(8), 5);
}

TEST(Crc, check_values) {
    // Small checksums are padded with zeros to eight digits.
    EXPECT_EQ(Crc::crc32hex(""), "00000000");
    EXPECT_EQ(Crc::crc32hex("123456789"), "CBF43926");
    EXPECT_EQ(Crc::crc32hex("abc"), "352441C2");
    EXPECT_EQ(Crc::crc32("123456789"), 3421780262);
}

}  // namespace
