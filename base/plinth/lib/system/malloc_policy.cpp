#include "base/plinth/lib/system/malloc_policy.hpp"

#include <malloc.h>

namespace plinth::Malloc_policy {

void apply() {
    // Only a free block at the top of an arena larger than this is returned to the system.
    ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
    ::mallopt(M_ARENA_MAX, 1);
}

}  // namespace plinth::Malloc_policy
