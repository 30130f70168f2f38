#pragma once

// Memory for the nodes of the persistent trees (maps and sets). Nodes are small, many and
// short-lived (every update rebuilds a path), so each thread keeps free lists of node-sized
// cells carved from 64 KiB blocks: allocating or freeing a cell is a few instructions. A cell
// freed on another thread joins that thread's lists. Blocks are kept for reuse and are not
// returned to the system. Under AddressSanitizer every cell comes from `operator new`, so the
// sanitizer sees each node.

#include <cstddef>

namespace plinth::detail::Node_pool {

// Largest cell served from the free lists; larger nodes use `operator new`.
inline constexpr std::size_t max_pooled = 256;

void* allocate(std::size_t size);
// Requires: `p` came from `allocate(size)`.
void deallocate(void* p, std::size_t size) noexcept;

}  // namespace plinth::detail::Node_pool
