/*
 * Reports memory use from the allocator's figures and the process's resource usage, keeps a
 * settings record behind a mutex, and runs finalisers on a thread of their own. Tuning copies the
 * record out, edits the copy and stores it back whole; nothing here passes the settings to the
 * allocator. Finalisers travel as thunks through a locked queue to one looping thread, started on
 * demand. A thunk may be queued before that thread exists, as it stays in the queue until taken.
 */
#include "base/plinth/lib/system/plinth_gc.hpp"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string_view>
#include <type_traits>

#include <malloc.h>
#include <sys/resource.h>

#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/system/nano_mutex.hpp"
#include "base/plinth/lib/system/plinth_thread.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/format.hpp"

namespace plinth::Plinth_gc {

// Writing rounds: 1234567 becomes 1.23e+06, which reads back as 1230000.
parenlib::Sexp::t pretty_float::sexp_of(double x) {
    return parenlib::Sexp::atom(parenlib::format("%.2e", x));
}
double pretty_float::of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::Conv::float_of_sexp(s);
}

namespace Stat {
parenlib::Sexp::t sexp_of_t(const t& s) {
    return parenlib::derived_sexp_of(s);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}
}  // namespace Stat

namespace Control {
parenlib::Sexp::t sexp_of_t(const t& c) {
    return parenlib::derived_sexp_of(c);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}
}  // namespace Control

namespace {

// Guards `settings`. It is held just long enough to copy the record in or out, so a reader gets
// one whole record and never a mix of two.
std::mutex settings_mutex;
// The platform's defaults, until `init` tunes them.
Control::t settings{.minor_heap_size = 262144,
                    .major_heap_increment = 15,
                    .space_overhead = 80,
                    .verbose = 0,
                    .max_overhead = 500,
                    .stack_limit = 1048576,
                    .allocation_policy = 0};

constexpr int64_t word = 8;

}  // namespace

Control::t get() {
    std::lock_guard lock(settings_mutex);
    return settings;
}

void set(const Control::t& c) {
    std::lock_guard lock(settings_mutex);
    settings = c;
}

// What the allocator and the resource usage can tell; counts that only a collector keeps
// stay 0.
Stat::t stat() {
    struct mallinfo2 m = mallinfo2();
    struct rusage u {};
    getrusage(RUSAGE_SELF, &u);
    Stat::t s;
    // The allocator counts in bytes, so each figure is divided by the word size. Blocks it maps
    // separately (hblkhd) are added to both the heap and the live words, which keeps large
    // allocations in both.
    s.heap_words = static_cast<int64_t>((m.arena + m.hblkhd) / word);
    // The mapped regions, plus one for the ordinary heap.
    s.heap_chunks = static_cast<int64_t>(m.hblks) + 1;
    s.live_words = static_cast<int64_t>((m.uordblks + m.hblkhd) / word);
    s.free_words = static_cast<int64_t>(m.fordblks / word);
    s.free_blocks = static_cast<int64_t>(m.ordblks);
    // ru_maxrss is in kilobytes on Linux: 1000 becomes 1000 * 1024 / 8 = 128000 words. It is the
    // peak of the whole resident process, not of the heap alone.
    s.top_heap_words = static_cast<int64_t>(u.ru_maxrss) * 1024 / word;
    return s;
}

Stat::t quick_stat() {
    return stat();
}

void print_stat(const Out_channel::t& c) {
    Stat::t s = stat();
    // The longest labels, such as "minor_collections:", have 18 characters, so a width of 19
    // leaves at least one space before each value. Floating-point counts are printed without
    // decimals.
    auto line = [&](std::string_view name, auto value) {
        std::string label = std::string(name) + ":";
        if constexpr (std::is_floating_point_v<decltype(value)>) {
            Out_channel::output_string(c, parenlib::format("%-19s%.0f\n", label, value));
        } else {
            Out_channel::output_string(c, parenlib::format("%-19s%d\n", label, value));
        }
    };
    line("minor_words", s.minor_words);
    line("promoted_words", s.promoted_words);
    line("major_words", s.major_words);
    line("minor_collections", s.minor_collections);
    line("major_collections", s.major_collections);
    line("heap_words", s.heap_words);
    line("heap_chunks", s.heap_chunks);
    line("live_words", s.live_words);
    line("live_blocks", s.live_blocks);
    line("free_words", s.free_words);
    line("free_blocks", s.free_blocks);
    line("largest_free", s.largest_free);
    line("fragments", s.fragments);
    line("compactions", s.compactions);
    line("top_heap_words", s.top_heap_words);
    line("stack_size", s.stack_size);
}

// Passing through words rounds down to a multiple of 8: 1003 bytes in use give 125 words, hence
// 1000.
double allocated_bytes() {
    return static_cast<double>(stat().live_words * word);
}

void tune(const tune_options& o) {
    Control::t c = get();
    // Logs before assigning, while `field` still holds the old value. A setting given its present
    // value is logged too, as in "80 -> 80". No lock is held here, so the logger may call `get`,
    // which still returns the settings from before this call.
    auto step = [&](const char* name, const std::optional<int64_t>& wanted, int64_t& field,
                    const char* value_format) {
        if (!wanted) {
            return;
        }
        if (o.logger) {
            // The value format is spliced in twice, so `verbose` yields "Gc.Control.%s: 0x%x ->
            // 0x%x" and shows both values in hexadecimal.
            std::string line_format =
                std::string("Gc.Control.%s: ") + value_format + " -> " + value_format;
            o.logger(parenlib::format(line_format, name, field, *wanted));
        }
        field = *wanted;
    };
    step("allocation_policy", o.allocation_policy, c.allocation_policy, "%d");
    step("stack_limit", o.stack_limit, c.stack_limit, "%d");
    step("max_overhead", o.max_overhead, c.max_overhead, "%d");
    step("verbose", o.verbose, c.verbose, "0x%x");
    step("space_overhead", o.space_overhead, c.space_overhead, "%d");
    step("major_heap_increment", o.major_heap_increment, c.major_heap_increment, "%d");
    step("minor_heap_size", o.minor_heap_size, c.minor_heap_size, "%d");
    set(c);
}

namespace detail {
namespace {

struct finalizer_queue {
    std::mutex m;
    std::condition_variable nonempty;
    std::deque<std::function<void()>> thunks;
};

finalizer_queue& queue() {
    static finalizer_queue* q = new finalizer_queue;  // outlives the thread, never freed
    return *q;
}

std::atomic<bool> started{false};

const Nano_mutex::t& start_mutex() {
    static const Nano_mutex::t m = Nano_mutex::create();
    return m;
}

// Runs queued finalisers forever, one at a time; what one raises is reported and the next
// one runs.
void finalizer_loop(unit) {
    finalizer_queue& q = queue();
    for (;;) {
        // Declared inside the loop so that the thunk, and the object handle it may own, is
        // destroyed after each run rather than kept through the next wait.
        std::function<void()> thunk;
        {
            std::unique_lock lock(q.m);
            // The condition is tested before sleeping, so thunks queued before this thread started
            // are found without a new signal.
            q.nonempty.wait(lock, [&] { return !q.thunks.empty(); });
            thunk = std::move(q.thunks.front());
            q.thunks.pop_front();
        }
        // Runs with the queue unlocked: a finaliser that queues another one would otherwise block
        // on the mutex its own thread holds.
        Exn::handle_uncaught({.exit = false}, thunk);
    }
}

}  // namespace

void ensure_finalizer_thread() {
    // The common path takes no mutex once the flag is set. The test is repeated under the mutex
    // because several threads may get past this one together, and only the first may create the
    // thread.
    if (started.load(std::memory_order_acquire)) {
        return;
    }
    Nano_mutex::critical_section(start_mutex(), [] {
        if (!started.load(std::memory_order_relaxed)) {
            started.store(true, std::memory_order_release);
            Plinth_thread::create(finalizer_loop, unit{});
        }
    });
}

void enqueue_finalizer(std::function<void()> thunk) {
    finalizer_queue& q = queue();
    {
        std::lock_guard lock(q.m);
        q.thunks.push_back(std::move(thunk));
    }
    // One waiter is enough to wake, as a single thread takes from the queue. Signalling after the
    // unlock lets it take the mutex at once.
    q.nonempty.notify_one();
}

}  // namespace detail

// The four settings not named keep their values, and with no logger the change is silent.
void init() {
    tune({.minor_heap_size = 1000000, .major_heap_increment = 1000000, .space_overhead = 100});
}

}  // namespace plinth::Plinth_gc
