#pragma once

// Runs a test body on a thread with a small stack (256 KiB), where a walk that recursed per
// element or per level of a chain would overflow; the thread's failure is raised again in the
// caller. The thread only lends its stack and nothing is shared while it runs.

#include <exception>
#include <functional>

#include <gtest/gtest.h>
#include <pthread.h>

namespace plinth::test {

inline void run_on_small_stack(const std::function<void()>& f) {
    struct job {
        const std::function<void()>& f;
        std::exception_ptr failure;
    } j{f, nullptr};
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, 256 * 1024), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attr,
                  [](void* p) -> void* {
                      auto* jp = static_cast<job*>(p);
                      try {
                          jp->f();
                      } catch (...) {
                          // Handed to the joining thread.
                          jp->failure = std::current_exception();
                      }
                      return nullptr;
                  },
                  &j),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    if (j.failure) {
        std::rethrow_exception(j.failure);
    }
}

}  // namespace plinth::test
