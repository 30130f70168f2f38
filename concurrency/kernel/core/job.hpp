#pragma once

// The scheduler's unit of work: a callback object that carries its execution context, its
// argument and its link in the job queue, so queueing a job copies nothing and allocates
// nothing. The argument, when there is one, is the kernel object the callback reads its value
// from (for the jobs of a filled ivar, the ivar's cell, so filling allocates nothing).

#include <utility>

#include "concurrency/kernel/core/execution_context.hpp"
#include "concurrency/kernel/objects/kernel_object.hpp"

namespace nimbic::Job {

class node : public Kernel_object::t {
public:
    explicit node(Execution_context::t c) : execution_context(std::move(c)) {}
    virtual void run(Kernel_object::t* argument) = 0;

    Execution_context::t execution_context;
    Kernel_object::ref<Kernel_object::t> argument;
    node* queue_next = nullptr;  // while queued; a node is queued at most once
};

using t = Kernel_object::ref<node>;

namespace detail {
template <typename F, typename V>
class value_callback final : public node {
public:
    value_callback(Execution_context::t c, F f, V v)
        : node(std::move(c)), f_(std::move(f)), v_(std::move(v)) {}
    void run(Kernel_object::t*) override { f_(v_); }

private:
    F f_;
    V v_;
};
}  // namespace detail

// A job applying `f` to `v` (one allocation, holding both).
template <typename F, typename V>
t create(Execution_context::t c, F f, V v) {
    return Kernel_object::make<detail::value_callback<F, V>>(std::move(c), std::move(f),
                                                             std::move(v));
}
inline const Execution_context::t& execution_context(const t& j) noexcept {
    return j->execution_context;
}
// Applies the function; the scheduler has made the context current. The node lets go of its
// argument once it has run, as it may outlive its job.
inline void run(const t& j) {
    Kernel_object::ref<Kernel_object::t> argument = std::move(j->argument);
    j->run(argument.get());
}

}  // namespace nimbic::Job
