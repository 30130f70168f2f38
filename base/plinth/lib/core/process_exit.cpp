#include "base/plinth/lib/core/process_exit.hpp"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <thread>
#include <vector>

#include <unistd.h>

#include "base/sexp/core/exception.hpp"

namespace plinth::Process_exit {

// How it works. `holder` names the thread that runs the exit path, none until one claims it;
// it is claimed once and never released, since the exit path does not return. A loser sleeps
// until the holder's exit ends the process. The main thread's claim comes from a thread-local
// object: the C library destroys the calling thread's thread-local objects before it runs any
// exit function, so its destructor claims the end as the main thread's exit begins.
//
// A failure counts itself in `in_flight` from before it renders its report until it has taken
// the end or handed the report over; each late failure keeps its report in `late_reports`.
// The C library's exit ends with `settle`, registered at start-up so that it runs after every
// exit function and static destructor registered later: it publishes the exit status in
// `final_status`, waits until no failure is in flight, and writes the reports handed over;
// when there were some and the status is 0, it ends the process with status 1. A late failure
// that reads a published status writes its report itself; on 0 it then ends the process,
// still counted, so that `settle` cannot end it with 0 meanwhile.

namespace {

// None of these needs destruction: failing threads read them while the exit path destroys
// static data.
std::atomic<std::thread::id>& holder() {
    static std::atomic<std::thread::id> h;
    return h;
}
std::atomic<int> in_flight{0};
// The reports of late failures, newest first; never freed.
struct late_report {
    std::string text;
    const late_report* older;
};
std::atomic<const late_report*> late_reports{nullptr};
// Wider than any status, so that no status looks unpublished.
constexpr int64_t unsettled = std::numeric_limits<int64_t>::min();
std::atomic<int64_t> final_status{unsettled};

[[noreturn]] void wait_for_the_end() {
    for (;;) {
        std::this_thread::sleep_for(std::chrono::hours(1));
    }
}

bool try_claim() {
    const std::thread::id self = std::this_thread::get_id();
    std::thread::id none{};
    return holder().compare_exchange_strong(none, self) || none == self;
}

// Plain writes: no stream of the C library runs beside the exit path.
void write_plain(const std::string& text) {
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // Standard error is gone; the status still tells the failure.
            return;
        }
        done += static_cast<size_t>(n);
    }
}

struct in_flight_count {
    in_flight_count() { in_flight.fetch_add(1); }
    in_flight_count(const in_flight_count&) = delete;
    in_flight_count& operator=(const in_flight_count&) = delete;
    ~in_flight_count() {
        in_flight.fetch_sub(1);
        in_flight.notify_all();
    }
};

// A failure that found the end taken, still counted in `in_flight`. Its report is written
// whatever the end's status; only an end that would report success turns into status 1.
void hand_over(const std::string& report) {
    const int64_t status = final_status.load();
    if (status == unsettled) {
        auto* kept = new late_report{report, late_reports.load()};
        while (!late_reports.compare_exchange_weak(kept->older, kept)) {
        }
        return;
    }
    write_plain(report);
    if (status == 0) {
        ::_exit(1);
    }
}

void settle(int status, void* /*unused*/) {
    final_status = status;
    for (int n = in_flight.load(); n != 0; n = in_flight.load()) {
        in_flight.wait(n);
    }
    std::vector<const late_report*> newest_first;
    for (const late_report* r = late_reports.load(); r != nullptr; r = r->older) {
        newest_first.push_back(r);
    }
    if (newest_first.empty()) {
        return;
    }
    std::fflush(nullptr);
    for (auto r = newest_first.rbegin(); r != newest_first.rend(); ++r) {
        write_plain((*r)->text);
    }
    if (status == 0) {
        ::_exit(1);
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
    if (!try_claim()) {
        wait_for_the_end();
    }
}

void exit(int status) {
    begin();
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(status);
}

void fail_or_return(const std::function<std::string()>& render) {
    std::string report;
    bool claimed = false;
    {
        const in_flight_count counted;
        report = render();
        claimed = try_claim();
        if (!claimed) {
            hand_over(report);
        }
    }
    if (claimed) {
        std::fwrite(report.data(), 1, report.size(), stderr);
        exit(1);
    }
}

void fail(const std::function<std::string()>& render) {
    fail_or_return(render);
    wait_for_the_end();
}

void detail::install() {
    static thread_local main_thread_exit marker;
    (void)marker;
    if (::on_exit(settle, nullptr) != 0) {
        throw parenlib::Failure("Process_exit.install: on_exit failed");
    }
}

}  // namespace plinth::Process_exit
