#pragma once

// The micro-benchmark runner. For each test it prices the act of measuring (one clock
// reading, the clock's smallest step), doubles the number of calls per sample until a sample
// lasts at least 50 ms and 100 clock steps, and takes 100 samples (one with `single_sample`)
// of time, cycles and allocation per call. Progress goes to standard output at the chosen
// detail. Everything runs on the calling thread; the memory settings it changes are the
// process's.
//
// The memory manager is `Plinth_gc`'s: its settings are read, applied and put back. There is
// no collector, so full collections and compactions are nothing: their cost reads about 0,
// settling ends once two readings of the live words agree, and `compactions` is 0. The
// allocation columns are the allocator's bytes in use before and after a sample, as 8-byte
// words: ordinary chunks as `minor_allocated`, mmapped ones as `major_allocated`; `promoted`
// is 0. Memory a call allocates and frees again does not show.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "base/plinth/extended/lib/system/bench/bench_sample.hpp"
#include "base/plinth/extended/lib/system/bench/posix_clock.hpp"
#include "base/plinth/lib/system/plinth_gc.hpp"

namespace plinth_extended::Bench {

// How much progress to print: nothing, the per-test line and one dot per sample, or also the
// calibration lines.
enum class detail_level { Low, Mid, High };
// `Wall` reads the monotonic clock, `Process_time` the process's CPU time.
enum class timing_clock { Wall, Process_time };

struct bench_raw_options {
    detail_level detail = detail_level::Low;
    // Applied while each test runs.
    std::optional<plinth::Plinth_gc::Control::t> memory_settings = std::nullopt;
    // Sets the compaction threshold to 1,000,000 while each test runs.
    bool disable_compaction = false;
    bool single_sample = false;
    timing_clock clock = timing_clock::Wall;
};

// One row per test, in order. Fails with the error of a measuring tool that is not
// available; what a measurement or `f` raises propagates (the memory settings are then not
// put back).
std::vector<result> bench_raw(const bench_raw_options& o, const std::vector<Test::t>& tests);

namespace detail {

// What the runner measures with: `bench_raw` takes the system's, tests hand in their own.
struct tools {
    std::function<int64_t(Posix_clock::t)> gettime;
    std::function<int64_t()> rdtsc;
    std::function<int64_t(Posix_clock::t measure, Posix_clock::t using_)> mean_gettime_cost;
    std::function<int64_t(Posix_clock::t)> min_interval;
    // The cheap snapshot (allocated words and compactions) and the full one (live words).
    std::function<plinth::Plinth_gc::Stat::t()> quick_stat;
    std::function<plinth::Plinth_gc::Stat::t()> stat;
};

std::vector<result> bench_raw(const tools& m, const bench_raw_options& o,
                              const std::vector<Test::t>& tests);

}  // namespace detail

}  // namespace plinth_extended::Bench
