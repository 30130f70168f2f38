/*
 * Compiles patterns through `Regex`, then checks searches, anchored matches and replacements by
 * their offsets and text. A pattern that does not compile, a bad replacement template and an
 * exhausted match limit all surface as `Regex::Error`, whereas a start offset beyond the subject
 * raises `Invalid_argument`. A plain failure to match is an empty result, not an exception. The
 * last test uses one pattern from several threads at once.
 */
#include "base/plinth/extended/lib/core/regex.hpp"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

// Has to come before `pcre2.h`, which needs the width to choose its function names. The header is
// used here for `PCRE2_CASELESS`.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/format.hpp"
#include "base/sexp/core/printer.hpp"

namespace {

namespace Regex = plinth_extended::Regex;

TEST(RegexTest, CompileErrorCarriesPcreMessage) {
    try {
        Regex::create("a(b");
        FAIL() << "compiled";
    } catch (const Regex::Error& e) {
        EXPECT_EQ(e.message(), "missing closing parenthesis");
        EXPECT_EQ(parenlib::Sexp::to_string_hum(parenlib::Conv::sexp_of_exn(e)),
                  "(regex.Error \"missing closing parenthesis\")");
    }
}

TEST(RegexTest, SearchAndAnchoredMatch) {
    Regex::t re = Regex::create("b(c)?d");
    EXPECT_EQ(Regex::pattern(re), "b(c)?d");
    auto m = Regex::search(re, "abdbcd");
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->group("abdbcd", 0), "bd");
    // The first match is `bd` at offset 1, where the optional `c` took no part, so group 1 is
    // absent rather than an empty string.
    EXPECT_FALSE(m->group("abdbcd", 1).has_value());
    auto from2 = Regex::search(re, "abdbcd", 2);
    ASSERT_TRUE(from2.has_value());
    // Offsets count from the start of the subject, not from the start position, and the end is
    // exclusive: `bcd` covers 3 up to 6.
    EXPECT_EQ(from2->groups[0], (std::pair<int64_t, int64_t>{3, 6}));
    EXPECT_EQ(from2->group("abdbcd", 1), "c");
    // Offset 4 leaves only `cd`, which has no `b`. For the three-character `abd` on the next line,
    // the same offset lies past the end and is an error.
    EXPECT_FALSE(Regex::search(re, "abdbcd", 4).has_value());
    EXPECT_THROW(Regex::search(re, "abd", 4), parenlib::Invalid_argument);
    // The match must begin at the first character but need not reach the last: `bda` passes with
    // its `a` left over.
    EXPECT_FALSE(Regex::match_anchored(re, "abd").has_value());
    EXPECT_TRUE(Regex::match_anchored(re, "bda").has_value());
    EXPECT_TRUE(Regex::matches(re, "xxbcd"));
    EXPECT_FALSE(Regex::matches(re, ""));
}

TEST(RegexTest, CompileFlags) {
    Regex::t re = Regex::create("ab", {.flags = PCRE2_CASELESS});
    EXPECT_TRUE(Regex::matches(re, "xAB"));
    EXPECT_FALSE(Regex::matches(Regex::create("ab"), "xAB"));
}

TEST(RegexTest, ReplaceAll) {
    struct Case {
        std::string pattern, subject, templ, expected;
    };
    // The lazy `.*?` stops at the first `m`, so `red` survives between the two escape sequences.
    // `x*` matches the empty string before `a`, before `b` and at the end, giving `-a-b-`. `$$`
    // stands for one dollar sign, and the last row needs a result twice as long as its subject.
    const std::vector<Case> cases = {
        {"\x1b\\[.*?m", "\x1b[1;31mred\x1b[0m plain", "", "red plain"},
        {"o", "foo boo", "0", "f00 b00"},
        {"(\\w+)@(\\w+)", "a@b c@d", "$2@$1", "b@a d@c"},
        {"x*", "ab", "-", "-a-b-"},
        {"z", "", "y", ""},
        {"a", "aaa", "$$", "$$$"},
        {"a", std::string(300, 'a'), "bb", std::string(600, 'b')},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Regex::replace_all(Regex::create(c.pattern), c.subject, c.templ), c.expected)
            << c.pattern;
    }
    // The pattern has no group 9, so the template is rejected.
    EXPECT_THROW(Regex::replace_all(Regex::create("a"), "a", "$9"), Regex::Error);
}

// Nested repetition backtracks beyond the default match limit: an error, not a no-match.
TEST(RegexTest, MatchLimitIsAnError) {
    // Forty `a`s followed by a `b`: the `$` fails after each way of splitting the run between the
    // two `+`, and the number of ways grows exponentially with its length.
    Regex::t re = Regex::create("(a+)+$");
    std::string subject(41, 'a');
    subject.back() = 'b';
    try {
        Regex::search(re, subject);
        FAIL() << "no error";
    } catch (const Regex::Error& e) {
        EXPECT_EQ(e.message(), "match limit exceeded");
    }
}

TEST(RegexThreads, OnePatternManyThreads) {
    Regex::t re = Regex::create("(\\d+)-(\\d+)");
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        // `re` and `i` are captured by value, since `i` changes while threads start. `wrong` is
        // shared by reference and is atomic because the threads may increment it together.
        threads.emplace_back([re, i, &wrong] {
            for (int k = 0; k < 200; ++k) {
                const std::string si = std::to_string(i);
                const std::string sk = std::to_string(k);
                const std::string subject = parenlib::format("x%s-%sy", si, sk);
                auto m = Regex::search(re, subject);
                // For i = 3 and k = 17 the subject is `x3-17y`; the groups must be `3` and `17`,
                // and the replacement gives `x17y`. Testing `!m` first keeps the later operands
                // from reading an absent match.
                if (!m || m->group(subject, 1) != si || m->group(subject, 2) != sk ||
                    Regex::replace_all(re, subject, "$2") != parenlib::format("x%sy", sk)) {
                    ++wrong;
                }
            }
        });
    }
    // Joining comes before the final read, so every increment is counted and `wrong` outlives the
    // threads that refer to it.
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
