/*
 * Checks column listings, terminal width detection and the combined string module. Listings run
 * down each column first and use the fewest lines that fit the width. The tests force width and
 * colour through overrides and clear them afterwards, because the redirection test needs the real
 * state of standard output.
 */
#include "base/plinth/extended/lib/text/console.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/text/test/text_test_support.hpp"

namespace {

namespace Console = plinth_extended::Console;
using Console::element;

// A listing printed on a temporary file with the terminal width given.
std::string listing(int64_t width, const std::vector<element>& elements) {
    Console::detail::set_width_for_testing(Console::Cols{width});
    std::string out = plinth_extended::text_test::written(
        [&](std::FILE* f) { Console::print_list(f, elements); });
    // Without this reset, the redirection test would see the forced width in place of Not_a_tty.
    Console::detail::set_width_for_testing(std::nullopt);
    return out;
}

std::vector<element> plain(const std::vector<std::string>& texts) {
    std::vector<element> out;
    for (const std::string& t : texts) {
        out.emplace_back(t, std::vector<Console::Escape::attr>{});
    }
    return out;
}

TEST(ConsoleTest, ColumnListings) {
    const auto five = plain({"a", "bb", "ccc", "dddd", "eeeee"});
    struct Case {
        int64_t width;
        std::vector<element> elements;
        std::string expected;
    };
    // Columns are as wide as their longest text and stand two spaces apart. One line of the five
    // texts needs 15 + 4 * 2 = 23, so 23 just fits. Width 20 takes two lines, 2 + 2 + 4 + 2 + 5 =
    // 15, and width 14 takes three. A text wider than the terminal is printed whole on its own
    // line.
    const std::vector<Case> cases = {
        {20, five, "a   ccc   eeeee\nbb  dddd\n"},    {14, five, "a    dddd\nbb   eeeee\nccc\n"},
        {80, five, "a  bb  ccc  dddd  eeeee\n"},      {23, five, "a  bb  ccc  dddd  eeeee\n"},
        {3, five, "a\nbb\nccc\ndddd\neeeee\n"},       {10, plain({"solo"}), "solo\n"},
        {2, plain({"toolong", "x"}), "toolong\nx\n"}, {10, {}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(listing(c.width, c.elements), c.expected) << c.width;
    }
}

TEST(ConsoleTest, ColumnListingsStyledOnAColourTerminal) {
    using namespace plinth_extended::Console::Escape;
    Console::detail::set_color_tty_for_testing(true);
    // One line would need 1 + 2 + 2 + 2 + 1 = 8, more than 7, so two lines are used. Escapes do
    // not count towards the padding, which follows the reset.
    std::string out = listing(7, {{"a", {color::Red}}, {"bb", {}}, {"c", {}}});
    Console::detail::set_color_tty_for_testing(std::nullopt);
    EXPECT_EQ(out, "\x1b[31ma\x1b[0m   c\nbb\n");
}

// Under the capture standard output is a file: one text per line there, no escapes, whatever
// channel was given.
TEST(ConsoleTest, RedirectedOutputListsOnePerLine) {
    testing::internal::CaptureStdout();
    // The width has to be read during the capture, while standard output is a file.
    const Console::width_t width = Console::width();
    std::string on_channel = plinth_extended::text_test::written([](std::FILE* f) {
        Console::print_list(f, {{"x", {Console::Escape::color::Red}}, {"yy", {}}});
    });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "x\nyy\n");
    EXPECT_EQ(width, Console::width_t{Console::Not_a_tty{}});
    EXPECT_EQ(on_channel, "");
}

TEST(ConsoleTest, StringModuleHoldsBoth) {
    EXPECT_EQ(Console::String::strip("  a "), "a");
    EXPECT_LT(Console::String::collate("a2", "a10"), 0);
    EXPECT_EQ(Console::String::pad_left("1", 3), "  1");
}

}  // namespace
