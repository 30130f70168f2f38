#include "base/plinth/lib/core/process_exit.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace plinth::Process_exit {

// How it works. `holder` names the thread that runs the exit path, none until one claims it;
// it is claimed once and never released, since the exit path does not return. A loser sleeps
// until the holder's exit ends the process. The main thread's claim comes from a thread-local
// object: the C library destroys the calling thread's thread-local objects before it runs any
// exit function, so its destructor claims the end as the main thread's exit begins.

namespace {

// Needs no destruction: losers read it while the exit path destroys static data.
std::atomic<std::thread::id>& holder() {
    static std::atomic<std::thread::id> h;
    return h;
}

[[noreturn]] void wait_for_the_end() {
    for (;;) {
        std::this_thread::sleep_for(std::chrono::hours(1));
    }
}

struct main_thread_exit {
    main_thread_exit() = default;
    main_thread_exit(const main_thread_exit&) = delete;
    main_thread_exit& operator=(const main_thread_exit&) = delete;
    ~main_thread_exit() { begin(); }
};

}  // namespace

void begin() {
    const std::thread::id self = std::this_thread::get_id();
    std::thread::id none{};
    if (holder().compare_exchange_strong(none, self) || none == self) {
        return;
    }
    wait_for_the_end();
}

void exit(int status) {
    begin();
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(status);
}

void detail::mark_main_thread() {
    static thread_local main_thread_exit marker;
    (void)marker;
}

}  // namespace plinth::Process_exit
