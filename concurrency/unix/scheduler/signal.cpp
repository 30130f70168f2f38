/*
 * Turns signal deliveries into kernel scheduler jobs. `handle` takes the caller's execution
 * context at once and installs a callback in the signal manager; the callback only queues a job,
 * and the user's function runs when the kernel reaches that job. The operations that would change
 * a disposition all end in `refuse`, which throws.
 */
#include "concurrency/unix/scheduler/signal.hpp"

#include <memory>

#include "concurrency/kernel/core/job.hpp"
#include "concurrency/unix/scheduler/unix_scheduler.hpp"

namespace nimbic::Signal {

namespace {

[[noreturn]] void refuse() {
    throw parenlib::Assert_failure("signal", __LINE__, 0);
}

}  // namespace

const std::vector<t>& standard() {
    static const std::vector<t> signals = {sigalrm, sighup, sigint, sigterm, sigusr1, sigusr2};
    return signals;
}

void handle(const std::vector<t>& signals, std::function<void(t)> f, handle_options o) {
    Unix_scheduler::t& s = Unix_scheduler::the_one_and_only(true);
    Execution_context::t context = Raw_scheduler::current_execution_context(*s.kernel_scheduler);
    Raw_scheduler::t* kernel = s.kernel_scheduler;
    // One handler for every delivery, so its state carries from one to the next.
    auto held = std::make_shared<std::function<void(t)>>(std::move(f));
    auto id = Signal_manager::install_handler(
        s.signal_manager, signals, [kernel, context, held](t delivered) {
            // The job captures `held` by value, so a queued job keeps the function alive even if
            // the handler is removed first.
            Raw_scheduler::add_job(*kernel, Job::create(
                                                context, [held](t d) { (*held)(d); }, delivered));
        });
    if (o.stop) {
        Deferred::upon(*o.stop, [&s, id](plinth::unit) {
            Signal_manager::remove_handler(s.signal_manager, id);
        });
    }
}

bool is_managed_by_nimbic(t s) {
    return Signal_manager::is_managing(Unix_scheduler::the_one_and_only(true).signal_manager, s);
}

void handle_default(t) {
    refuse();
}

void ignore(t) {
    refuse();
}

void set(t, behavior) {
    refuse();
}

behavior signal(t, behavior) {
    refuse();
}

}  // namespace nimbic::Signal
