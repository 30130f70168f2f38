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
// Larger requests go to `operator new`. Under AddressSanitizer and ThreadSanitizer every
// request does, so that the sanitizer sees each block freed: a reused cell would keep, for
// ThreadSanitizer, the state of the mutex it held before.

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

namespace parenlib::Small_pool {

// Whether requests are served from the pool at all: not under a sanitizer, which GCC names by
// a macro and clang by a feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PARENLIB_SMALL_POOL_SANITIZED
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define PARENLIB_SMALL_POOL_SANITIZED
#endif
#endif
#if defined(PARENLIB_SMALL_POOL_SANITIZED)
#undef PARENLIB_SMALL_POOL_SANITIZED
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
inline void* allocate(std::size_t bytes);
// Requires: `p` came from `allocate(bytes)`, on any thread, and is not yet freed.
inline void deallocate(void* p, std::size_t bytes) noexcept;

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

// ---- implementation ----

namespace detail {

struct cell {
    cell* next;
    cell* next_batch;  // on the head of a batch in the depot
};

inline constexpr std::size_t granule = 8;
inline constexpr std::size_t classes = max_bytes / granule + 1;  // class c: c * granule bytes
inline constexpr std::size_t smallest_class = sizeof(cell) / granule;

constexpr std::size_t class_of(std::size_t bytes) noexcept {
    return bytes <= sizeof(cell) ? smallest_class : (bytes + granule - 1) / granule;
}

// A batch is one block's worth of cells.
inline constexpr std::array<std::uint32_t, classes> batch_cells = [] {
    std::array<std::uint32_t, classes> n{};
    for (std::size_t c = smallest_class; c < classes; ++c) {
        n[c] = static_cast<std::uint32_t>(block_bytes / (c * granule));
    }
    return n;
}();

// A thread's cells, per class: a current list of `count` cells (fewer than a batch) and a
// spare batch. Constant-initialised and trivially destructible, so it is reached without a
// guard and stays readable while the thread's destructors run.
struct thread_cache {
    cell* current[classes];
    std::uint32_t count[classes];
    cell* spare[classes];
    bool registered;  // the thread's exit hands its cells to the depot
};
extern constinit thread_local thread_cache cache;

void* allocate_slow(std::size_t bytes);
void deallocate_slow(void* p, std::size_t bytes) noexcept;

}  // namespace detail

// The fast paths are inline: with a constant size they reduce to a few moves.
inline void* allocate(std::size_t bytes) {
    if (pooled && bytes <= max_bytes) {
        const std::size_t c = detail::class_of(bytes);
        detail::thread_cache& tc = detail::cache;
        if (detail::cell* x = tc.current[c]) [[likely]] {
            tc.current[c] = x->next;
            --tc.count[c];
            // The next allocation of this class writes that cell: start fetching it now.
            __builtin_prefetch(x->next, 1);
            return x;
        }
    }
    return detail::allocate_slow(bytes);
}

inline void deallocate(void* p, std::size_t bytes) noexcept {
    if (pooled && bytes <= max_bytes) {
        const std::size_t c = detail::class_of(bytes);
        detail::thread_cache& tc = detail::cache;
        if (tc.registered && tc.count[c] + 1 < detail::batch_cells[c]) [[likely]] {
            auto* x = static_cast<detail::cell*>(p);
            x->next = tc.current[c];
            tc.current[c] = x;
            ++tc.count[c];
            return;
        }
    }
    detail::deallocate_slow(p, bytes);
}

}  // namespace parenlib::Small_pool
