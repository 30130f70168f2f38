// Run by the thread-safe entry's exit test: the main thread blocks on the scheduler once, then
// returns from `main` while queued clock events keep the scheduler thread waking and pool
// threads are still handing their results back. The process must end with status 0.

#include <cstdint>

#include "concurrency/kernel/core/clock.hpp"
#include "concurrency/unix/init.hpp"
#include "concurrency/unix/scheduler/in_thread.hpp"
#include "concurrency/unix/scheduler/thread_safe.hpp"

using namespace nimbic;

namespace {

// Enough that destroying them at exit takes a while: a scheduler thread still running then
// would meet them half destroyed.
constexpr int num_events = 5000;
constexpr int num_pool_jobs = 8;

int64_t spin(int64_t n) {
    volatile int64_t sum = 0;
    for (int64_t i = 0; i < n; ++i) {
        sum = sum + i;
    }
    return sum;
}

}  // namespace

int main() {
    init_unix();
    int64_t first = Thread_safe::block_on_nimbic_exn([] {
        for (int i = 1; i <= num_events; ++i) {
            Clock::after(plinth::Span::of_us(10 * i));
        }
        for (int i = 0; i < num_pool_jobs; ++i) {
            In_thread::run([i] { return spin(100000 * i); });
        }
        return In_thread::run([] { return int64_t{1}; });
    });
    return first == 1 ? 0 : 1;
}
