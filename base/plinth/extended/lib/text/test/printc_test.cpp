/*
 * Checks Printc's text helpers against expected strings, and its print functions by where and when
 * their bytes arrive. For the latter, a stream and then standard output and standard error write
 * into one pipe, whose other end is read between calls to tell buffered text from flushed text.
 */
#include "base/plinth/extended/lib/text/printc.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

namespace Printc = plinth_extended::Printc;

TEST(PrintcTest, Texts) {
    EXPECT_EQ(Printc::concat({}), "");
    EXPECT_EQ(Printc::concat({"a", "", "bc"}), "abc");
    EXPECT_EQ(Printc::sprintf("%d-%s", 3, "x"), "3-x");
    EXPECT_EQ(Printc::int_to_string(-42), "-42");
    // A whole number printed without an exponent keeps its point, as in "1.", and 1/3 stops after
    // twelve digits.
    const std::vector<std::pair<double, std::string>> floats = {{1.0, "1."},
                                                                {-3.0, "-3."},
                                                                {0.5, "0.5"},
                                                                {1e20, "1e+20"},
                                                                {123456789012.0, "123456789012."},
                                                                {1.0 / 3, "0.333333333333"}};
    for (const auto& [x, text] : floats) {
        EXPECT_EQ(Printc::float_to_string(x), text);
    }
}

TEST(PrintcTest, Padding) {
    struct Case {
        int64_t n;
        std::string s, left, right;
    };
    // The number is a minimum width: 5 puts three spaces beside "ab", while 2, 1, 0 and -4 leave
    // it whole, without cutting or failing.
    const std::vector<Case> cases = {
        {5, "ab", "   ab", "ab   "}, {2, "ab", "ab", "ab"},  {1, "ab", "ab", "ab"},
        {0, "ab", "ab", "ab"},       {-4, "ab", "ab", "ab"}, {3, "", "   ", "   "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Printc::lpad(c.n, c.s), c.left);
        EXPECT_EQ(Printc::rpad(c.n, c.s), c.right);
    }
    EXPECT_EQ(Printc::lpad(4, "7", {.fill = '0'}), "0007");
    EXPECT_EQ(Printc::rpad(4, "7", {.fill = '.'}), "7...");
}

// The line has reached the pipe when the call returns.
TEST(PrintcTest, LinesReachAPipe) {
    int fds[2];
    // Without O_NONBLOCK, draining the empty pipe would block forever; with it the read fails at
    // once and `drain` returns an empty string.
    ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);
    auto drain = [&] {
        char buf[64];
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        return n <= 0 ? std::string() : std::string(buf, static_cast<std::size_t>(n));
    };
    std::FILE* w = ::fdopen(fds[1], "w");
    ASSERT_NE(w, nullptr);
    Printc::fprint(w, "held");
    EXPECT_EQ(drain(), "");
    Printc::fprintl(w, "-line");
    EXPECT_EQ(drain(), "held-line\n");

    // Text already buffered must go out before the descriptor is switched, or it would land in the
    // pipe.
    std::fflush(stdout);
    int saved = ::dup(1);
    ASSERT_GE(saved, 0);
    ASSERT_EQ(::dup2(fds[1], 1), 1);
    Printc::print("a");
    Printc::printl("b");
    std::string got = drain();
    // Restored before the comparison, so that a failure report reaches the real output.
    ASSERT_EQ(::dup2(saved, 1), 1);
    ::close(saved);
    EXPECT_EQ(got, "ab\n");

    std::fflush(stderr);
    saved = ::dup(2);
    ASSERT_EQ(::dup2(fds[1], 2), 2);
    Printc::eprint("c");
    Printc::eprintl("d");
    got = drain();
    ASSERT_EQ(::dup2(saved, 2), 2);
    ::close(saved);
    EXPECT_EQ(got, "cd\n");
    // This also closes fds[1], which the stream took over, so just the read end is left to close.
    std::fclose(w);
    ::close(fds[0]);
}

}  // namespace
