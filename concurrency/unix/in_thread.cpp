/*
 * Hands work to the thread pool in the work group of the caller's execution context.
 */
#include "concurrency/unix/in_thread.hpp"

namespace nimbic::In_thread::detail {

void submit(Unix_scheduler::t& s, std::function<void()> work, const run_options& o) {
    // Taken now, since a postponed hand-over may run in another context.
    Execution_context::t context = Raw_scheduler::current_execution_context(*s.kernel_scheduler);
    auto give = [&s, context, work = std::move(work), o]() mutable {
        plinth::Or_error::ok_exn(Thread_pool::add_work_for_group(
            s.thread_pool, Unix_work_group::of_context(context), std::move(work),
            {.priority = o.priority, .name = o.name}));
    };
    if (s.is_running) {
        give();
    } else {
        // Before the scheduler runs, the hand-over is queued as a kernel job.
        Deferred::upon(Deferred::unit_(), [give = std::move(give)](unit) mutable { give(); });
    }
}

}  // namespace nimbic::In_thread::detail
