#pragma once

// Work groups of the scheduler's thread pool, held by execution contexts: the kernel stores
// them, the pool accounts for their threads. A group created here is handed back to the pool
// by a scheduler job once nothing holds it any more.

#include <functional>
#include <optional>

#include "base/plinth/lib/core/or_error.hpp"
#include "concurrency/kernel/core/execution_context.hpp"
#include "concurrency/kernel/core/thread_pool.hpp"
#include "concurrency/kernel/objects/work_group.hpp"

namespace nimbic::Unix_work_group {

// The kernel's work group, under this module's names.
using t = Work_group::t;
using Work_group::sexp_of_t;

class record final : public Work_group::record {
public:
    record(Thread_pool::Work_group::t group, bool give_back);
    ~record() override;
    parenlib::Sexp::t sexp() const override;
    const Thread_pool::Work_group::t group;

private:
    // Whether the pool gets the group back when the last holder drops it.
    const bool give_back_;
    const Execution_context::t created_in_;
};

// The kernel's handle of a pool group that lives as long as the scheduler.
Work_group::t of_pool_group(Thread_pool::Work_group::t group);
// The pool group of an execution context.
const Thread_pool::Work_group::t& of_context(const Execution_context::t& c);
// A new group of the scheduler's pool; the pool's refusal is returned unchanged.
plinth::Or_error::t<Work_group::t> create(Thread_pool::work_group_options o = {});

namespace detail {
// Gives something back to the pool once `busy`, read under the pool's lock, is false, asking
// again every millisecond meanwhile: the last item of a group or helper thread hands its
// result to the scheduler, which may drop the holder at once, before the pool counts the
// item done.
void give_back_once_counted(const Thread_pool::t& pool, std::function<bool()> busy,
                            std::function<void()> give_back);
}  // namespace detail

}  // namespace nimbic::Unix_work_group
