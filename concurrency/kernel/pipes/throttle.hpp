#pragma once

// Throttles: deferred jobs started in the order they were queued, at most a fixed number
// running at once. Jobs wait in a pipe; each of the throttle's runners takes one job at a
// time, starts it and waits until it has finished. Unless made to continue on errors, a
// throttle dies at the first job that raises: the jobs still waiting are aborted and new ones
// are refused.

#include <cstdint>
#include <exception>
#include <utility>
#include <variant>

#include "base/sexp/core/exception.hpp"
#include "concurrency/kernel/core/monitor.hpp"
#include "concurrency/kernel/pipes/pipe.hpp"

namespace nimbic::Throttle {

using plinth::unit;

// The job as the runners see it, without its result; users hold a `Job::t`.
namespace detail::Internal_job {
enum class start { Start, Abort };
enum class outcome { Ok, Aborted, Raised };
struct record final : Kernel_object::t {
    Ivar::t<start> start_ = Ivar::create<start>();
    Deferred::t<outcome> outcome_;
};
using t = Kernel_object::ref<record>;
// Starts the job; its outcome.
Deferred::t<outcome> run(const t& j);
void abort(const t& j);
// ((start s) (outcome o))
parenlib::Sexp::t sexp_of_t(const t& j);
}  // namespace detail::Internal_job

template <typename T>
struct Ok {
    T value;
};
struct Aborted {};
// The error as a try_with reports it.
struct Raised {
    std::exception_ptr exn;
};
template <typename T>
using result = std::variant<Ok<T>, Aborted, Raised>;

// Whether the throttle's record is still there: once it has gone, nothing can queue a job, so
// the runners end when no job is left instead of waiting for good.
struct liveness final : Kernel_object::t {
    bool gone = false;
};
struct record final : Kernel_object::t {
    ~record() override;
    Kernel_object::ref<liveness> alive = Kernel_object::make<liveness>();
    int64_t max_concurrent_jobs = 1;
    bool continue_on_error = false;
    Pipe::Reader::t<detail::Internal_job::t> job_reader;
    Pipe::Writer::t<detail::Internal_job::t> job_writer;
};
constexpr auto describe(parenlib::tag<record>) {
    return parenlib::record<record>(
        "Throttle.t", parenlib::field("max_concurrent_jobs", &record::max_concurrent_jobs),
        parenlib::field("continue_on_error", &record::continue_on_error),
        parenlib::field("job_reader", &record::job_reader),
        parenlib::field("job_writer", &record::job_writer));
}
using Fields = parenlib::Fields<record>;
using t = Kernel_object::ref<record>;

struct create_options {
    bool continue_on_error;
    int64_t max_concurrent_jobs;
};
// Its runners are already waiting for jobs when it returns.
t create(const create_options& o);

namespace Job {
template <typename T>
struct t {
    detail::Internal_job::t internal;
    Deferred::t<Throttle::result<T>> result_;
};
// The job function runs, once started, in the execution context current here, under a
// monitor of its own.
template <typename F>
auto create(F f) -> t<typename Deferred::is_deferred<std::invoke_result_t<F&>>::value_type> {
    using T = typename Deferred::is_deferred<std::invoke_result_t<F&>>::value_type;
    detail::Internal_job::t j = Kernel_object::make<detail::Internal_job::record>();
    Deferred::t<Throttle::result<T>> r = Deferred::bind(
        Ivar::read(j->start_),
        [f = std::move(f)](
            detail::Internal_job::start s) mutable -> Deferred::t<Throttle::result<T>> {
            if (s == detail::Internal_job::start::Abort) {
                return Deferred::return_(Throttle::result<T>(Aborted{}));
            }
            return Deferred::map(Monitor::try_with(std::move(f)),
                                 [](const Monitor::detail::outcome<T>& o) {
                                     if (o.is_ok()) {
                                         return Throttle::result<T>(Ok<T>{o.ok_value()});
                                     }
                                     return Throttle::result<T>(Raised{o.error_value()});
                                 });
        });
    j->outcome_ = Deferred::map(r, [](const Throttle::result<T>& x) {
        return static_cast<detail::Internal_job::outcome>(x.index());  // the same order
    });
    return {j, r};
}
template <typename T>
const Deferred::t<Throttle::result<T>>& result(const t<T>& j) {
    return j.result_;
}
}  // namespace Job

namespace detail {
// Fails with "cannot enqueue to dead throttle" once the throttle is dead.
void check_alive(const t& th);
void append(const t& th, const Internal_job::t& j);
}  // namespace detail

// Queues a job without the dead-throttle check: on a dead throttle, the pipe's own error.
template <typename T>
void enqueue_job(const t& th, const Job::t<T>& j) {
    detail::append(th, j.internal);
}
// `enqueue'`
template <typename F>
auto enqueue_(const t& th, F f) {
    detail::check_alive(th);
    auto j = Job::create(std::move(f));
    enqueue_job(th, j);
    return j.result_;
}
// The job's value; an aborted or raising job raises into the monitor current here instead.
template <typename F>
auto enqueue(const t& th, F f) {
    using T = typename Deferred::is_deferred<std::invoke_result_t<F&>>::value_type;
    return Deferred::map(enqueue_(th, std::move(f)), [](const result<T>& r) {
        if (const auto* ok = std::get_if<Ok<T>>(&r)) {
            return ok->value;
        }
        if (const auto* raised = std::get_if<Raised>(&r)) {
            std::rethrow_exception(raised->exn);
        }
        throw parenlib::Failure("throttle aborted job");
    });
}
// Determined once every job queued before it has finished.
Deferred::t<unit> prior_jobs_done(const t& th);
// Queued and not yet taken by a runner.
int64_t num_jobs_waiting_to_start(const t& th);
void invariant(const t& th);
parenlib::Sexp::t sexp_of_t(const t& th);

}  // namespace nimbic::Throttle
