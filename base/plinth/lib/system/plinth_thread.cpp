/*
 * Starts threads on std::thread, gives each one an id and a shared state, and reports an exception
 * that escapes a thread's body. The caller of detail::start fills in the id first; the new thread
 * then stores its state in a thread-local pointer, where self and self_id find it. exit raises a
 * private exception that the wrapper in detail::start catches, so the two belong together. The
 * descriptor waits go through one select helper, and signal masks and waits are passed on to
 * Signal.
 */
#include "base/plinth/lib/system/plinth_thread.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>

#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/core/exn_report.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/plinth/lib/os/files/unix_select.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/plinth/lib/os/mutex0.hpp"
#include "base/plinth/lib/os/process/pid.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/core/format.hpp"

namespace plinth::Plinth_thread {

namespace {

// Nothing sets this back to false, so it stays true after the threads have ended. Handles made by
// self do not set it.
std::atomic<bool> created{false};
std::atomic<int64_t> last_id{0};

// The thread's own handle: set when it starts, made on first use for other threads.
thread_local std::shared_ptr<detail::state> current;

// What `exit` raises to unwind the thread's frames up to its body.
struct thread_exit {};

void report(const std::string& text) {
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace

// fetch_add returns the value before the addition, so the first caller gets 1, and concurrent
// callers get different numbers.
int64_t detail::next_id() {
    return last_id.fetch_add(1) + 1;
}

// s->id must be set beforehand, since the wrapper copies it. The flag goes up before the launch,
// so the new thread already sees it as true.
void detail::start(const std::shared_ptr<state>& s, std::function<void()> body) {
    created = true;
    // The thread holds its own handle weakly, so a dropped handle does not keep it alive.
    s->thread = std::thread(
        [s_weak = std::weak_ptr<state>(s), id = s->id, body = std::move(body)]() mutable {
            // The lock gives null when the handles were dropped before the thread got here; self
            // then makes a new state on first use.
            current = s_weak.lock();
            try {
                body();
            } catch (const thread_exit&) {
                // `exit`: the thread ends quietly.
            } catch (...) {
                // An exception leaving a std::thread function would end the whole process, so it
                // is turned into text here.
                std::string text = Exn::to_string_for_report(std::current_exception());
                report(text + "\n");
                report(parenlib::format("Thread %d killed on uncaught exception %s\n", id, text));
            }
        });
}

bool threads_have_been_created() {
    return created;
}

std::optional<int64_t> num_threads() {
    try {
        std::string path = "/proc/" + Pid::to_string(Plinth_unix::getpid()) + "/status";
        std::string status = Plinth_unix::read_file(path);
        size_t start = 0;
        while (start < status.size()) {
            size_t end = status.find('\n', start);
            std::string_view line = std::string_view(status).substr(
                start, end == std::string::npos ? std::string::npos : end - start);
            if (line.starts_with("Threads:")) {
                return Int::of_string(String::strip(line.substr(line.find(':') + 1)));
            }
            // Without this break, npos + 1 would wrap to 0 and the scan would start over for ever.
            if (end == std::string::npos) {
                break;
            }
            start = end + 1;
        }
        return std::nullopt;
    } catch (const std::exception&) {
        // Any failure to read or parse means the count is not known.
        return std::nullopt;
    }
}

t self() {
    // A state made here has no running std::thread inside, so join on such a handle raises
    // Sys_error.
    if (current == nullptr) {
        current = std::make_shared<detail::state>();
        current->id = detail::next_id();
    }
    return t(current);
}

int64_t detail::self_id() {
    return current != nullptr ? current->id : self().get().id;
}

int64_t id(const t& th) {
    return th.get().id;
}

void join(const t& th) {
    std::thread& thread = th.get().thread;
    // A thread already joined is no longer joinable, so a second join raises too.
    if (!thread.joinable() || thread.get_id() == std::this_thread::get_id()) {
        throw parenlib::Sys_error("Thread.join: Invalid argument");
    }
    thread.join();
}

void yield() {
    std::this_thread::yield();
}

void delay(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

void exit() {
    throw thread_exit{};
}

namespace {

// Whether `fd` became ready within the time-out.
bool wait_ready(Plinth_unix::File_descr::t fd, bool for_write,
                const Plinth_unix::select_timeout& timeout) {
    std::vector<Plinth_unix::File_descr::t> fds = {fd};
    Plinth_unix::Select_result::t r = for_write ? Plinth_unix::select({}, fds, {}, timeout)
                                                : Plinth_unix::select(fds, {}, {}, timeout);
    return !r.read.empty() || !r.write.empty();
}

}  // namespace

void wait_read(Plinth_unix::File_descr::t fd) {
    wait_ready(fd, false, Plinth_unix::Never{});
}

void wait_write(Plinth_unix::File_descr::t fd) {
    wait_ready(fd, true, Plinth_unix::Never{});
}

bool wait_timed_read(Plinth_unix::File_descr::t fd, double seconds) {
    return wait_ready(fd, false, Plinth_unix::After{seconds});
}

bool wait_timed_write(Plinth_unix::File_descr::t fd, double seconds) {
    return wait_ready(fd, true, Plinth_unix::After{seconds});
}

std::vector<Signal::t> sigmask_(sigmask_command cmd, const std::vector<Signal::t>& signals) {
    // Indexed by the value of sigmask_command, so the order must match that enum: Set 0, Block 1,
    // Unblock 2.
    constexpr Signal::sigprocmask_command commands[] = {Signal::sigprocmask_command::Set,
                                                        Signal::sigprocmask_command::Block,
                                                        Signal::sigprocmask_command::Unblock};
    return Signal::sigprocmask(commands[static_cast<int>(cmd)], signals);
}

int64_t wait_signal(const std::vector<Signal::t>& signals) {
    return Signal::sigwait(signals);
}

void block_forever() {
    Mutex0::t m = Mutex0::create();
    Mutex0::condition never;
    Mutex0::lock(m);
    // The condition is local and nothing signals it; the loop goes back to waiting after a
    // spurious wake-up.
    for (;;) {
        Mutex0::condition_wait(never, m);
    }
}

}  // namespace plinth::Plinth_thread
