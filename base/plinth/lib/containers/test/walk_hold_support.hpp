#pragma once

// Walks whose function drops or rebinds the very variable being walked. Each row runs one walk
// of a freshly built value (its only handle is the variable, so a dropped handle frees the
// nodes) and records what its function saw and what the walk answered; with the variable
// disturbed at every call, the record must be the one of an undisturbed walk.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace plinth::test_support {

// Called by a row's function with the key or element it was handed, before using it.
using walk_hook = std::function<void(int64_t)>;

template <typename T>
struct walk_row {
    const char* name;
    std::function<void(T& v, const walk_hook& hook, std::vector<int64_t>& out)> walk;
};

// What the function does to the caller's variable when handed `k`.
template <typename T>
struct walk_disturbance {
    const char* name;
    std::function<void(T& v, int64_t k)> act;
};

template <typename T, typename Make>
void expect_walks_hold(const std::vector<walk_row<T>>& rows,
                       const std::vector<walk_disturbance<T>>& disturbances, const Make& make) {
    for (const walk_row<T>& row : rows) {
        std::vector<int64_t> expected;
        {
            T v = make();
            row.walk(
                v, [](int64_t) {}, expected);
        }
        ASSERT_FALSE(expected.empty()) << row.name;
        for (const walk_disturbance<T>& d : disturbances) {
            std::vector<int64_t> seen;
            T v = make();
            row.walk(
                v, [&](int64_t k) { d.act(v, k); }, seen);
            EXPECT_EQ(seen, expected) << row.name << ", whose function " << d.name;
        }
    }
}

}  // namespace plinth::test_support
