#pragma once

// The one scheduler of the process on the operating-system side: the descriptor table, the
// watcher, the interruptor and the finaliser queue around the kernel scheduler, and the
// scheduler lock. The lock guards every descriptor record, the table, the watcher and the
// kernel; the main loop releases it only while it is blocked in the watcher.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/system/heap_block.hpp"
#include "base/plinth/lib/system/nano_mutex.hpp"
#include "base/plinth/lib/system/thread_safe_queue.hpp"
#include "base/sexp/conv/record.hpp"
#include "concurrency/kernel/core/execution_context.hpp"
#include "concurrency/kernel/core/nimbic_stream.hpp"
#include "concurrency/kernel/core/raw_scheduler.hpp"
#include "concurrency/kernel/core/thread_pool.hpp"
#include "concurrency/unix/scheduler/fd_by_descr.hpp"
#include "concurrency/unix/scheduler/file_descr_watcher.hpp"
#include "concurrency/unix/scheduler/interruptor.hpp"
#include "concurrency/unix/scheduler/signal_manager.hpp"

namespace nimbic::Unix_scheduler {

using Finalizer_job = std::pair<Execution_context::t, std::function<void()>>;

struct t {
    plinth::Nano_mutex::t mutex = plinth::Nano_mutex::create();
    bool is_running = false;
    // Most recent last: the sync walks it from the back.
    std::vector<Raw_fd::t> fds_whose_watching_has_changed;
    File_descr_watcher::t file_descr_watcher;
    Fd_by_descr::t fd_by_descr;
    // Read without the lock by threads asking whether they are the scheduler.
    std::atomic<int64_t> scheduler_thread_id = -1;
    std::shared_ptr<Interruptor::t> interruptor;
    Signal_manager::t signal_manager;
    plinth::Thread_safe_queue::t<Finalizer_job> finalizer_jobs;
    Thread_pool::t thread_pool;
    Raw_scheduler::t* kernel_scheduler = nullptr;
};
constexpr auto describe(parenlib::tag<t>) {
    using parenlib::field;
    return parenlib::record<t>(
        "unix_scheduler.t", field("mutex", &t::mutex),
        field("is_running", &t::is_running).mutable_(),
        field("fds_whose_watching_has_changed", &t::fds_whose_watching_has_changed).mutable_(),
        field("file_descr_watcher", &t::file_descr_watcher), field("fd_by_descr", &t::fd_by_descr),
        field("scheduler_thread_id", &t::scheduler_thread_id).mutable_(),
        field("interruptor", &t::interruptor), field("signal_manager", &t::signal_manager),
        field("finalizer_jobs", &t::finalizer_jobs), field("thread_pool", &t::thread_pool),
        field("kernel_scheduler", &t::kernel_scheduler));
}
using Fields = parenlib::Fields<t>;

// A new scheduler; the global one is made through `the_one_and_only`.
std::unique_ptr<t> create();
// True while the global scheduler may be created and has not been.
bool is_ready_to_initialize();
// The global scheduler, created on first use; the creating thread takes its lock when
// `take_lock`. Fails with "Nimbic the_one_and_only not ready to initialize" during start-up.
t& the_one_and_only(bool take_lock);
// Makes the global scheduler ready to be created; the first call also marks the calling thread
// as the main thread.
void init();
// In a child of `fork`, before anything else: resets the kernel and makes the next use create
// a fresh scheduler, with a pool, watcher, interruptor and signal manager (and so a signal
// delivery thread) of the child's own. The parent's scheduler is abandoned, never touched again.
void reset_in_forked_process();

void lock(t& s);
bool try_lock(t& s);
void unlock(t& s);
template <typename F>
decltype(auto) with_lock(t& s, F&& f) {
    lock(s);
    return plinth::Exn::protect(std::forward<F>(f), [&] { unlock(s); });
}
bool am_holding_lock(const t& s);
int64_t current_thread_id();
// The thread that first initialised the library.
bool is_main_thread();
bool i_am_the_scheduler(const t& s);
void thread_safe_wakeup_scheduler(t& s);
Execution_context::t current_execution_context(t& s);
template <typename F>
decltype(auto) with_execution_context(t& s, const Execution_context::t& c, F&& f) {
    return Raw_scheduler::with_execution_context(*s.kernel_scheduler, c, std::forward<F>(f));
}
// Queues `f` to run later as a job in context `c` and wakes the main loop. Callable from any
// thread, without the lock: the queue is the only state it touches. Off the lock, `c` and what
// `f` holds must be moved in, never copied, as they are kernel references.
void post_finalizer(t& s, Execution_context::t c, std::function<void()> f);

// Once the last owner of `block` goes, on whichever thread, a job in the current execution
// context calls `f` with a fresh handle to the object; the object is freed when `f` lets go of
// it, and what `f` raises goes to that context's monitor. Registering copies the current
// context, so it needs the lock; the release only moves that context and `f` into the queued
// job, so no kernel count changes on the releasing thread.
template <typename T, typename F>
void add_finalizer(t& s, const plinth::Heap_block::t<T>& block, F f) {
    plinth::Heap_block::on_release<T>(block, [s = &s, context = current_execution_context(s),
                                              f = std::move(f)](std::shared_ptr<T> fresh) mutable {
        post_finalizer(*s, std::move(context),
                       [f = std::move(f), fresh = std::move(fresh)] { f(fresh); });
    });
}
// `add_finalizer` on `value` made a heap block, which is returned; a null `value` raises at
// once (`Heap_block::create_exn`), registering nothing.
template <typename T, typename F>
plinth::Heap_block::t<T> add_finalizer_exn(t& s, std::unique_ptr<T> value, F f) {
    plinth::Heap_block::t<T> block = plinth::Heap_block::create_exn(std::move(value));
    add_finalizer(s, block, std::move(f));
    return block;
}

// One kernel cycle; wakes the main loop when the caller is not the scheduler thread.
void have_lock_do_cycle(t& s);
void invariant(t& s);
parenlib::Sexp::t sexp_of_t(const t& s);

// The size of the descriptor table: the process's soft descriptor limit, at most
// `max_num_file_descrs`, and never below the configured size.
inline constexpr int64_t max_num_file_descrs = 65536;
int64_t num_file_descrs();
// Epoll whenever the table goes beyond what select can watch, else the configured watcher.
Config::File_descr_watcher::t file_descr_watcher_for(int64_t num_file_descrs);

// Watching and closing of descriptors. A descriptor beyond the table is closed and refused
// with the system error EMFILE.
Raw_fd::t create_fd(t& s, Raw_fd::Kind::t kind, Raw_fd::File_descr fd, plinth::Info::t info);
void remove_fd(t& s, const Raw_fd::t& fd);
void set_fd_desired_watching(t& s, const Raw_fd::t& fd, Read_write::Key::t k,
                             Raw_fd::Watching::t w);
namespace Start_watching {
struct Watching {
    Ivar::t<Raw_fd::ready_to_result> ready;
};
struct Already_watching {};
struct Already_closed {};
struct Unsupported {};
using t = std::variant<Watching, Already_watching, Already_closed, Unsupported>;
}  // namespace Start_watching
Start_watching::t request_start_watching(t& s, const Raw_fd::t& fd, Read_write::Key::t k);
void request_stop_watching(t& s, const Raw_fd::t& fd, Read_write::Key::t k,
                           Raw_fd::ready_to_result r);
void sync_changed_fds_to_file_descr_watcher(t& s);
void maybe_start_closing_fd(t& s, const Raw_fd::t& fd);
void dec_num_active_syscalls_fd(t& s, const Raw_fd::t& fd);

// The main loop's wait: Immediately while jobs are pending, else until the next clock event.
File_descr_watcher_intf::Watch_timeout::t compute_timeout(const t& s);
// One iteration of the main loop, entered and left with the lock; the kernel's uncaught error
// when there is one (the lock is then released).
std::optional<plinth::Error::t> one_iteration(t& s);
struct go_options {
    bool raise_uncaught = false;
};
// Makes the calling thread the scheduler thread and runs the main loop; returns only by
// raising, with `raise_uncaught`.
[[noreturn]] void be_the_scheduler(t& s, go_options o = {});
[[noreturn]] void go(go_options o = {});
// Runs `first_job` once the scheduler runs; fails with "Nimbic was initialized prior to
// [Scheduler.go_main]" when the scheduler already exists.
[[noreturn]] void go_main(std::function<void()> first_job, go_options o = {});
bool is_running();

// Forwarders to the process's kernel scheduler; they need no Unix scheduler.
int64_t cycle_count();
plinth::Time::t cycle_start();
Nimbic_stream::t<plinth::Span::t> cycle_times();
void set_max_num_jobs_per_priority_per_cycle(int64_t n);

}  // namespace nimbic::Unix_scheduler
