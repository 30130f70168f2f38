/*
 * Stops the process with SIGSTOP, so that it can be inspected in place, on a chosen signal, at
 * exit, on demand or when it stalls. The signal path uses only tables filled beforehand and a
 * fixed buffer on the stack. The stall check uses two endless threads that share atomics: one
 * keeps stamping the current time, the other stops the process when the stamp is older than the
 * allowed wait.
 */
#include "base/plinth/extended/lib/system/debug/low_level_debug.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>

#include <sys/select.h>
#include <sys/time.h>
#include <unistd.h>

#include "base/plinth/extended/lib/system/process/at_exit.hpp"
#include "base/plinth/lib/numbers/float.hpp"
#include "base/plinth/lib/system/plinth_thread.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/format.hpp"

namespace plinth_extended::Low_level_debug {
namespace {

// Signal handlers write with write(2) only: printf or strsignal there can deadlock when the
// fault hit inside the allocator or stdio. The descriptions are copied before any handler is
// installed.
constexpr int max_signal = 64;
constexpr size_t max_description = 80;
// Indexed by signal number, 0 to 64. Zero-initialised, so a description cut to 79 bytes still ends
// in a null byte, which the handler needs to read it as a C string.
std::array<std::array<char, max_description>, max_signal + 1> descriptions{};

void build_descriptions() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int s = 0; s <= max_signal; ++s) {
            std::string_view text = ::strsignal(s);
            text = text.substr(0, max_description - 1);
            std::memcpy(descriptions[s].data(), text.data(), text.size());
        }
    });
}

// A line assembled in a fixed buffer without allocating.
class line_buffer {
public:
    line_buffer& text(std::string_view s) {
        for (char c : s) {
            // Text beyond the 256 bytes is dropped silently, so a long line is cut rather than
            // overrunning the buffer.
            if (len_ < buf_.size()) {
                buf_[len_++] = c;
            }
        }
        return *this;
    }
    line_buffer& number(long n) {
        char digits[24];
        size_t k = 0;
        // Negated as unsigned because the lowest `long` has no positive counterpart and negating
        // it directly would overflow.
        unsigned long u = n < 0 ? 0UL - static_cast<unsigned long>(n) : n;
        // Digits come out lowest first, 305 as 5, 0, 3, and are then copied backwards. The loop
        // runs at least once so that 0 prints as "0".
        do {
            digits[k++] = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u != 0);
        if (n < 0) {
            text("-");
        }
        while (k > 0) {
            char c = digits[--k];
            text(std::string_view(&c, 1));
        }
        return *this;
    }
    // Goes on after a partial write and retries when interrupted; any other failure gives up,
    // since there is nowhere left to report it.
    void write_stderr() const {
        size_t done = 0;
        while (done < len_) {
            ssize_t w = ::write(STDERR_FILENO, buf_.data() + done, len_ - done);
            if (w < 0 && errno == EINTR) {
                continue;
            }
            if (w <= 0) {
                return;
            }
            done += static_cast<size_t>(w);
        }
    }

private:
    std::array<char, 256> buf_{};
    size_t len_ = 0;
};

void signal_handler(int s) {
    // The handler may interrupt code that is about to read `errno`, so the value is put back once
    // the process is continued.
    const int saved = errno;
    const pid_t pid = ::getpid();
    line_buffer line;
    line.text("stopping process ").number(pid).text(" after signal ").number(s).text(" (");
    line.text(s >= 0 && s <= max_signal ? descriptions[s].data() : "").text(")\n");
    line.write_stderr();
    ::kill(pid, SIGSTOP);
    errno = saved;
}

void stop_upon(int s) {
    build_descriptions();
    ::signal(s, signal_handler);
}

// Canary state: written by the refreshing thread, read by the watchdog.
std::atomic<double> last_canary{0.0};
std::atomic<double> max_canary_wait{0.0};
std::atomic<long> canary_check_interval{0};

double canary_now() {
    struct timeval tv {};
    ::gettimeofday(&tv, nullptr);
    // Whole seconds plus the microseconds as a fraction: 10 s and 250000 us give 10.25.
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1'000'000.0;
}

// Waits `micros` microseconds; an interruption waits the time left.
void canary_wait(long micros) {
    struct timeval tv {
        0, micros
    };
    while (::select(0, nullptr, nullptr, nullptr, &tv) != 0) {
    }
}

void canary_thread() {
    for (;;) {
        canary_wait(canary_check_interval);
        const double gap = canary_now() - last_canary;
        // With a limit of 0.5 s, a stamp 0.7 s old stops the process. SIGSTOP halts every thread;
        // once continued, this loop goes on checking.
        if (gap > max_canary_wait) {
            std::fputs(parenlib::format("canary blocked for %g aborting\n", gap).c_str(), stdout);
            std::raise(SIGSTOP);
        }
    }
}

[[noreturn]] void start_canary(double max_wait, long interval) {
    // All three values must be set before the watchdog starts. With the initial zeros it would
    // wait no time between checks and measure the gap from the epoch, stopping the process at
    // once.
    last_canary = canary_now();
    max_canary_wait = max_wait;
    canary_check_interval = interval;
    std::fputs(parenlib::format("starting canary thread, max_wait %f check_interval %d\n", max_wait,
                                static_cast<int64_t>(interval))
                   .c_str(),
               stdout);
    std::thread(canary_thread).detach();
    for (;;) {
        canary_wait(canary_check_interval);
        last_canary = canary_now();
    }
}

std::mutex canary_mutex;
// Guarded by `canary_mutex` and never cleared: the loops do not end, and a second pair would
// overwrite the same shared values.
bool canary_started = false;

}  // namespace

void stop_upon_sigbus() {
    stop_upon(SIGBUS);
}
void stop_upon_sigsegv() {
    stop_upon(SIGSEGV);
}
void stop_upon_sigpipe() {
    stop_upon(SIGPIPE);
}

void stop_upon_exit() {
    At_exit::add([] {
        // Flushes stdio first so that text still buffered there comes before the line, which goes
        // straight to the descriptor.
        std::fflush(stderr);
        line_buffer line;
        line.text("stopping process ").number(::getpid()).text(" at exit\n");
        line.write_stderr();
        ::kill(::getpid(), SIGSTOP);
    });
}

// Does not return to its caller, even after SIGCONT.
void stop_me_now() {
    std::fputs(
        parenlib::format("stopping process %d now\n", static_cast<int64_t>(::getpid())).c_str(),
        stderr);
    std::fflush(stderr);
    ::kill(::getpid(), SIGSTOP);
    // The state stays for inspection after the process is continued.
    for (;;) {
        ::pause();
    }
}

void start_canary_thread(plinth::Span::t max_wait, plinth::Span::t check_interval) {
    {
        std::lock_guard lock(canary_mutex);
        if (canary_started) {
            throw parenlib::Failure("canary thread already started, one allowed per process");
        }
        canary_started = true;
    }
    const double c = plinth::Span::to_sec(check_interval);
    // The whole wait is passed in the microseconds field of a `timeval`, which must stay below one
    // million.
    if (c >= 1.0) {
        throw parenlib::Invalid_argument("check_interval must be < 1s");
    }
    // Below a microsecond the two loops would poll without pause (or, below zero, retry a
    // refused wait for ever).
    if (!(c > 0.0) || c * 1'000'000 < 1.0) {
        throw parenlib::Invalid_argument("check_interval must be >= 1us");
    }
    // Truncates to whole microseconds: 0.25 s becomes 250000. The check above guarantees at least
    // 1.
    const auto interval = static_cast<long>(plinth::Float::iround_towards_zero_exn(c * 1'000'000));
    const double max_wait_sec = plinth::Span::to_sec(max_wait);
    // The new thread becomes the one that refreshes the stamp and starts the watchdog itself, so
    // the caller returns without waiting for either.
    plinth::Plinth_thread::create(
        [max_wait_sec, interval](int) { start_canary(max_wait_sec, interval); }, 0);
}

}  // namespace plinth_extended::Low_level_debug
