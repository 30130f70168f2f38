/*
 * Checks how colours become palette numbers, escape sequences, s-expressions and bytes. Brightness
 * and red-green-blue levels are clamped, scaled and rounded to an index, which the string and
 * printing functions then place in a 38;5;n sequence. The string functions strip escapes already
 * in their text before adding their own; the printing functions keep them. Sexp and binary
 * conversions identify a colour by its name and by a four-byte tag.
 */
#include "base/plinth/extended/lib/text/color_print.hpp"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/text/color_print_bin.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/of_sexp_error.hpp"
#include "base/wirepack/lib/common.hpp"

namespace {

namespace Cp = plinth_extended::Color_print;

TEST(ColorPrintTest, PaletteIndices) {
    // Levels are clamped to 0 to 1 and spread over 24 grays from 232: 0.5 * 23 = 11.5 rounds up to
    // 12, giving 244, and 0.03 * 23 = 0.69 gives 233.
    const std::vector<std::pair<double, int64_t>> grays = {
        {0.0, 232}, {-3.0, 232}, {1.0, 255}, {7.0, 255}, {0.5, 244}, {0.02, 232}, {0.03, 233}};
    for (const auto& [b, index] : grays) {
        EXPECT_EQ(Cp::gray_index(b), index) << b;
    }
    // Each level becomes a step from 0 to 5, and the index is 16 + 36r + 6g + b. A level of 0.5
    // gives 2.5, rounded to 3, so this is 16 + 43 * 3 = 145.
    EXPECT_EQ(Cp::rgb_index(0.5, 0.5, 0.5), 145);
    EXPECT_EQ(Cp::rgb_index(-1, 2, 0), 16 + 6 * 5);
    EXPECT_EQ(Cp::rgb_index(1, 1, 1), 231);
    EXPECT_EQ(Cp::rgb_index(0.1, 0.0, 0.0), 16 + 36);  // 0.5 rounds up
    EXPECT_THROW(Cp::gray_index(std::nan("")), parenlib::Exception);
    EXPECT_EQ(Cp::color_index(Cp::color::Black), 16);
    EXPECT_EQ(Cp::color_index(Cp::color::Deep_pink), 199);
    EXPECT_EQ(Cp::color_index(Cp::color::Orange), 208);
    EXPECT_EQ(Cp::color_index(Cp::color::Light_slate_blue), 105);
    EXPECT_EQ(Cp::color_index(Cp::color::Bright_green), 157);
}

TEST(ColorPrintTest, StringForms) {
    EXPECT_EQ(Cp::normal("plain"), "plain");
    EXPECT_EQ(Cp::normal("a\x1b[1;31mb\x1b[0mc\x1b[38;5;9md"), "abcd");
    EXPECT_EQ(Cp::red("x\x1b[1my"), "\x1b[31mxy\x1b[0m");
    // Styles do not nest: bold strips the red sequence and its reset, leaving bold alone.
    EXPECT_EQ(Cp::bold(Cp::red("x")), "\x1b[1mx\x1b[0m");
    EXPECT_EQ(Cp::cyan(""), "\x1b[36m\x1b[0m");
    EXPECT_EQ(Cp::gray("g", 0.5), "\x1b[38;5;244mg\x1b[0m");
    EXPECT_EQ(Cp::rgb("c", 0.5, 0.5, 0.5), "\x1b[38;5;145mc\x1b[0m");
    EXPECT_EQ(Cp::color_("k", Cp::color::Black), "\x1b[38;5;16mk\x1b[0m");
    EXPECT_EQ(Cp::color_("w", Cp::color::White), "\x1b[38;5;231mw\x1b[0m");
}

TEST(ColorPrintTest, PrintingFormsKeepEscapesAndFlush) {
    testing::internal::CaptureStdout();
    Cp::redprintf("%d\x1b[1m", 7);
    // The named Red is palette entry 196, 16 + 36 * 5, and not the basic colour 31 that redprintf
    // uses.
    Cp::colorprintf(Cp::color::Red, "%s", "r");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\x1b[31m7\x1b[1m\x1b[0m\x1b[38;5;196mr\x1b[0m");
}

TEST(ColorPrintTest, ColorSexp) {
    EXPECT_EQ(Cp::sexp_of_color(Cp::color::Medium_spring_green),
              parenlib::Sexp::atom("Medium_spring_green"));
    EXPECT_EQ(Cp::color_of_sexp(parenlib::Sexp::atom("Bright_green")), Cp::color::Bright_green);
    EXPECT_THROW(Cp::color_of_sexp(parenlib::Sexp::atom("Mauve")), parenlib::Conv::Of_sexp_error);
}

TEST(ColorPrintTest, ColorBinary) {
    using Bin = Cp::Color_bin_io;
    auto bytes = [](Cp::color c) {
        parenlib::Bigstring::t b(Bin::bin_size_t(c));
        Bin::bin_write_t(b, 0, c);
        return std::string(reinterpret_cast<const char*>(b.data()), b.length());
    };
    // The tag of the name, little-endian.
    EXPECT_EQ(bytes(Cp::color::Black), std::string("\x3f\x8b\x3e\x90", 4));
    EXPECT_EQ(bytes(Cp::color::Deep_pink), std::string("\x13\x79\xc0\x8c", 4));
    // The loop runs over the enumerator values from 0 to Bright_green, so a colour declared after
    // that one would go untested.
    for (int i = 0; i <= static_cast<int>(Cp::color::Bright_green); ++i) {
        const auto c = static_cast<Cp::color>(i);
        parenlib::Bigstring::t b = parenlib::Bigstring::of_string(bytes(c));
        int64_t pos = 0;
        EXPECT_EQ(Bin::bin_read_t(b, pos), c) << i;
        EXPECT_EQ(pos, 4);
    }
    // All four bytes are present, so the read fails on a tag that belongs to no colour and not on
    // a short buffer.
    parenlib::Bigstring::t other = parenlib::Bigstring::of_string(std::string(4, '\x01'));
    int64_t pos = 0;
    EXPECT_THROW(Bin::bin_read_t(other, pos), wirepack::Common::Read_error);
}

}  // namespace
