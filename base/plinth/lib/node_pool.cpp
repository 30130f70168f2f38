#include "base/plinth/lib/node_pool.hpp"

#include <new>

namespace plinth::detail::Node_pool {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool use_lists = false;
#else
constexpr bool use_lists = true;
#endif

constexpr std::size_t granule = 16;
constexpr std::size_t classes = max_pooled / granule;
constexpr std::size_t block_bytes = 64 * 1024;

struct cell {
    cell* next;
};

struct lists {
    cell* free[classes] = {};
    char* cursor[classes] = {};
    char* limit[classes] = {};
};

thread_local lists local;

std::size_t class_of(std::size_t size) { return (size + granule - 1) / granule - 1; }

}  // namespace

void* allocate(std::size_t size) {
    if (!use_lists || size > max_pooled) {
        return ::operator new(size);
    }
    std::size_t c = class_of(size);
    lists& l = local;
    if (cell* p = l.free[c]) {
        l.free[c] = p->next;
        return p;
    }
    std::size_t bytes = (c + 1) * granule;
    if (l.cursor[c] == nullptr || l.cursor[c] + bytes > l.limit[c]) {
        l.cursor[c] = static_cast<char*>(::operator new(block_bytes));
        l.limit[c] = l.cursor[c] + block_bytes;
    }
    void* p = l.cursor[c];
    l.cursor[c] += bytes;
    return p;
}

void deallocate(void* p, std::size_t size) noexcept {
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
