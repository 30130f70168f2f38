/*
 * Checks the text form of a backtrace, its conversion to an s-expression, and real captures taken
 * from this program. The capture tests rely on helpers that must stay real, separate frames, hence
 * the noinline attributes and the empty asm statements. Captured text is cut into lines by
 * lines_of, and frame_line then checks the shape of each line.
 */
#include "base/plinth/lib/system/backtrace.hpp"

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth {
namespace {

using parenlib::Sexp::to_string_mach;

TEST(Backtrace, SexpOfText) {
    struct Case {
        std::string text;
        std::string sexp;
    };
    // The expected forms leave out the first two lines and cut each remaining one after its first
    // colon and space. A final newline gives an empty last item, and a line without a colon is
    // kept whole.
    std::vector<Case> cases = {
        {"", "()"},
        {"sp 0x1 ip 0x2: a:1, chars 0--1\nsp 0x3 ip 0x4: b:2, chars 0--1\n"
         "sp 0x5 ip 0x6: main:12, chars 4--20\n",
         "(\"main:12, chars 4--20\"\"\")"},
        {"x\ny\nsp 0x5 ip 0x6: <no debug info>\nsp 0x7            : C code ends\nno colon",
         "(\"<no debug info>\"\"C code ends\"\"no colon\")"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(to_string_mach(Backtrace::sexp_of_t(c.text)), c.sexp) << c.text;
        EXPECT_EQ(Backtrace::to_string(c.text), c.text);
    }
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines = String::split(text, '\n');
    EXPECT_EQ(lines.back(), "");
    lines.pop_back();
    return lines;
}

// Whether `l` is "sp 0x<hex> ip 0x<hex>: " and "<no debug info>" or a source position.
bool frame_line(const std::string& l) {
    size_t at = 0;
    // `at` moves on even after a mismatch, but the && chain below stops at the first failure, so
    // the position is not used again.
    auto expect = [&](std::string_view s) {
        bool ok = l.compare(at, s.size(), s) == 0;
        at += s.size();
        return ok;
    };
    auto hex = [&] {
        size_t start = at;
        while (at < l.size() && std::isxdigit(static_cast<unsigned char>(l[at])) &&
               !std::isupper(static_cast<unsigned char>(l[at]))) {
            ++at;
        }
        return at > start;
    };
    if (!(expect("sp 0x") && hex() && expect(" ip 0x") && hex() && expect(": "))) {
        return false;
    }
    std::string rest = l.substr(at);
    return rest == "<no debug info>" ||
           testing::Matches(testing::MatchesRegex(".+:[1-9][0-9]*, chars [0-9]+--[0-9]+"))(rest);
}

// Each level adds one frame, so capture(3) has three frames more than capture(0) when called from
// the same function.
[[gnu::noinline]] std::string capture(int depth) {
    if (depth == 0) {
        return Or_error::ok_exn(Backtrace::get())();
    }
    std::string s = capture(depth - 1);
    asm volatile("" ::: "memory");  // keeps the call a real frame
    return s;
}

TEST(Backtrace, OneLinePerFrameInnermostFirst) {
    std::vector<std::string> here = lines_of(capture(0));
    std::vector<std::string> deeper = lines_of(capture(3));
    ASSERT_FALSE(here.empty());
    EXPECT_EQ(deeper.size(), here.size() + 3);
    for (const std::string& l : deeper) {
        EXPECT_TRUE(frame_line(l)) << l;
    }
    // Stack addresses grow outwards.
    auto sp = [](const std::string& l) { return std::stoull(l.substr(5), nullptr, 16); };
    // The number starts at offset 5, just after "sp 0x". Equal neighbours are accepted.
    for (size_t i = 1; i < deeper.size(); ++i) {
        EXPECT_LE(sp(deeper[i - 1]), sp(deeper[i])) << i;
    }
    std::string out = "before\n";
    Backtrace::backtrace_dump(out);
    // A match at position 0 shows that the dump was appended after the text already in the string.
    EXPECT_EQ(out.rfind("before\nsp 0x", 0), 0u);
}

int raising_line = 0;

[[gnu::noinline]] void raise_with_backtrace() {
    // The capture must stay on the very next line: the + 1 names that line, and the test below
    // looks for it in the innermost frame.
    raising_line = __LINE__ + 1;
    std::string b = Or_error::ok_exn(Backtrace::get())();
    asm volatile("" ::: "memory");  // keeps the capture a call, not a tail call
    throw parenlib::Failure(b);
}

// The frames of code with line tables (the tests') name the call's file and line; the entry
// code that runs main has none and keeps the plain form.
TEST(Backtrace, FramesCarryTheirSourcePosition) {
    std::vector<std::string> lines =
        lines_of(test::message_of<parenlib::Failure>(raise_with_backtrace));
    ASSERT_GE(lines.size(), 2u);
    // raising_line is read after message_of has run the function that sets it.
    EXPECT_THAT(lines.front(),
                testing::MatchesRegex("sp 0x[0-9a-f]+ ip 0x[0-9a-f]+: .*/backtrace_test\\.cpp:" +
                                      std::to_string(raising_line) + ", chars [0-9]+--[0-9]+"));
    EXPECT_THAT(lines.back(), testing::EndsWith(": <no debug info>"));
    for (const std::string& l : lines) {
        EXPECT_TRUE(frame_line(l)) << l;
    }
}

}  // namespace
}  // namespace plinth
