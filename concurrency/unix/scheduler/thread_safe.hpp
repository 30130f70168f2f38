#pragma once

// The way for threads other than the scheduler thread to use the scheduler: each operation
// holds the scheduler lock while it works, runs under the kernel's main execution context,
// turns exceptions into results and, where it may have given the scheduler work, runs one
// kernel cycle and wakes the main loop before it lets go of the lock. A program that never
// called `go` may use them from ordinary threads: the first blocking call starts the
// scheduler in a thread of its own.
//
// Kernel objects count their references without atomics, under the lock. A foreign thread
// therefore copies and drops no kernel reference of its own: what `deferred` and `pipe` give
// it are `held` values and functions over them, which it may copy, call and drop freely. The
// functions it passes here are copied and dropped on its side, so they reach kernel values
// through `held` or by reference, and the values they return are not kernel references. The
// errors they get back hold no kernel object either (`Monitor::detach`).

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/core/result.hpp"
#include "base/plinth/lib/system/squeue.hpp"
#include "concurrency/kernel/core/monitor.hpp"
#include "concurrency/kernel/core/scheduler.hpp"
#include "concurrency/kernel/pipes/pipe.hpp"
#include "concurrency/unix/scheduler/unix_scheduler.hpp"

namespace nimbic::Thread_safe {

using plinth::unit;
template <typename A>
using result = plinth::Result::t<A, std::exception_ptr>;

bool am_holding_nimbic_lock();

// A kernel value that any thread may copy and drop. Its copies share one holder; the last to
// go drops the value under the lock: at once when its thread holds the lock, else in a job
// posted to the scheduler thread. Made, and read through `get`, only under the lock.
template <typename T>
class held {
public:
    held(Unix_scheduler::t& s, T value) : holder_(std::make_shared<holder>(s, std::move(value))) {}
    const T& get() const noexcept { return holder_->value; }

private:
    struct holder {
        holder(Unix_scheduler::t& s, T value)
            : s(s), value(std::move(value)), context(Unix_scheduler::current_execution_context(s)) {
        }
        holder(const holder&) = delete;
        holder& operator=(const holder&) = delete;
        ~holder() {
            if (!Unix_scheduler::am_holding_lock(s)) {
                Unix_scheduler::post_finalizer(s, std::move(context),
                                               [value = std::move(value)] {});
            }
        }
        Unix_scheduler::t& s;
        T value;
        // The posted job's, moved into it.
        Execution_context::t context;
    };
    std::shared_ptr<holder> holder_;
};

enum class cycle { Run_one_cycle, Do_not_run_a_cycle };

namespace detail {
// `r` as a thread other than the scheduler's may hold it: its error detached. Under the lock.
template <typename A>
result<A> detached(result<A> r) {
    if (r.is_error()) {
        return plinth::Result::Error(Monitor::detach(r.error_value()));
    }
    return r;
}

void log(std::string_view message, Unix_scheduler::t& s);
// Refuses the main thread and threads holding the lock, naming the operation.
void ensure_in_a_thread(Unix_scheduler::t& s, const char* name);
// Refuses the scheduler thread and threads other than the main one that hold the lock; starts
// the scheduler thread when nothing runs the main loop yet.
void prepare_to_block(Unix_scheduler::t& s);
// After the wait the main thread takes the lock, whether or not it held it before: between its
// blocking calls the scheduler then runs no cycle, so a return from `main` destroys static data
// that no other thread is using.
void after_blocking(Unix_scheduler::t& s);

// f() under the lock and the main execution context; `completion` sees its result, its error
// detached, with the lock still held; the lock is released afterwards, whatever happens.
template <typename F, typename C>
decltype(auto) run_holding_nimbic_lock(Unix_scheduler::t& s, F&& f, C&& completion) {
    log("run_holding_nimbic_lock", s);
    if (!Unix_scheduler::am_holding_lock(s)) {
        Unix_scheduler::lock(s);
    }
    auto r = detached(plinth::Result::try_with([&] {
        return Raw_scheduler::with_execution_context(*s.kernel_scheduler,
                                                     Scheduler::main_execution_context(), f);
    }));
    return plinth::Exn::protect([&]() -> decltype(auto) { return completion(std::move(r)); },
                                [&] { Unix_scheduler::unlock(s); });
}
}  // namespace detail

// f() in the scheduler's world, then one kernel cycle.
template <typename F>
auto run_in_nimbic(F&& f) -> result<std::invoke_result_t<F&>> {
    Unix_scheduler::t& s = Unix_scheduler::the_one_and_only(false);
    detail::log("run_in_nimbic", s);
    detail::ensure_in_a_thread(s, "run_in_nimbic");
    return detail::run_holding_nimbic_lock(s, f, [&](auto r) {
        Unix_scheduler::have_lock_do_cycle(s);
        return r;
    });
}
template <typename F>
auto run_in_nimbic_exn(F&& f) {
    return plinth::Result::ok_exn(run_in_nimbic(std::forward<F>(f)));
}

// f() returns (cycle choice, value); a cycle runs only when asked for.
template <typename F>
auto run_in_nimbic_with_optional_cycle(F&& f)
    -> result<typename std::invoke_result_t<F&>::second_type> {
    using A = typename std::invoke_result_t<F&>::second_type;
    Unix_scheduler::t& s = Unix_scheduler::the_one_and_only(false);
    detail::log("run_in_nimbic_with_optional_cycle", s);
    return detail::run_holding_nimbic_lock(s, f, [&](auto r) -> result<A> {
        if (r.is_error()) {
            return plinth::Result::Error(r.error_value());
        }
        auto [c, v] = std::move(r).ok_value();
        if (c == cycle::Run_one_cycle) {
            Unix_scheduler::have_lock_do_cycle(s);
        }
        return plinth::Result::Ok(std::move(v));
    });
}

// Waits, without the lock, for the deferred f() returns; its value, or what f or the jobs of
// its deferred raised. The main thread leaves holding the lock, so no cycle runs until its next
// blocking call; other threads leave without it.
template <typename F>
auto block_on_nimbic(F&& f)
    -> result<typename Deferred::is_deferred<std::invoke_result_t<F&>>::value_type> {
    using T = typename Deferred::is_deferred<std::invoke_result_t<F&>>::value_type;
    Unix_scheduler::t& s = Unix_scheduler::the_one_and_only(false);
    detail::log("block_on_nimbic", s);
    detail::prepare_to_block(s);
    struct answer {
        std::optional<result<T>> now;
        std::optional<plinth::Squeue::t<result<T>>> later;
    };
    answer a = detail::run_holding_nimbic_lock(
        s, [&] { return Monitor::try_with(f, {.name = "block_on_nimbic"}); },
        [&](auto r) -> answer {
            Unix_scheduler::have_lock_do_cycle(s);
            if (r.is_error()) {
                return {result<T>(plinth::Result::Error(r.error_value())), std::nullopt};
            }
            const Deferred::t<result<T>>& d = r.ok_value();
            if (auto v = Deferred::peek(d)) {
                return {detail::detached(std::move(*v)), std::nullopt};
            }
            auto q = plinth::Squeue::create<result<T>>(1);
            Deferred::upon(d, [q](const result<T>& v) {
                plinth::Squeue::push_uncond(q, detail::detached(v));
            });
            return {std::nullopt, q};
        });
    result<T> v = a.now ? std::move(*a.now) : plinth::Squeue::pop(*a.later);
    detail::after_blocking(s);
    return v;
}
template <typename F>
auto block_on_nimbic_exn(F&& f) {
    return plinth::Result::ok_exn(block_on_nimbic(std::forward<F>(f)));
}

template <typename F>
auto run_in_nimbic_wait(F&& f) {
    Unix_scheduler::t& s = Unix_scheduler::the_one_and_only(false);
    detail::log("run_in_nimbic_wait", s);
    detail::ensure_in_a_thread(s, "run_in_nimbic_wait");
    return block_on_nimbic(std::forward<F>(f));
}
template <typename F>
auto run_in_nimbic_wait_exn(F&& f) {
    return plinth::Result::ok_exn(run_in_nimbic_wait(std::forward<F>(f)));
}

namespace detail {
// make() directly when the caller holds the lock, else under it.
template <typename F>
auto make_in_nimbic(F make) {
    Unix_scheduler::t& s = Unix_scheduler::the_one_and_only(false);
    if (Unix_scheduler::am_holding_lock(s)) {
        return make();
    }
    std::optional<std::invoke_result_t<F&>> made;
    run_holding_nimbic_lock(
        s,
        [&] {
            made.emplace(make());
            return unit{};
        },
        [](auto r) { return plinth::Result::ok_exn(std::move(r)); });
    return std::move(*made);
}
}  // namespace detail

// A deferred and the function that fills it from another thread.
template <typename T>
std::pair<held<Deferred::t<T>>, std::function<void(T)>> deferred() {
    auto [d, i] = detail::make_in_nimbic([] {
        Unix_scheduler::t& s = Unix_scheduler::the_one_and_only(false);
        Ivar::t<T> i = Ivar::create<T>();
        return std::pair(held(s, Ivar::read(i)), held(s, i));
    });
    return {std::move(d), [i = std::move(i)](T v) {
                run_in_nimbic_exn([&] {
                    Ivar::fill(i.get(), std::move(v));
                    return unit{};
                });
            }};
}

// A pipe's reader end, and functions that write to (waiting while the pipe is over its
// budget) and close its writer end from another thread.
template <typename T>
std::tuple<held<Pipe::Reader::t<T>>, std::function<void(T)>, std::function<void()>> pipe() {
    auto [r, w] = detail::make_in_nimbic([] {
        Unix_scheduler::t& s = Unix_scheduler::the_one_and_only(false);
        auto [r, w] = Pipe::create<T>();
        return std::pair(held(s, std::move(r)), held(s, std::move(w)));
    });
    return {
        std::move(r),
        [w](T v) { run_in_nimbic_wait_exn([&] { return Pipe::write(w.get(), std::move(v)); }); },
        [w] {
            run_in_nimbic_exn([&] {
                Pipe::close(w.get());
                return unit{};
            });
        }};
}

}  // namespace nimbic::Thread_safe
