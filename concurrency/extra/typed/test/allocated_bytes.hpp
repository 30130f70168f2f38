#pragma once

// The bytes the process has allocated and not freed, as its allocator counts them.

#include <cstdint>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define NIMBIC_TEST_SANITIZED_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define NIMBIC_TEST_SANITIZED_ALLOCATOR 1
#endif

#ifdef NIMBIC_TEST_SANITIZED_ALLOCATOR
#include <cstddef>
// The sanitizer runtimes' count; not every compiler ships the header declaring it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace nimbic::test {

inline int64_t allocated_bytes() {
#ifdef NIMBIC_TEST_SANITIZED_ALLOCATOR
    return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 m = ::mallinfo2();
    return static_cast<int64_t>(m.uordblks + m.hblkhd);
#endif
}

}  // namespace nimbic::test
