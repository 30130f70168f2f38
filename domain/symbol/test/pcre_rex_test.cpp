/*
 * Checks a regular expression value that keeps its pattern text beside the compiled form. The
 * tests cover searching, errors from a bad pattern on each way in, comparison, round trips through
 * S-expression and binary form, and matching one value from several threads at once.
 */
#include "domain/symbol/pcre_rex.hpp"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/reader.hpp"
#include "domain/symbol/pcre_rex_bin.hpp"

namespace {

namespace Rex = tolvar::Pcre_rex;
using Regex_error = plinth_extended::Regex::Error;

TEST(PcreRex, SearchesAnywhere) {
    struct rex_case {
        std::string pattern;
        std::string subject;
        bool match;
    };
    const std::vector<rex_case> cases = {
        {"", "", true},       {"", "abc", true},   {"b", "abc", true},
        {"^b", "abc", false}, {"B", "abc", false}, {"^a.c$", "abc", true},
    };
    // A pattern may match in the middle of the subject: b is found in abc, and only an anchor such
    // as ^b ties it to the start. Case counts.
    for (const rex_case& c : cases) {
        EXPECT_EQ(Rex::does_match(Rex::create(c.pattern), c.subject), c.match) << c.pattern;
    }
}

TEST(PcreRex, CompileErrorsAndForms) {
    EXPECT_EQ(plinth::test::message_of<Regex_error>([] { Rex::create("a(b"); }),
              "missing closing parenthesis");
    EXPECT_EQ(
        plinth::test::message_of<Regex_error>([] { Rex::t_of_sexp(parenlib::Sexp::atom("a(b")); }),
        "missing closing parenthesis");
    // Length 3, then the pattern a(b. Reading compiles the pattern, so a bad one is refused at
    // load and not at the first match.
    EXPECT_EQ(plinth::test::message_of<Regex_error>([] {
                  bin_test::load<Rex::Bin_io>({0x03, 'a', '(', 'b'});
              }),
              "missing closing parenthesis");
    EXPECT_EQ(
        plinth::test::of_sexp_message([] { Rex::t_of_sexp(parenlib::Sexp::of_string("(a b)")); }),
        "expected an atom");

    // Comparison goes by pattern text: a+ and aa* match the same strings yet differ.
    EXPECT_NE(Rex::compare(Rex::create("a+"), Rex::create("aa*")), 0);
    EXPECT_EQ(Rex::compare(Rex::create("a+"), Rex::create("a+")), 0);
    EXPECT_LT(Rex::compare(Rex::create("a"), Rex::create("ab")), 0);

    const Rex::t r = Rex::create("^X\\.N$");
    const Rex::t from_sexp = Rex::t_of_sexp(Rex::sexp_of_t(r));
    const Rex::t from_bin = bin_test::load<Rex::Bin_io>(bin_test::dump<Rex::Bin_io>(r));
    EXPECT_EQ(Rex::pattern(from_sexp), "^X\\.N$");
    EXPECT_EQ(Rex::pattern(from_bin), "^X\\.N$");
    // Different addresses show that a value read back has its own compiled code and does not share
    // that of r.
    EXPECT_NE(&Rex::rex(from_bin).code(), &Rex::rex(r).code());
    EXPECT_NE(&Rex::rex(from_sexp).code(), &Rex::rex(r).code());
    EXPECT_TRUE(Rex::does_match(from_bin, "X.N"));
    EXPECT_FALSE(Rex::does_match(from_bin, "X.NN"));
}

// One compiled pattern, matched from 8 threads at once.
TEST(PcreRexThreads, OnePatternManyThreads) {
    const Rex::t r = Rex::create("^([A-Z]+)\\.(N|L)$");
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        // The index is captured by value because the loop goes on changing it; r and wrong are
        // shared by reference and outlive the threads, which are joined below.
        threads.emplace_back([&, i] {
            for (int j = 0; j < 2000; ++j) {
                const bool even = (i + j) % 2 == 0;
                // VOD.L fits the final (N|L) and VOD.X does not, so each thread alternates between
                // a match and a miss.
                if (Rex::does_match(r, even ? "VOD.L" : "VOD.X") != even) {
                    ++wrong;
                }
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
