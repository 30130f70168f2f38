/*
 * Counts how often the body of a function built by general_rec runs, to show that repeated
 * arguments are answered from its memo. The body gets self as a parameter, and inner results are
 * memoised because the recursion goes through it.
 */
#include "base/plinth/extended/lib/core/extended_memo.hpp"

#include <map>

#include <gtest/gtest.h>

#include "base/sexp/core/exception.hpp"

namespace {

using plinth_extended::Extended_memo::general_rec;

TEST(ExtendedMemoTest, RecursiveCallsGoThroughTheMemo) {
    std::map<int64_t, int> calls;
    auto fib = general_rec<int64_t, int64_t>(
        [&](const std::function<int64_t(const int64_t&)>& self, const int64_t& n) -> int64_t {
            ++calls[n];
            return n < 2 ? n : self(n - 1) + self(n - 2);
        });
    EXPECT_EQ(fib(30), 832040);
    // The arguments 0 to 30 make 31 entries.
    EXPECT_EQ(calls.size(), 31u);
    for (const auto& [n, c] : calls) {
        EXPECT_EQ(c, 1) << n;
    }
    EXPECT_EQ(fib(30), 832040);
    EXPECT_EQ(calls[30], 1);
}

TEST(ExtendedMemoTest, TwoApplicationsShareNothing) {
    int calls = 0;
    auto f = [&](const std::function<int64_t(const int64_t&)>&, const int64_t& n) {
        ++calls;
        return n * 2;
    };
    auto a = general_rec<int64_t, int64_t>(f);
    // The same f and counter serve both, so a count of 2 means b did not find a's result for 4.
    auto b = general_rec<int64_t, int64_t>(f);
    EXPECT_EQ(a(4), 8);
    EXPECT_EQ(b(4), 8);
    EXPECT_EQ(calls, 2);
}

TEST(ExtendedMemoTest, ExceptionsAreKeptButBreakPassesThrough) {
    int calls = 0;
    bool interrupt = true;
    auto h = general_rec<int64_t, int64_t>(
        [&](const std::function<int64_t(const int64_t&)>&, const int64_t& n) -> int64_t {
            ++calls;
            if (n == 1) {
                throw parenlib::Failure("one");
            }
            if (n == 2 && interrupt) {
                throw parenlib::Sys::Break();
            }
            return n;
        });
    EXPECT_THROW(h(1), parenlib::Failure);
    EXPECT_THROW(h(1), parenlib::Failure);
    // The second throw came from the memo, without running the body.
    EXPECT_EQ(calls, 1);
    EXPECT_THROW(h(2), parenlib::Sys::Break);
    interrupt = false;
    EXPECT_EQ(h(2), 2);
    // h(1) ran the body once and h(2) twice, since the interrupted run left nothing stored.
    EXPECT_EQ(calls, 3);
}

}  // namespace
