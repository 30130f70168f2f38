/*
 * Checks file sizes kept as int64_t byte counts and written with a binary unit suffix. The printed
 * rows are also read back, so to_string and of_string must be inverses on them. Further tables
 * cover input that to_string wouldn't produce and the message for each kind of bad input, and the
 * last test checks that sexps use the text form while the binary form is a plain integer.
 */
#include "base/plinth/extended/lib/core/extended_int64.hpp"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"

namespace {

namespace Filesize = plinth_extended::Extended_int64::Filesize;
using plinth::test::message_of;
using plinth::test::of_sexp_message;

TEST(FilesizeTest, ToStringScalesOnlyExactMultiples) {
    // A suffix is used only when nothing is lost: 1049600 is 1025 * 1024 but no multiple of
    // 1048576, so it stays in k. Negative sizes aren't scaled, so -2048 is printed in bytes.
    const struct {
        int64_t bytes;
        std::string text;
    } rows[] = {
        {0, "0b"},
        {1023, "1_023b"},
        {1024, "1k"},
        {1536, "1_536b"},
        {1048576, "1m"},
        {1049600, "1_025k"},
        {-2048, "-2_048b"},
        {int64_t{1} << 60, "1z"},
        {int64_t{1} << 62, "4z"},
        {INT64_MAX, "9_223_372_036_854_775_807b"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(Filesize::to_string(r.bytes), r.text) << r.bytes;
        EXPECT_EQ(Filesize::of_string(r.text), r.bytes) << r.text;
    }
}

TEST(FilesizeTest, OfStringReadsOptionalSuffixes) {
    // The digits may be hexadecimal: 0x10k is 16 * 1024 = 16384. With z as 2^60, -8z is exactly
    // -2^63, the lowest int64_t.
    const struct {
        std::string text;
        int64_t bytes;
    } rows[] = {
        {"12", 12},
        {"-5k", -5120},
        {"3g", int64_t{3} << 30},
        {"1t", int64_t{1} << 40},
        {"2p", int64_t{2} << 50},
        {"0x10k", 16384},
        {"-8z", INT64_MIN},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(Filesize::of_string(r.text), r.bytes) << r.text;
    }
}

TEST(FilesizeTest, OfStringFailures) {
    // The limit is checked both before and after scaling. 9999999999999999999 is too large by
    // itself, while 9007199254740992k is 2^53 * 2^10 = 2^63, one more than INT64_MAX.
    const struct {
        std::string text;
        std::string message;
    } rows[] = {
        {"", "Int.filsize_of_string: empty string"},
        {"5K", "file_size_of_string: unknown size suffix K"},
        {"1e", "file_size_of_string: unknown size suffix e"},
        {"k", "int_of_string"},
        {"xk", "int_of_string"},
        // Sizes beyond the 64-bit range are refused, not wrapped.
        {"8z", "int_of_string"},
        {"9999999999999999999k", "int_of_string"},
        {"9007199254740992k", "int_of_string"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(message_of<parenlib::Failure>([&] { Filesize::of_string(r.text); }), r.message)
            << r.text;
    }
}

TEST(FilesizeTest, SexpAndBinaryForms) {
    EXPECT_EQ(Filesize::sexp_of_t(1536), parenlib::Sexp::atom("1_536b"));
    EXPECT_EQ(Filesize::t_of_sexp(parenlib::Sexp::atom("2m")), 2097152);
    EXPECT_EQ(of_sexp_message([] { Filesize::t_of_sexp(parenlib::Sexp::list({})); }),
              "Extended_int.Filesize.t_of_sexp:expectibg an atom");
    // A text that of_string refuses comes back as a sexp conversion error, with the original
    // message kept after the prefix.
    EXPECT_EQ(of_sexp_message([] { Filesize::t_of_sexp(parenlib::Sexp::atom("5K")); }),
              "Extended_int.Filesize.t_of_sexp:file_size_of_string: unknown size suffix K");
    using Plain = wirepack::Binable::S<int64_t, wirepack::Form::int64>;
    EXPECT_EQ(bin_test::dump<Filesize::Bin_io>(int64_t{1024}),
              bin_test::dump<Plain>(int64_t{1024}));
}

}  // namespace
