/*
 * Takes helper threads from the scheduler's pool, gives them back, and submits work to the pool.
 * The owner's destructor never returns its thread directly: it posts a finalizer job, which calls
 * `give_back`. Both `create` and `submit` read the current execution context, and its work group
 * decides where the thread or the work is counted.
 */
#include "concurrency/unix/scheduler/in_thread.hpp"

namespace nimbic::In_thread {

namespace {

// The first closure tells whether the thread still has unfinished work, and the second returns it
// to the pool, raising if the pool reports an error. Both hold `held` by value, because the owner
// is already being destroyed when this job is posted.
void give_back(const Thread_pool::t& pool, const Thread_pool::Helper_thread::t& held) {
    Unix_work_group::detail::give_back_once_counted(
        pool,
        [held] {
            return Thread_pool::Helper_thread::detail::access::of(*held).thread->unfinished_work >
                   0;
        },
        [pool, held] {
            plinth::Or_error::ok_exn(Thread_pool::finished_with_helper_thread(pool, held));
        });
}

}  // namespace

Helper_thread::owner::owner(Thread_pool::Helper_thread::t held, Execution_context::t created_in)
    : held(std::move(held)), created_in(std::move(created_in)) {}

// May run on any thread: it only queues, under the lock, the job that gives the thread back.
Helper_thread::owner::~owner() {
    Unix_scheduler::t& s = Unix_scheduler::the_one_and_only(false);
    auto post = [&] {
        Unix_scheduler::post_finalizer(
            s, std::move(*created_in),
            [pool = s.thread_pool, held = held] { give_back(pool, held); });
        // Members are destroyed after the destructor's body, when the lock may have been released.
        // Emptying the optional here destroys what is left of the context while the lock is still
        // held.
        created_in.reset();
        return unit{};
    };
    // The last reference may be dropped by code that already holds the lock, so it is taken only
    // when this thread lacks it.
    if (Unix_scheduler::am_holding_lock(s)) {
        post();
    } else {
        Unix_scheduler::with_lock(s, post);
    }
}

plinth::Or_error::t<Helper_thread::t> Helper_thread::create(create_options o) {
    Unix_scheduler::t& s = Unix_scheduler::the_one_and_only(true);
    Execution_context::t context = Unix_scheduler::current_execution_context(s);
    auto held =
        Thread_pool::create_helper_thread(s.thread_pool, Unix_work_group::of_context(context),
                                          {.priority = o.priority, .name = o.name});
    if (held.is_error()) {
        return plinth::Result::Error(held.error_value());
    }
    return plinth::Result::Ok(std::make_shared<owner>(held.ok_value(), context));
}

namespace detail {

void submit(Unix_scheduler::t& s, std::function<void()> work, const run_options& o) {
    // Read at the time of the call and captured, so that work put off until later still goes to
    // the caller's work group.
    Execution_context::t context = Unix_scheduler::current_execution_context(s);
    auto give = [&s, context, work = std::move(work), o]() mutable {
        Thread_pool::work_options wo{.priority = o.priority, .name = o.name};
        plinth::Or_error::ok_exn(
            o.thread ? Thread_pool::add_work_for_helper_thread(s.thread_pool, (*o.thread)->held,
                                                               std::move(work), wo)
                     : Thread_pool::add_work_for_group(s.thread_pool,
                                                       Unix_work_group::of_context(context),
                                                       std::move(work), wo));
    };
    // A pool error is raised straight to the caller when the scheduler is running, but inside the
    // later job when it is not.
    if (s.is_running) {
        give();
    } else {
        Deferred::upon(Deferred::unit_(), [give = std::move(give)](unit) mutable { give(); });
    }
}

}  // namespace detail

}  // namespace nimbic::In_thread
