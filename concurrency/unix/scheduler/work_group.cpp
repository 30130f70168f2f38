/*
 * Wraps the pool's work groups as kernel objects that execution contexts can hold, and returns a
 * created group to the pool after its last holder goes. `create` makes a wrapper that gives its
 * group back and `of_pool_group` one that does not. The wrapper's destructor only queues a
 * finaliser job, which polls the pool's counters and then reports the group finished.
 */
#include "concurrency/unix/scheduler/work_group.hpp"

#include "concurrency/kernel/core/clock.hpp"
#include "concurrency/unix/scheduler/unix_scheduler.hpp"

namespace nimbic::Unix_work_group {

record::record(Thread_pool::Work_group::t group, bool give_back)
    : group(std::move(group)), give_back_(give_back),
      created_in_(Raw_scheduler::current_execution_context(Raw_scheduler::t_())) {}

// Runs under the scheduler lock, like every kernel object's end; the pool is told in a job, in
// the context that created the group.
record::~record() {
    if (!give_back_) {
        return;
    }
    Unix_scheduler::t& s = Unix_scheduler::the_one_and_only(false);
    // The job takes copies of the pool and the group rather than `this`, as the record is gone by
    // the time it runs.
    Unix_scheduler::post_finalizer(s, created_in_, [pool = s.thread_pool, group = group] {
        detail::give_back_once_counted(
            pool,
            [group] {
                return group.work_group->num_assigned_threads > 0 ||
                       group.work_group->unfinished_work > 0;
            },
            [pool, group] {
                plinth::Or_error::ok_exn(Thread_pool::finished_with_work_group(pool, group));
            });
    });
}

parenlib::Sexp::t record::sexp() const {
    return Thread_pool::Work_group::sexp_of_t(group);
}

Work_group::t of_pool_group(Thread_pool::Work_group::t group) {
    return Kernel_object::make<record>(std::move(group), false);
}

const Thread_pool::Work_group::t& of_context(const Execution_context::t& c) {
    // The cast is unchecked, so the context's work group must be a `record` of this module.
    return static_cast<const record&>(*Execution_context::work_group(c)).group;
}

void detail::give_back_once_counted(const Thread_pool::t& pool, std::function<bool()> busy,
                                    std::function<void()> give_back) {
    if (plinth::Nano_mutex::critical_section(pool->mutex, busy)) {
        // The retry waits on a deferred, outside the critical section, so neither the scheduler
        // thread nor the pool's lock is held up between polls.
        Deferred::upon(Clock::after(0.001),
                       [pool, busy = std::move(busy), give_back = std::move(give_back)](
                           plinth::unit) { give_back_once_counted(pool, busy, give_back); });
        return;
    }
    give_back();
}

plinth::Or_error::t<Work_group::t> create(Thread_pool::work_group_options o) {
    Unix_scheduler::t& s = Unix_scheduler::the_one_and_only(true);
    auto g = Thread_pool::create_work_group(s.thread_pool, o);
    if (g.is_error()) {
        return plinth::Result::Error(g.error_value());
    }
    return plinth::Result::Ok(Work_group::t(Kernel_object::make<record>(g.ok_value(), true)));
}

}  // namespace nimbic::Unix_work_group
