#pragma once

// The scheduler's unit of work: an execution context, a function and its argument, as a plain
// record of three references (no allocation to queue one). The function is a `Callback`; the
// argument, when there is one, is the kernel object it reads its value from (for the jobs of
// a filled ivar, the ivar's cell, so filling allocates nothing).

#include <utility>

#include "concurrency/kernel/execution_context.hpp"
#include "concurrency/kernel/kernel_object.hpp"

namespace nimbic {

class Callback : public Kernel_object::t {
public:
    virtual void run(Kernel_object::t* argument) = 0;
};

namespace Job {

struct t {
    Execution_context::t execution_context;
    Kernel_object::ref<Callback> function;
    Kernel_object::ref<Kernel_object::t> argument;
};

namespace detail {
template <typename F, typename V>
class value_callback final : public Callback {
public:
    value_callback(F f, V v) : f_(std::move(f)), v_(std::move(v)) {}
    void run(Kernel_object::t*) override { f_(v_); }

private:
    F f_;
    V v_;
};
}  // namespace detail

// A job applying `f` to `v` (one allocation, holding both).
template <typename F, typename V>
t create(Execution_context::t c, F f, V v) {
    return t{std::move(c),
             Kernel_object::make<detail::value_callback<F, V>>(std::move(f), std::move(v)),
             nullptr};
}
inline const Execution_context::t& execution_context(const t& j) noexcept {
    return j.execution_context;
}
// Applies the function; the scheduler has made the context current.
inline void run(const t& j) {
    j.function->run(j.argument.get());
}

}  // namespace Job
}  // namespace nimbic
