/*
 * Carves cells of one size class from the calling thread's current block.
 */
#include "base/plinth/lib/node_pool.hpp"

namespace plinth::detail::Node_pool::lists_detail {

namespace {
constexpr std::size_t block_bytes = 64 * 1024;
}  // namespace

void* carve(std::size_t c) {
    lists& l = local;
    std::size_t bytes = (c + 1) * granule;
    // Class 2 has 48-byte cells: a block holds 1365 and its last 16 bytes stay unused.
    if (l.cursor[c] == nullptr || l.cursor[c] + bytes > l.limit[c]) {
        l.cursor[c] = static_cast<char*>(::operator new(block_bytes));
        l.limit[c] = l.cursor[c] + block_bytes;
    }
    void* p = l.cursor[c];
    l.cursor[c] += bytes;
    return p;
}

}  // namespace plinth::detail::Node_pool::lists_detail
