#pragma once

// Blocking work on a thread of the scheduler's pool, its result handed back to the scheduler
// as a deferred value: every blocking call of the library goes through here, so the scheduler
// thread blocks nowhere but in the watcher.

#include <exception>
#include <optional>
#include <string>
#include <type_traits>

#include "base/plinth/lib/core/result.hpp"
#include "base/plinth/lib/system/squeue.hpp"
#include "concurrency/kernel/core/deferred.hpp"
#include "concurrency/kernel/core/scheduler.hpp"
#include "concurrency/kernel/core/thread_pool.hpp"
#include "concurrency/kernel/pipes/batch.hpp"
#include "concurrency/kernel/pipes/pipe.hpp"
#include "concurrency/unix/scheduler/syscall.hpp"
#include "concurrency/unix/scheduler/unix_scheduler.hpp"
#include "concurrency/unix/scheduler/work_group.hpp"

namespace nimbic::In_thread {

namespace Priority = Thread_pool::Priority;
using plinth::unit;
template <typename A>
using result = plinth::Result::t<A, std::exception_ptr>;

// A pool thread held for one client: its work runs there, in order. It goes back to the pool
// in a scheduler job once nothing holds it any more.
namespace Helper_thread {
struct owner {
    owner(Thread_pool::Helper_thread::t held, Execution_context::t created_in);
    ~owner();
    owner(const owner&) = delete;
    owner& operator=(const owner&) = delete;
    const Thread_pool::Helper_thread::t held;
    // Taken out, under the lock, by the job that gives the thread back.
    std::optional<Execution_context::t> created_in;
};
using t = std::shared_ptr<owner>;
struct create_options {
    std::optional<Priority::t> priority = std::nullopt;
    std::optional<std::string> name = std::nullopt;
};
// A thread of the current execution context's work group.
plinth::Or_error::t<t> create(create_options o = {});
}  // namespace Helper_thread

struct run_options {
    std::optional<Priority::t> priority = std::nullopt;
    // Run on this helper thread rather than on any thread of the work group.
    std::optional<Helper_thread::t> thread = std::nullopt;
    std::optional<std::string> name = std::nullopt;
};

namespace detail {
// Gives `work` to the pool, in the current context's work group; before the scheduler runs,
// in its first cycle instead.
void submit(Unix_scheduler::t& s, std::function<void()> work, const run_options& o);
}  // namespace detail

// f() on a pool thread; its value or what it raised. The result is handed back under the
// scheduler lock, with one kernel cycle, so waiting jobs run at once. f is moved to the pool
// thread and destroyed under the lock, so it may carry kernel references; while it runs, off
// the lock, it neither uses, copies nor drops them, and its value is no kernel reference.
template <typename F>
auto run_no_exn(F f, run_options o = {}) -> Deferred::t<result<std::invoke_result_t<F&>>> {
    using A = std::invoke_result_t<F&>;
    Unix_scheduler::t& s = Unix_scheduler::the_one_and_only(true);
    Ivar::t<result<A>> done = Ivar::create<result<A>>();
    detail::submit(
        s,
        // The ivar, and whatever kernel values f holds, change counts only under the lock:
        // both are let go there, once f has run. The helper thread is held until its work has
        // run, so dropping it never cuts work short.
        [&s, done = std::optional(done), f = std::optional(std::move(f)),
         held = o.thread]() mutable {
            result<A> r = plinth::Result::try_with(*f);
            Unix_scheduler::with_lock(s, [&] {
                Ivar::fill(*done, std::move(r));
                done.reset();
                f.reset();
                held.reset();
                Unix_scheduler::have_lock_do_cycle(s);
                return unit{};
            });
        },
        o);
    return Ivar::read(done);
}

// As `run_no_exn`; what f raised goes to the caller's monitor.
template <typename F>
auto run(F f, run_options o = {}) {
    using A = std::invoke_result_t<F&>;
    return Deferred::map(run_no_exn(std::move(f), std::move(o)),
                         [](const result<A>& r) { return plinth::Result::ok_exn(r); });
}

// A system call on a pool thread, retried while a signal interrupts it.
template <typename F>
auto syscall(std::string name, F f) {
    using A = std::invoke_result_t<F&>;
    return Deferred::map(
        run_no_exn([f = std::move(f)] { return Syscall::syscall(f); }, {.name = std::move(name)}),
        [](const result<result<A>>& r) { return plinth::Result::ok_exn(r); });
}
template <typename F>
auto syscall_exn(std::string name, F f) {
    using A = std::invoke_result_t<F&>;
    return Deferred::map(syscall(std::move(name), std::move(f)),
                         [](const result<A>& r) { return plinth::Result::ok_exn(r); });
}

namespace detail {
// One batch: a pool thread waits for the queue's values, the scheduler writes them; the next
// batch is taken once the pipe's pushback allows. Writing to a closed pipe raises, in the
// context that asked for the pipe, and ends the transfer.
template <typename A>
void transfer_batches(plinth::Squeue::t<A> q, Pipe::Writer::t<A> w) {
    Deferred::upon(run([q] {
                       plinth::Plinth_queue::t<A> taken;
                       plinth::Squeue::transfer_queue(q, taken);
                       std::vector<A> values;
                       values.reserve(static_cast<size_t>(plinth::Plinth_queue::length(taken)));
                       while (std::optional<A> v = plinth::Plinth_queue::dequeue(taken)) {
                           values.push_back(std::move(*v));
                       }
                       return values;
                   }),
                   [q, w](const std::vector<A>& values) {
                       Batch::t<A> batch = Batch::create<A>(static_cast<int64_t>(values.size()));
                       for (const A& v : values) {
                           Batch::enqueue(batch, v);
                       }
                       Deferred::upon(Pipe::write_(w, batch),
                                      [q, w](unit) { transfer_batches(q, w); });
                   });
}
}  // namespace detail

// The reader end of a pipe that receives every value pushed on `q`, in order, in batches of
// whatever had accumulated. One pool thread waits on `q` for the life of the program.
template <typename A>
Pipe::Reader::t<A> pipe_of_squeue(plinth::Squeue::t<A> q) {
    auto [r, w] = Pipe::create<A>();
    detail::transfer_batches(std::move(q), std::move(w));
    return r;
}

}  // namespace nimbic::In_thread
