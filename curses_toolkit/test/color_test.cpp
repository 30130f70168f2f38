/*
 * Pins colour arithmetic, text and binary forms, and the sort order that other code may compare
 * against. RGB channels run from 0 to 1000, while hue, saturation and luminance are fractions, hue
 * being a fraction of a full turn. Conversions to HSL are checked within a tolerance, but the way
 * back has to give the exact integers. The parse tests match error texts word for word, so
 * rewording a message breaks them.
 */
#include "curses_toolkit/color.hpp"

#include <gtest/gtest.h>

#include "curses_toolkit/test/test_util.hpp"

namespace {

using namespace tolvar_curses;
using namespace tolvar_curses::test;
using plinth::test::of_sexp_message;

TEST(ColorTest, HslRoundTrips) {
    struct Case {
        Color::RGB::t rgb;
        Color::HSL::t hsl;
    };
    // Hue may be negative when red is the largest channel and blue exceeds green: {1000, 0, 500}
    // gives (0 - 500) / 1000 / 6 = -1/12, not 11/12. Greys have hue and saturation 0. For {200,
    // 400, 600} the luminance is (200 + 600) / 2000 = 0.4.
    const std::vector<Case> cases = {
        {{1000, 0, 0}, {0, 1, 0.5}},           {{0, 1000, 0}, {1.0 / 3, 1, 0.5}},
        {{0, 0, 1000}, {2.0 / 3, 1, 0.5}},     {{1000, 1000, 0}, {1.0 / 6, 1, 0.5}},
        {{1000, 0, 500}, {-1.0 / 12, 1, 0.5}}, {{1000, 0, 1000}, {-1.0 / 6, 1, 0.5}},
        {{500, 500, 500}, {0, 0, 0.5}},        {{0, 0, 0}, {0, 0, 0}},
        {{1000, 1000, 1000}, {0, 0, 1}},       {{200, 400, 600}, {0.5833333333333334, 0.5, 0.4}},
    };
    for (const Case& c : cases) {
        Color::HSL::t h = Color::RGB::to_hsl(c.rgb);
        EXPECT_NEAR(h.hue, c.hsl.hue, 1e-9) << c.rgb.r << " " << c.rgb.g << " " << c.rgb.b;
        EXPECT_NEAR(h.sat, c.hsl.sat, 1e-9);
        EXPECT_NEAR(h.lum, c.hsl.lum, 1e-9);
        EXPECT_EQ(Color::RGB::from_hsl(h), c.rgb);
    }
    // Hue wraps around: 1.0 is red again, and -0.5 is the same cyan as 0.5.
    EXPECT_EQ(Color::RGB::from_hsl({1.0, 1, 0.5}), (Color::RGB::t{1000, 0, 0}));
    EXPECT_EQ(Color::RGB::from_hsl({-0.5, 1, 0.5}), (Color::RGB::t{0, 1000, 1000}));
}

TEST(ColorTest, Brightness) {
    using Color::RGB::t;
    // The results fit a luminance scaled by 1.1 with hue and saturation kept: red goes from 0.5 to
    // 0.55, which lifts the other channels to 100. Black still has to brighten, though scaling
    // zero alone would leave it black.
    EXPECT_EQ(Color::RGB::make_a_bit_brighter(t{200, 400, 600}), (t{220, 440, 660}));
    EXPECT_EQ(Color::RGB::make_a_bit_brighter(t{0, 0, 0}), (t{110, 110, 110}));
    EXPECT_EQ(Color::RGB::make_a_bit_brighter(t{1000, 0, 0}), (t{1000, 100, 100}));
    EXPECT_EQ(Color::RGB::scale_brightness(t{1000, 0, 0}, 0.5), (t{500, 0, 0}));
    EXPECT_EQ(Color::RGB::scale_brightness(t{1000, 0, 0}, 0), (t{0, 0, 0}));
    // Scaling past full luminance stops at white, so no channel exceeds 1000.
    EXPECT_EQ(Color::RGB::scale_brightness(t{1000, 1000, 1000}, 2.0), (t{1000, 1000, 1000}));
    EXPECT_TRUE(Color::RGB::are_quite_different(t{1000, 0, 0}, t{0, 1000, 0}));
    EXPECT_FALSE(Color::RGB::are_quite_different(t{1000, 0, 0}, t{1000, 0, 500}));
    // The hues are 0 and -1/12, so the argument equals the gap between them, and the answer is
    // still false.
    EXPECT_FALSE(Color::RGB::are_quite_different(t{1000, 0, 0}, t{1000, 0, 500}, 1.0 / 12));
    testing::internal::CaptureStderr();
    Color::RGB::debug_print(t{1000, 500, 0});
    Color::HSL::debug_print({0.5, 1, 0.25}, 100);
    // Channels are printed on a 0 to 255 scale, rounded: 500 is 127.5 and prints as 128.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "{r: 255; g: 128; b: 0}\n{hue: 50; sat: 100; lum: 25}\n");
}

TEST(ColorTest, TextForms) {
    EXPECT_EQ(Color::to_string(Color::of_rgb(1000, 0, 0)), "(RGB((r 1000)(g 0)(b 0)))");
    EXPECT_EQ(Color::to_string(Color::red), "Red");
    EXPECT_EQ(Color::of_string("(RGB((r 1)(g 2)(b 3)))"), Color::of_rgb(1, 2, 3));
    EXPECT_EQ(Color::of_string("Brown"), Color::brown);
    // Names are case-sensitive.
    EXPECT_THROW(Color::of_string("red"), parenlib::Failure);
    // Searched for as a part, since of_string puts its own text around the parser's message.
    EXPECT_NE(plinth::test::message_of<parenlib::Failure>([] {
                  Color::of_string("(Red)");
              }).find("color.M.simple_of_sexp: polymorphic variant does not take arguments"),
              std::string::npos);
    EXPECT_EQ(of_sexp_message([] { Color::t_of_sexp(parenlib::Sexp::atom("RGB")); }),
              "color.M.t_of_sexp: polymorphic variant tag takes an argument");
    EXPECT_EQ(of_sexp_message([] { Color::t_of_sexp(parenlib::Sexp::atom("Pink")); }),
              "color.M.t_of_sexp: no matching variant found");
}

TEST(ColorTest, BinaryForms) {
    EXPECT_EQ(bin_bytes(Color::blue), (std::vector<uint8_t>{0x75, 0xDD, 0xE4, 0x57}));
    EXPECT_EQ(bin_bytes(Color::simple::Black), (std::vector<uint8_t>{0x3F, 0x8B, 0x3E, 0x90}));
    // Nine bytes: 4 for the tag, as for a named colour, and the 5 that RGB alone takes for these
    // channels.
    EXPECT_EQ(bin_bytes(Color::of_rgb(1000, 0, 0)),
              (std::vector<uint8_t>{0xDB, 0xED, 0x7C, 0x00, 0xFE, 0xE8, 0x03, 0x00, 0x00}));
    EXPECT_EQ((bin_load<Color::t>({0x63, 0x22, 0x7D, 0x00})), Color::red);
    EXPECT_EQ(bin_bytes(Color::HSL::t{0.5, 0, 0}).size(), 24u);
    EXPECT_EQ(Color::Bin_io::bin_size_t(Color::red), 4);
    EXPECT_EQ(Color::Bin_io_simple::bin_size_t(Color::simple::Red), 4);
    EXPECT_EQ(Color::RGB::Bin_io::bin_size_t({1000, 0, 0}), 5);
    EXPECT_EQ(Color::HSL::Bin_io::bin_size_t({}), 24);
    EXPECT_EQ(Attr::Bin_io::bin_size_t(Attr::default_), 11);
}

TEST(ColorTest, Order) {
    // Named colours come before RGB ones, in an order that is not alphabetical. RGB goes channel
    // by channel, so (0, 0, 5) sorts before (0, 1, 0).
    const std::vector<Color::t> sorted = {
        Color::black, Color::brown,           Color::magenta,        Color::white,
        Color::red,   Color::yellow,          Color::blue,           Color::cyan,
        Color::green, Color::of_rgb(0, 0, 5), Color::of_rgb(0, 1, 0)};
    for (std::size_t i = 0; i + 1 < sorted.size(); ++i) {
        EXPECT_LT(Color::compare(sorted[i], sorted[i + 1]), 0) << i;
        EXPECT_GT(Color::compare(sorted[i + 1], sorted[i]), 0) << i;
    }
    EXPECT_EQ(Color::compare(Color::of_rgb(1, 2, 3), Color::of_rgb(1, 2, 3)), 0);
}

}  // namespace
