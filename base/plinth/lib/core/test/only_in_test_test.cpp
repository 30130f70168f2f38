#include "base/plinth/lib/core/only_in_test.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"

namespace {

using namespace plinth;

TEST(Only_in_test, nothing_runs_until_forced) {
    int f_calls = 0;
    int g_calls = 0;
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
    EXPECT_EQ(Only_in_test::force(y), 11);
    EXPECT_EQ(f_calls, 1);
    EXPECT_EQ(g_calls, 1);
}

TEST(Only_in_test, all_keeps_the_order) {
    std::vector<int> order;
    std::vector<Only_in_test::t<int>> xs;
    for (int i : {1, 2, 3}) {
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
    EXPECT_EQ(test::message_of<parenlib::Failure>([&] { Only_in_test::force(x); }), "no");
    EXPECT_EQ(calls, 1);
}

TEST(Only_in_test, forcing_itself_is_undefined) {
    Only_in_test::t<int> self = Only_in_test::return_(0);
    self = Only_in_test::of_thunk([&] { return Only_in_test::force(self); });
    EXPECT_EQ(test::raised([&] { Only_in_test::force(self); }), "Lazy.Undefined");
}

}  // namespace
