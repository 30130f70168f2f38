/*
 * Checks at compile time that two aliases are the std types themselves, and at run time the native
 * integer bounds.
 */
#include "base/plinth/lib/lists/std_modules.hpp"

#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace Std_modules = plinth::Std_modules;

static_assert(std::is_same_v<Std_modules::string, std::string>);
static_assert(std::is_same_v<Std_modules::vector<int>, std::vector<int>>);

TEST(StdModules, NativeIntegerBounds) {
    // The bounds are 2^62 - 1 and -2^62.
    EXPECT_EQ(Std_modules::max_int, int64_t{4611686018427387903});
    EXPECT_EQ(Std_modules::min_int, int64_t{-4611686018427387904});
    EXPECT_EQ(Std_modules::min(Std_modules::max_int, int64_t{0}), 0);
}

}  // namespace
