#pragma once

// Memory for the nodes of the persistent trees (maps and sets) and the scheduler's objects.
// Nodes are small, many and short-lived (every update rebuilds a path), so each thread keeps
// free lists of node-sized cells carved from 64 KiB blocks: allocating or freeing a cell is a
// few inlined instructions. A cell freed on another thread joins that thread's lists. Blocks
// are kept for reuse and are not returned to the system. Under AddressSanitizer every cell
// comes from `operator new`, so the sanitizer sees each node.

#include <cstddef>
#include <new>

namespace plinth::detail::Node_pool {

// Largest cell served from the free lists; larger nodes use `operator new`.
inline constexpr std::size_t max_pooled = 256;

namespace lists_detail {
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool use_lists = false;
#else
inline constexpr bool use_lists = true;
#endif
inline constexpr std::size_t granule = 16;
inline constexpr std::size_t classes = max_pooled / granule;

struct cell {
    cell* next;
};
struct lists {
    cell* free[classes] = {};
    char* cursor[classes] = {};
    char* limit[classes] = {};
};
inline thread_local lists local;

constexpr std::size_t class_of(std::size_t size) noexcept {
    return (size + granule - 1) / granule - 1;
}
// A cell of class `c` carved from the class's current block, or from a fresh block.
void* carve(std::size_t c);
}  // namespace lists_detail

inline void* allocate(std::size_t size) {
    using namespace lists_detail;
    if (!use_lists || size > max_pooled) {
        return ::operator new(size);
    }
    std::size_t c = class_of(size);
    lists& l = local;
    if (cell* p = l.free[c]) {
        l.free[c] = p->next;
        return p;
    }
    return carve(c);
}

// Requires: `p` came from `allocate(size)`.
inline void deallocate(void* p, std::size_t size) noexcept {
    using namespace lists_detail;
    if (!use_lists || size > max_pooled) {
        ::operator delete(p);
        return;
    }
    std::size_t c = class_of(size);
    lists& l = local;
    cell* q = static_cast<cell*>(p);
    q->next = l.free[c];
    l.free[c] = q;
}

}  // namespace plinth::detail::Node_pool
