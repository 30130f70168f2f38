#include "base/plinth/lib/system/malloc_policy.hpp"

#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>
#include <malloc.h>

#include "base/plinth/lib/core/test/test_util.hpp"

namespace plinth {
namespace {

// The test's `main` has run the library's `init`, which applies the policy.
TEST(MallocPolicy, FreedMemoryAtTheTopOfTheArenaIsKept) {
#if defined(PLINTH_TEST_ASAN) || defined(PLINTH_TEST_TSAN)
    GTEST_SKIP() << "the sanitizer replaces the C allocator";
#endif
    // Blocks below the mapping threshold, carved one after the other from the arena's top.
    std::vector<void*> blocks;
    for (int i = 0; i < 64; ++i) {
        blocks.push_back(std::malloc(64 * 1024));
        ASSERT_NE(blocks.back(), nullptr);
    }
    const size_t grown = ::mallinfo2().arena;
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
        std::free(*it);
    }
    EXPECT_EQ(::mallinfo2().arena, grown);
}

}  // namespace
}  // namespace plinth
