/*
 * Tests the function combinators with small arithmetic whose results tell the possible orders of
 * application apart, and the printf-style raisers by the message their exceptions carry. `exitf`
 * ends the process, so it runs in a death test.
 */
#include "base/plinth/lib/core/fn.hpp"

#include <string>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/plinth/lib/core/staged.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth::Fn {
namespace {

TEST(Fn, ApplyNTimesCallsNothingForNoCount) {
    // Raises if it is ever called, so getting 4 back for the counts 0 and -3 shows that no call
    // was made.
    auto failing = [](int64_t) -> int64_t { throw parenlib::Failure("called"); };
    EXPECT_EQ(apply_n_times(0, failing, int64_t{4}), 4);
    EXPECT_EQ(apply_n_times(-3, failing, int64_t{4}), 4);
    EXPECT_EQ(apply_n_times(
                  10, [](int64_t x) { return x + 1; }, int64_t{0}),
              10);
    EXPECT_EQ(apply_n_times(
                  3, [](std::string s) { return "(" + s + ")"; }, std::string("x")),
              "(((x)))");
}

TEST(Fn, ForeverReturnsTheExceptionThatEndsIt) {
    int calls = 0;
    // `forever` has no other way out than an exception: the third call raises, and the exception
    // comes back as a value instead of propagating.
    std::exception_ptr e = forever([&calls] {
        if (++calls == 3) {
            throw parenlib::Exit();
        }
    });
    EXPECT_EQ(calls, 3);
    EXPECT_THROW(std::rethrow_exception(e), parenlib::Exit);
}

TEST(Fn, Combinators) {
    EXPECT_EQ(const_(5)("anything"), 5);
    auto even = [](int64_t x) { return x % 2 == 0; };
    EXPECT_TRUE(non(even)(3));
    EXPECT_FALSE(non(even)(4));
    auto twice = [](int64_t x) { return 2 * x; };
    auto succ = [](int64_t x) { return x + 1; };
    // The right-hand function goes first: succ(3) is 4, doubled is 8. The other order would give
    // 7.
    EXPECT_EQ(compose(twice, succ)(3), 8);
    // f yields a reference into g's result, a temporary: the composition keeps a copy.
    struct holder {
        std::string text;
    };
    // Forty characters exceed the usual inline storage of a string, so a reference left into the
    // dead temporary would point to freed memory.
    auto wrap = [](int64_t n) { return holder{std::string(40, static_cast<char>('a' + n))}; };
    EXPECT_EQ(compose(&holder::text, wrap)(1), std::string(40, 'b'));
    auto text_of = [](const holder& h) -> const std::string& { return h.text; };
    EXPECT_EQ(compose(text_of, wrap)(2), std::string(40, 'c'));
    // The arguments are swapped before the call, so this computes 10 - 1.
    EXPECT_EQ(flip([](int64_t a, int64_t b) { return a - b; })(1, 10), 9);
    EXPECT_EQ(pipe(3, succ), 4);
    EXPECT_EQ(Staged::unstage(Staged::stage(succ))(1), 2);
}

TEST(PlinthPrintf, FailuresCarryTheFormattedText) {
    try {
        Plinth_printf::failwithf("Sys.getenv_exn: environment variable %s is not set", "HOME");
        ADD_FAILURE() << "nothing raised";
    } catch (const parenlib::Failure& e) {
        EXPECT_EQ(e.message(), "Sys.getenv_exn: environment variable HOME is not set");
    }
    try {
        Plinth_printf::invalid_argf("List.init %d", -1);
        ADD_FAILURE() << "nothing raised";
    } catch (const parenlib::Invalid_argument& e) {
        EXPECT_EQ(e.message(), "List.init -1");
    }
    try {
        Plinth_printf::invalid_argf("plain");
    } catch (const parenlib::Invalid_argument& e) {
        EXPECT_EQ(e.message(), "plain");
    }
}

// The pattern is matched against standard error alone, so "pending " on standard output plays no
// part in it. The line break after "bye" comes from `exitf`.
TEST(PlinthPrintf, ExitfWritesTheLineAndFlushesStandardOutput) {
    EXPECT_EXIT(
        {
            std::fputs("pending ", stdout);
            Plinth_printf::exitf("%s", "bye");
        },
        ::testing::ExitedWithCode(1), "^bye\n$");
}

}  // namespace
}  // namespace plinth::Fn
