/*
 * Measures test functions by calling them in timed batches and dividing the readings by the batch
 * size. The public `bench_raw` gathers the system clocks and allocator counters into a `tools`
 * value, and the `detail` version builds one `runner` from it that serves the tests in turn.
 * Inside `run` the order matters: settings go in first, then the clock costs and the batch size
 * are found, because `sample` subtracts the one and divides by the other. The `Plinth_gc` settings
 * are shared process state, saved on entry to `run` and put back at its end.
 */
#include "base/plinth/extended/lib/system/bench/bench.hpp"

#include <cstdio>
#include <string>
#include <utility>

#include "base/plinth/extended/lib/system/bench/malloc.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/format.hpp"

namespace plinth_extended::Bench {

namespace detail {

namespace {

constexpr int64_t min_sample_ns = 50'000'000;
constexpr int64_t settle_attempts = 10;
constexpr int64_t full_collections = 10;

// A difference of the counters, truncated.
int64_t words(double difference) {
    return static_cast<int64_t>(difference);
}

struct reading {
    int64_t time;
    int64_t cycles;
};

// One test's run: the options, the tools and the clock they read.
struct runner {
    // Both references must outlive the runner; `bench_raw` keeps it only for the length of its own
    // call.
    const tools& m;
    const bench_raw_options& o;
    Posix_clock::t clock;

    void say(detail_level at_least, const std::string& text) const {
        // Relies on `detail_level` being declared in the order Low, Mid, High. The caller builds
        // the text even when it is not printed.
        if (o.detail >= at_least) {
            std::fputs(text.c_str(), stdout);
            std::fflush(stdout);
        }
    }

    reading now() const {
        // The clock is read before the cycle counter, and braces alone would hide that order, so a
        // time difference of two readings spans one clock read, which `timing_cost` takes off.
        const int64_t time = m.gettime(clock);
        return {time, m.rdtsc()};
    }

    // The calls per sample and the time they took.
    std::pair<int64_t, int64_t> run_size(const Test::t& test, int64_t min_step) const {
        // Doubles the batch until it is long enough, so `f` must bear being called repeatedly:
        // reaching n takes 2n - 1 calls. A 1 ms test fails at 32 calls (32 ms) and stops at 64
        // with {64, 64'000'000}.
        for (int64_t n = 1;; n *= 2) {
            const int64_t start = m.gettime(clock);
            for (int64_t i = 0; i < n; ++i) {
                test.f();
            }
            const int64_t elapsed = m.gettime(clock) - start;
            // The first condition matters only for coarse clocks: a 1 ms step asks for 100 ms,
            // while a 1000 ns step asks for 0.1 ms and leaves the 50 ms floor to decide.
            if (elapsed / 100 >= min_step && elapsed >= min_sample_ns) {
                return {n, elapsed};
            }
        }
    }

    // Compacting is nothing here, so this waits for two equal readings of the live words.
    void settle() const {
        // Starting from 0 means a first reading of 0 live words ends the wait at once; otherwise
        // at least two readings are needed.
        int64_t previous = 0;
        for (int64_t i = 0; i < settle_attempts; ++i) {
            const int64_t live = m.stat().live_words;
            if (live == previous) {
                return;
            }
            previous = live;
        }
        throw parenlib::Failure("unable to stabilize the number of live words in the major heap");
    }

    Sample::t sample(const Test::t& test, int64_t run_size, int64_t timing_cost,
                     int64_t full_cost) const {
        // The allocator snapshots sit outside the clock readings, so their own cost is not counted
        // in the run time.
        const plinth::Plinth_gc::Stat::t before = m.quick_stat();
        const reading r0 = now();
        for (int64_t i = 0; i < run_size; ++i) {
            test.f();
        }
        const reading r1 = now();
        // The full collection that follows a sample: there is none to run.
        const int64_t t2 = m.gettime(clock);
        const plinth::Plinth_gc::Stat::t after = m.quick_stat();
        // These are signed integer divisions, so fractions are dropped and a value can be
        // negative: 100 fewer words in use after 64 calls gives -1 per call.
        return {.run_time = (r1.time - r0.time - timing_cost) / run_size,
                .run_cycles = Posix_clock::Cycle_counter::diff(r1.cycles, r0.cycles) / run_size,
                .gc_time = (t2 - r1.time - full_cost) / run_size,
                .sample_size = run_size,
                .compactions = after.compactions - before.compactions,
                .minor_allocated = words(after.minor_words - before.minor_words) / run_size,
                .major_allocated = words(after.major_words - before.major_words) / run_size,
                .promoted = words(after.promoted_words - before.promoted_words) / run_size};
    }

    Samples::t run(const Test::t& test, int64_t n_samples) const {
        namespace Gc = plinth::Plinth_gc;
        const Gc::Control::t saved = Gc::get();
        if (o.memory_settings) {
            Gc::set(*o.memory_settings);
        }
        if (o.disable_compaction) {
            // Reads the settings again so that those just applied are kept and only the threshold
            // is replaced; this overrides a `max_overhead` given in `memory_settings`.
            Gc::Control::t c = Gc::get();
            c.max_overhead = 1'000'000;
            Gc::set(c);
        }
        using enum detail_level;
        say(High, "calculating cost of timing measurement: ");
        // The cost of the chosen clock is itself measured with the monotonic clock.
        const int64_t timing_cost = m.mean_gettime_cost(clock, Posix_clock::t::Monotonic);
        say(High, parenlib::format("%d ns\n", timing_cost));
        say(High, "calculating minimal measurable interval: ");
        const int64_t min_step = m.min_interval(clock);
        say(High, parenlib::format("%d ns\n", min_step));
        say(High, "determining number of runs per sample: ");
        const auto [size, elapsed] = run_size(test, min_step);
        say(High, parenlib::format("%d\n", size));
        // Allocated at full length before settling, so that storing a sample does not grow the
        // vector between measurements.
        Samples::t samples(static_cast<std::size_t>(n_samples), Sample::zero);
        say(High, "stabilizing GC: ");
        settle();
        say(High, "done\n");
        say(High, "calculating the cost of a full major sweep: ");
        // Ten full collections: there is no collector, so nothing runs between the readings.
        const int64_t t0 = now().time;
        const int64_t t1 = now().time;
        const int64_t full_cost = (t1 - t0) / full_collections;
        say(High, parenlib::format("%d ns\n", full_cost));
        say(Mid,
            parenlib::format("running samples for %s (estimated time %d sec)\n",
                             test.name.value_or("(NO NAME)"), elapsed * n_samples / 1'000'000'000));
        for (Sample::t& s : samples) {
            s = sample(test, size, timing_cost, full_cost);
            // Printed after `sample` has returned, so the output is outside the measured span.
            say(Mid, ".");
        }
        say(Mid, "\n");
        // One more call that no sample includes, made while the test's settings still apply.
        test.f();
        Gc::set(saved);
        return samples;
    }
};

}  // namespace

std::vector<result> bench_raw(const tools& m, const bench_raw_options& o,
                              const std::vector<Test::t>& tests) {
    const runner r{m, o,
                   o.clock == timing_clock::Wall ? Posix_clock::t::Monotonic
                                                 : Posix_clock::t::Process_cpu};
    // Never 0, so the rows made here always have a sample for the statistics to work on.
    const int64_t n_samples = o.single_sample ? 1 : 100;
    std::vector<result> rows;
    for (const Test::t& test : tests) {
        rows.emplace_back(test.name, test.size, r.run(test, n_samples));
    }
    return rows;
}

}  // namespace detail

std::vector<result> bench_raw(const bench_raw_options& o, const std::vector<Test::t>& tests) {
    using plinth::Or_error::ok_exn;
    // `ok_exn` raises for a missing tool here, before any test has run or any setting has changed.
    auto gettime = ok_exn(Posix_clock::gettime());
    auto mean_gettime_cost = ok_exn(Posix_clock::mean_gettime_cost());
    auto min_interval = ok_exn(Posix_clock::min_interval());
    auto mallinfo = ok_exn(Malloc::mallinfo());
    constexpr int64_t word = 8;
    const detail::tools system{
        .gettime = gettime,
        .rdtsc = Posix_clock::Cycle_counter::rdtsc,
        .mean_gettime_cost = mean_gettime_cost,
        .min_interval = min_interval,
        // Bytes in use as words: ordinary chunks as minor, mmapped ones as major.
        .quick_stat =
            [mallinfo] {
                // The `struct` keyword is needed because a function of the same name hides the
                // type.
                const struct Malloc::mallinfo a = mallinfo();
                plinth::Plinth_gc::Stat::t s;
                // Divided before the conversion, so a partial word is dropped: 100 bytes count as
                // 12 words.
                s.minor_words = static_cast<double>(a.uordblks / word);
                s.major_words = static_cast<double>(a.hblkhd / word);
                return s;
            },
        .stat = plinth::Plinth_gc::stat,
    };
    return detail::bench_raw(system, o, tests);
}

}  // namespace plinth_extended::Bench
