#pragma once

// The benchmark report: per test, the mean time and cycles per call, the time per unit of
// input size, the spread of the sample times, the allocation per call and letters flagging
// unsteady samples, as a text table on standard output. A row without samples cannot be
// reported: `print` raises `Division_by_zero` for it before printing anything.

#include <cstdint>
#include <optional>
#include <vector>

#include "base/plinth/extended/lib/system/bench/bench.hpp"
#include "base/plinth/extended/lib/system/bench/bench_sample.hpp"
#include "base/plinth/lib/system/plinth_gc.hpp"

namespace plinth_extended::Bench {

// The unit of times in the report, divisions truncating; `Auto` takes ns below 10^6 ns, us
// below 10^9, ms below 10^12, else s.
enum class time_unit { Auto, Ns, Us, Ms, S };

struct print_options {
    time_unit unit = time_unit::Auto;
    int64_t limit_width_to = 90;
};
// The table of the rows, columns "Name" and "Input size" (when some row has one), "Run time",
// "Cycles", "Normalized" (when some row has a size), "Stdev", "Allocated (minor)",
// "Allocated (major)", "Promoted", "Warnings"; flushed by the caller. Warnings: "m" (a sample
// more than 5% faster than the mean), "M" (slower), "c" (compactions), "a" and "A" (minor and
// major allocation varied).
void print(const print_options& o, const std::vector<result>& rows);

struct bench_options {
    time_unit unit = time_unit::Auto;
    int64_t limit_width_to = 90;
    detail_level detail = detail_level::Low;
    std::optional<plinth::Plinth_gc::Control::t> memory_settings = std::nullopt;
    bool disable_compaction = false;
    bool single_sample = false;
    timing_clock clock = timing_clock::Wall;
};
// `print` of what `bench_raw` gives for the tests.
void bench(const bench_options& o, const std::vector<Test::t>& tests);

}  // namespace plinth_extended::Bench
