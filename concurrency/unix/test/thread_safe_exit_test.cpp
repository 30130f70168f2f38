// A program whose main thread returns from `main` after a blocking call, with clock events
// queued and pool work finishing, run many times over: every run must end with the status
// `main` returned, none die while the process's static data is destroyed.

#include <string>

#include <gtest/gtest.h>

#include "base/plinth/lib/os/process/unix_process.hpp"
#include "base/plinth/lib/os/process/unix_wait.hpp"

namespace {

namespace Unix = plinth::Plinth_unix;

// A main thread that left the block without the lock let most runs die; this many runs
// would not all have passed.
constexpr int num_runs = 40;

TEST(Thread_safe_exit, ReturningFromMainAfterABlockEndsCleanly) {
    int failed = 0;
    std::string first_failure;
    for (int i = 0; i < num_runs; ++i) {
        Unix::Exit_or_signal::t status = Unix::waitpid(Unix::fork_exec(
            RETURN_AFTER_BLOCK_PATH, {RETURN_AFTER_BLOCK_PATH}, {.use_path = false}));
        if (status.is_error() && failed++ == 0) {
            first_failure = Unix::Exit_or_signal::to_string_hum(status);
        }
    }
    EXPECT_EQ(failed, 0) << "of " << num_runs << " runs; the first " << first_failure;
}

}  // namespace
