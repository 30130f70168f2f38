/*
 * Tests the deferred values of Only_in_test: building one with of_thunk, bind, map or all runs
 * nothing, and force runs the work once and keeps its outcome, be it a value or a failure. Most
 * tests count calls through captured references, then force the same handle again to see that the
 * count stands still. Others let a computation reach its own handle, by forcing, returning or
 * rebinding it. The chain tests run on a small stack, so that recursion per link would show as an
 * overflow.
 */
#include "base/plinth/lib/core/only_in_test.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/small_stack_thread.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"

namespace {

using namespace plinth;

TEST(Only_in_test, nothing_runs_until_forced) {
    int f_calls = 0;
    int g_calls = 0;
    // The result depends on the number of runs: the first gives 1 * 10 = 10, and a second would
    // give 20. The text "11" below therefore also shows that the function ran once.
    const auto x = Only_in_test::of_thunk([&] { return ++f_calls * 10; });
    const auto y = Only_in_test::bind(x, [&](int v) {
        ++g_calls;
        return Only_in_test::return_(v + 1);
    });
    using namespace Only_in_test::Monad_infix;
    const auto z = y | [](int v) { return std::to_string(v); };
    EXPECT_EQ(f_calls + g_calls, 0);
    EXPECT_EQ(Only_in_test::force(z), "11");
    EXPECT_EQ(Only_in_test::force(z), "11");
    // y was already forced on the way to z, so this reads the kept 11 and both counters stay at 1.
    EXPECT_EQ(Only_in_test::force(y), 11);
    EXPECT_EQ(f_calls, 1);
    EXPECT_EQ(g_calls, 1);
}

TEST(Only_in_test, all_keeps_the_order) {
    std::vector<int> order;
    std::vector<Only_in_test::t<int>> xs;
    for (int i : {1, 2, 3}) {
        // i is captured by value because the function runs after the loop has ended; order is
        // captured by reference so that the run can be seen from outside.
        xs.push_back(Only_in_test::of_thunk([&order, i] {
            order.push_back(i);
            return i;
        }));
    }
    const auto all = Only_in_test::all(xs);
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(Only_in_test::force(all), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(Only_in_test, a_failure_is_kept) {
    int calls = 0;
    const auto x = Only_in_test::of_thunk([&]() -> int {
        ++calls;
        throw parenlib::Failure("no");
    });
    EXPECT_EQ(test::message_of<parenlib::Failure>([&] { Only_in_test::force(x); }), "no");
    // The second force raises the kept failure again without entering the function, which is why
    // calls stays at 1.
    EXPECT_EQ(test::message_of<parenlib::Failure>([&] { Only_in_test::force(x); }), "no");
    EXPECT_EQ(calls, 1);
}

TEST(Only_in_test, forcing_itself_is_undefined) {
    Only_in_test::t<int> self = Only_in_test::return_(0);
    // The capture has to be by reference: when the function runs, self already names this new
    // value, so the force inside meets a value still being forced. A copy would have held the
    // earlier return_(0) and simply given 0.
    self = Only_in_test::of_thunk([&] { return Only_in_test::force(self); });
    EXPECT_EQ(test::raised([&] { Only_in_test::force(self); }), "Lazy.Undefined");
}

// A computation that rebinds the very handle being forced, dropping its only owner: the answer
// is the forced value's, not the new handle's.
TEST(Only_in_test, forcing_holds_what_it_forces) {
    Only_in_test::t<std::string> x = Only_in_test::return_(std::string());
    x = Only_in_test::of_thunk([&] {
        x = Only_in_test::return_(std::string(100, 'n'));
        return std::string(100, 'o');
    });
    // The first force runs the function, which points x at the 'n' value and still answers with
    // its own 'o' text. The second force starts from the new handle and so gives 'n'.
    EXPECT_EQ(Only_in_test::force(x), std::string(100, 'o'));
    EXPECT_EQ(Only_in_test::force(x), std::string(100, 'n'));

    Only_in_test::t<int> y = Only_in_test::return_(0);
    // The same through bind: 1 + 1 = 2 comes from the value being forced, while y already names
    // the one that would give 99.
    y = Only_in_test::bind(Only_in_test::return_(1), [&y](int v) {
        y = Only_in_test::of_thunk([] { return 99; });
        return Only_in_test::return_(v + 1);
    });
    EXPECT_EQ(Only_in_test::force(y), 2);
}

// Long chains are forced and released in a loop: on a small stack, where a forcing per link
// would overflow it.
TEST(Only_in_test, long_chains_are_forced_in_a_loop) {
    test::run_on_small_stack([] {
        constexpr int n = 50'000;
        std::vector<Only_in_test::t<int>> xs;
        for (int i = 0; i < n; ++i) {
            xs.push_back(Only_in_test::of_thunk([i] { return i; }));
        }
        const std::vector<int> all = Only_in_test::force(Only_in_test::all(xs));
        ASSERT_EQ(all.size(), std::size_t{n});
        EXPECT_EQ(all.front(), 0);
        EXPECT_EQ(all.back(), n - 1);

        // Each bind on the one before.
        Only_in_test::t<int> left = Only_in_test::return_(0);
        // Nests to the left: the outermost value needs the one before it, and so on down to
        // return_(0), so n links are open before the first function can run. Each then adds 1,
        // giving n.
        for (int i = 0; i < n; ++i) {
            left = Only_in_test::bind(left, [](int v) { return Only_in_test::return_(v + 1); });
        }
        EXPECT_EQ(Only_in_test::force(left), n);

        // Each function returning the next bind.
        struct count_down {
            // Nests to the right: the chain does not exist beforehand, as each call makes the next
            // bind while the forcing is under way. It counts from n down to 0, where a plain value
            // ends it.
            Only_in_test::t<int> operator()(int v) const {
                if (v == 0) {
                    return Only_in_test::return_(0);
                }
                return Only_in_test::bind(Only_in_test::return_(v - 1), count_down{});
            }
        };
        EXPECT_EQ(Only_in_test::force(Only_in_test::bind(Only_in_test::return_(n), count_down{})),
                  0);
    });
}

TEST(Only_in_test, long_unforced_chains_are_released_in_a_loop) {
    test::run_on_small_stack([] {
        // Nothing forces this chain, so the whole of it is released when left goes out of scope at
        // the end of the function. Sanitized builds take a shorter chain.
        constexpr int n = test::sanitized ? 100'000 : 1'000'000;
        Only_in_test::t<int> left = Only_in_test::of_thunk([] { return 0; });
        for (int i = 0; i < n; ++i) {
            left = Only_in_test::map(left, [](int v) { return v + 1; });
        }
    });
}

// A failure anywhere in a chain is kept by every value waiting on it, and a value that waits
// on itself through its function is undefined.
TEST(Only_in_test, failures_pass_up_a_chain) {
    int calls = 0;
    const auto bottom = Only_in_test::of_thunk([&calls]() -> int {
        ++calls;
        throw parenlib::Failure("no");
    });
    using namespace Only_in_test::Monad_infix;
    const auto top = (bottom | [](int v) { return v + 1; }) >>=
        [](int v) { return Only_in_test::return_(v * 2); };
    // Forcing top goes down through the map to bottom, which fails there. Forcing bottom directly
    // afterwards raises the same failure with calls still at 1.
    EXPECT_EQ(test::message_of<parenlib::Failure>([&] { Only_in_test::force(top); }), "no");
    EXPECT_EQ(test::message_of<parenlib::Failure>([&] { Only_in_test::force(bottom); }), "no");
    EXPECT_EQ(calls, 1);

    Only_in_test::t<int> self = Only_in_test::return_(0);
    // Here the function does not force self but returns it, so the cycle closes only when the
    // returned value is followed. The second force shows that this outcome is kept too.
    self = Only_in_test::bind(Only_in_test::return_(1), [&self](int) { return self; });
    EXPECT_EQ(test::raised([&] { Only_in_test::force(self); }), "Lazy.Undefined");
    EXPECT_EQ(test::raised([&] { Only_in_test::force(self); }), "Lazy.Undefined");
}

}  // namespace
