#pragma once

// The allocator of the stack's many small, short-lived blocks: S-expression nodes and the
// element arrays of their lists, the nodes of persistent trees and of heaps.
//
// Blocks of up to `max_bytes` come from size classes 8 bytes apart. Each thread caches at
// most two batches of cells per class, so allocating and freeing are a few instructions and
// take no lock; beyond that, full batches go to a shared depot, and a thread that runs dry
// takes a batch from there before carving a new block. So memory freed on one thread comes
// back to the threads that allocate, and a thread's cache goes to the depot when the thread
// exits, also when it only ever freed. Blocks are reused, never returned to the system.
// Larger requests go to `operator new`. Under AddressSanitizer every request does, so that
// the sanitizer sees each block.

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

namespace parenlib::Small_pool {

// Whether requests are served from the pool at all.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool pooled = false;
#else
inline constexpr bool pooled = true;
#endif

// The largest request served from the size classes.
inline constexpr std::size_t max_bytes = 256;
// The size of the blocks carved into cells.
inline constexpr std::size_t block_bytes = 32 * 1024;

// Memory for `bytes` (0 included), aligned for any object of that size whose alignment is at
// most that of `operator new`. Raises std::bad_alloc when the system has no memory.
void* allocate(std::size_t bytes);
// Requires: `p` came from `allocate(bytes)`, on any thread, and is not yet freed.
void deallocate(void* p, std::size_t bytes) noexcept;

// The blocks carved so far: what the pool holds from the system is blocks() * block_bytes.
std::size_t blocks() noexcept;

// A standard allocator drawing from the pool; stateless, so every instance is equal.
template <typename T>
class allocator {
public:
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    using value_type = T;
    using is_always_equal = std::true_type;

    allocator() noexcept = default;
    template <typename U>
    allocator(const allocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > PTRDIFF_MAX / sizeof(T)) {
            throw std::bad_array_new_length();
        }
        return static_cast<T*>(Small_pool::allocate(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { Small_pool::deallocate(p, n * sizeof(T)); }

    template <typename U>
    bool operator==(const allocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace parenlib::Small_pool
