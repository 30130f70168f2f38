/*
 * Checks the small-cell pool directly, through its raw allocate and deallocate calls and through
 * the standard allocator built on it. Cells are filled and read back to prove they do not overlap,
 * and the count of blocks shows whether freed cells are reused. The thread test relies on a cell
 * size of its own, because that count would otherwise move with other users of the pool.
 */
#include "base/sexp/core/small_pool.hpp"

#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/sexp/core/sexp.hpp"

namespace parenlib::Small_pool {
namespace {

TEST(SmallPool, ServesEverySizeAlignedAndApart) {
    const std::size_t sizes[] = {0, 1, 8, 15, 16, 17, 24, 40, 64, 200, 255, 256, 257, 4096};
    for (std::size_t size : sizes) {
        SCOPED_TRACE(size);
        std::vector<void*> ps;
        std::set<void*> distinct;
        for (int i = 0; i < 300; ++i) {
            void* p = allocate(size);
            ASSERT_NE(p, nullptr);
            // Sizes divisible by 16 must be aligned to 16, the others to 8: 64 needs 16 and 24
            // needs 8. Size 0 falls in the first group.
            const std::uintptr_t align = size % 16 == 0 ? 16 : 8;
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % align, 0u);
            std::memset(p, i, size);
            ps.push_back(p);
            distinct.insert(p);
        }
        EXPECT_EQ(distinct.size(), ps.size());
        // Checked only once all 300 cells are filled, so a later cell overlapping an earlier one
        // would have overwritten its last byte.
        for (std::size_t i = 0; i < ps.size(); ++i) {
            if (size > 0) {
                EXPECT_EQ(static_cast<unsigned char*>(ps[i])[size - 1],
                          static_cast<unsigned char>(i));
            }
            // The pool is told the size again on release, and it has to be the one allocated with.
            deallocate(ps[i], size);
        }
    }
}

TEST(SmallPool, AllocatorTakesEmptyAndRefusesOversizedArrays) {
    allocator<Sexp::t> a;
    Sexp::t* p = a.allocate(0);
    EXPECT_NE(p, nullptr);
    a.deallocate(p, 0);
    // The smallest count whose size in bytes exceeds PTRDIFF_MAX.
    EXPECT_THROW((void)a.allocate(PTRDIFF_MAX / sizeof(Sexp::t) + 1), std::bad_array_new_length);
    // Allocators of different element types compare equal, which tells containers that either may
    // free the other's memory.
    EXPECT_TRUE(a == allocator<int>());
}

// A thread that never allocates, only frees, in its body or in its thread-local destructors:
// when it exits, its cached cells reach the other threads, which then carve no new block.
TEST(SmallPoolThreads, AThreadThatOnlyFreesHandsItsCellsBackAtExit) {
    if (!pooled) {
        GTEST_SKIP() << "the pool is bypassed under AddressSanitizer";
    }
    // A size no other code uses, so that the count of blocks is this test's alone.
    constexpr std::size_t size = 248;
    // Three full batches and seven cells over, so a partly filled batch has to come back too.
    const std::size_t n = 3 * detail::batch_cells[detail::class_of(size)] + 7;
    struct owned {
        std::vector<void*> ps;
        ~owned() {
            for (void* p : ps) {
                deallocate(p, size);
            }
        }
    };
    enum class where { body, thread_local_destructor };
    for (where w : {where::body, where::thread_local_destructor}) {
        std::vector<void*> ps;
        for (std::size_t i = 0; i < n; ++i) {
            ps.push_back(allocate(size));
        }
        const std::size_t before = blocks();
        std::thread freer([&ps, w] {
            if (w == where::body) {
                owned dropped{std::move(ps)};
            } else {
                thread_local owned kept;
                // Nothing is freed in the body here. The thread's first call into the pool comes
                // from this object's destructor, during thread exit.
                kept.ps = std::move(ps);
            }
        });
        freer.join();
        ps.clear();
        for (std::size_t i = 0; i < n; ++i) {
            ps.push_back(allocate(size));
        }
        // All n cells were served from those the exited thread returned, with no new block.
        EXPECT_EQ(blocks(), before) << (w == where::body ? "body" : "thread-local destructor");
        owned dropped{std::move(ps)};
    }
}

}  // namespace
}  // namespace parenlib::Small_pool
