#pragma once

// Threads of the process: creation that remembers a thread was ever started and reports an
// escaping exception, the thread count, per-thread signal masks and signal waits.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "base/plinth/lib/os/io/file_descr.hpp"
#include "base/plinth/lib/os/process/signal.hpp"

namespace plinth::Plinth_thread {

namespace detail {
struct state {
    int64_t id = 0;
    std::thread thread;
    state() = default;
    state(const state&) = delete;
    state& operator=(const state&) = delete;
    // A thread nobody joined runs on by itself.
    ~state() {
        if (thread.joinable()) {
            thread.detach();
        }
    }
};
// A fresh thread id.
int64_t next_id();
void start(const std::shared_ptr<state>& s, std::function<void()> body);
// The calling thread's id, without making a handle.
int64_t self_id();
}  // namespace detail

// A thread; copies refer to the same one.
class t {
public:
    explicit t(std::shared_ptr<detail::state> s) : s_(std::move(s)) {}
    detail::state& get() const noexcept { return *s_; }
    bool operator==(const t& o) const noexcept { return s_ == o.s_; }

private:
    std::shared_ptr<detail::state> s_;
};

// A new thread running f(x); sets the threads-created flag first. An exception escaping f is
// written to standard error, then reported as "Thread N killed on uncaught exception ...",
// and ends only that thread.
template <typename F, typename X>
t create(F f, X x) {
    auto s = std::make_shared<detail::state>();
    s->id = detail::next_id();
    detail::start(s, [f = std::move(f), x = std::move(x)]() mutable { f(std::move(x)); });
    return t(s);
}
bool threads_have_been_created();
// The "Threads:" count of the process's status file; none when it cannot be read.
std::optional<int64_t> num_threads();

// The calling thread.
t self();
// The thread's id: non-negative, never shared by two live threads.
int64_t id(const t& th);
// Waits for the thread to end. A thread cannot join itself (Sys_error "Thread.join: ...").
void join(const t& th);
void yield();
// Sleeps for `seconds`.
void delay(double seconds);
// Ends the calling thread, one that `create` started, without a report: it raises an exception
// of its own that unwinds the thread's frames, so a handler catching every exception stops it.
// In any other thread that exception is not caught.
[[noreturn]] void exit();

// Wait until `fd` is ready for reading (at least one byte or the end of the stream) or for
// writing; the timed ones wait at most `seconds` and say whether it became ready. A failed wait
// raises `Unix_error`: EBADF for a closed descriptor, EINVAL for a negative time or a
// descriptor past 1023.
void wait_read(Plinth_unix::File_descr::t fd);
void wait_write(Plinth_unix::File_descr::t fd);
bool wait_timed_read(Plinth_unix::File_descr::t fd, double seconds);
bool wait_timed_write(Plinth_unix::File_descr::t fd, double seconds);

enum class sigmask_command { Set, Block, Unblock };
// Changes the calling thread's signal mask; returns the previous one. The trailing underscore
// keeps it apart from the C library's macro of the same name.
std::vector<Signal::t> sigmask_(sigmask_command cmd, const std::vector<Signal::t>& signals);
// Waits until one of the (blocked) signals is pending, takes it and returns its system number.
int64_t wait_signal(const std::vector<Signal::t>& signals);
// Never returns; the thread waits without using the processor.
[[noreturn]] void block_forever();

}  // namespace plinth::Plinth_thread
