#pragma once

// What the micro-benchmark runner measures and what it gives back: a test (a function and
// its optional name and input size), the per-call figures of one sample, and the statistics
// of a test's samples. All figures are whole numbers; divisions truncate towards zero.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace plinth_extended::Bench {

namespace Test {
struct t {
    std::optional<std::string> name;
    // The input size `f` works on; the report divides the time per call by it.
    std::optional<int64_t> size;
    std::function<void()> f;
};
struct create_options {
    std::optional<std::string> name = std::nullopt;
    std::optional<int64_t> size = std::nullopt;
};
t create(const create_options& o, std::function<void()> f);
const std::optional<std::string>& name(const t& test);
const std::optional<int64_t>& size(const t& test);
}  // namespace Test

namespace Sample {
// One sample's figures per call of `f`, except `sample_size` and `compactions`.
struct t {
    int64_t run_time = 0;  // nanoseconds, less the cost of a clock reading
    int64_t run_cycles = 0;
    int64_t gc_time = 0;      // nanoseconds of the collection after the sample, less its cost
    int64_t sample_size = 0;  // calls in the sample
    int64_t compactions = 0;  // over the whole sample
    int64_t minor_allocated = 0;
    int64_t major_allocated = 0;
    int64_t promoted = 0;
    bool operator==(const t&) const = default;
};
inline constexpr t zero{};
t operator+(const t& a, const t& b);
// Field by field, each field chosen on its own.
t min(const t& a, const t& b);
t max(const t& a, const t& b);
}  // namespace Sample

namespace Samples {
using t = std::vector<Sample::t>;
// Every field summed and divided by the number of samples; `Division_by_zero` when empty.
Sample::t mean(const t& samples);
// `Sample::min` (`max`) folded from the first sample; `Invalid_argument` "index out of bounds"
// when empty.
Sample::t min(const t& samples);
Sample::t max(const t& samples);
// The first sample's size; `Invalid_argument` "index out of bounds" when empty.
int64_t sample_size(const t& samples);
// The spread of the run times around the mean's, divided by the square root of the first
// sample's size; none with fewer than two samples.
std::optional<double> stdev(const t& samples);
bool compactions_occurred(const t& samples);
}  // namespace Samples

// A result row: the test's name and size, and its samples in the order taken.
using result = std::tuple<std::optional<std::string>, std::optional<int64_t>, Samples::t>;

}  // namespace plinth_extended::Bench
