/*
 * Holds the arithmetic on measurements: `Sample` combines two samples field by field, and
 * `Samples` folds those operations over a whole run to get means, extremes and spread. The folds
 * need at least one sample, and an empty run raises an exception, except in `stdev`, which gives
 * no value.
 */
#include "base/plinth/extended/lib/system/bench/bench_sample.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/plinth/lib/numbers/int.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth_extended::Bench {

namespace Test {
t create(const create_options& o, std::function<void()> f) {
    return {o.name, o.size, std::move(f)};
}
const std::optional<std::string>& name(const t& test) {
    return test.name;
}
const std::optional<int64_t>& size(const t& test) {
    return test.size;
}
}  // namespace Test

namespace Sample {

namespace {
// Applies `op` to each pair of fields.
template <typename Op>
t fieldwise(const t& a, const t& b, Op op) {
    // The initialisers are positional, so their order must match the field order of `Sample::t`.
    return {op(a.run_time, b.run_time),
            op(a.run_cycles, b.run_cycles),
            op(a.gc_time, b.gc_time),
            op(a.sample_size, b.sample_size),
            op(a.compactions, b.compactions),
            op(a.minor_allocated, b.minor_allocated),
            op(a.major_allocated, b.major_allocated),
            op(a.promoted, b.promoted)};
}
}  // namespace

t operator+(const t& a, const t& b) {
    return fieldwise(a, b, plinth::Int::add);
}
t min(const t& a, const t& b) {
    // Each field is chosen on its own, so the result may match no real sample: times 5 and 7 with
    // cycles 90 and 80 give 5 and 80.
    return fieldwise(a, b, [](int64_t x, int64_t y) { return std::min(x, y); });
}
t max(const t& a, const t& b) {
    return fieldwise(a, b, [](int64_t x, int64_t y) { return std::max(x, y); });
}

}  // namespace Sample

namespace Samples {

namespace {
const Sample::t& first(const t& samples) {
    // Checked because `front` on an empty vector is undefined.
    if (samples.empty()) {
        throw parenlib::Invalid_argument("index out of bounds");
    }
    return samples.front();
}
}  // namespace

Sample::t mean(const t& samples) {
    if (samples.empty()) {
        throw parenlib::Division_by_zero();
    }
    Sample::t sum = Sample::zero;
    for (const Sample::t& s : samples) {
        sum = sum + s;
    }
    const auto n = static_cast<int64_t>(samples.size());
    // Truncating division: run times 3 and 4 average to 3.
    return {sum.run_time / n,        sum.run_cycles / n,  sum.gc_time / n,
            sum.sample_size / n,     sum.compactions / n, sum.minor_allocated / n,
            sum.major_allocated / n, sum.promoted / n};
}

Sample::t min(const t& samples) {
    // Starts from a real sample, since starting from zero would beat every positive reading.
    Sample::t m = first(samples);
    for (const Sample::t& s : samples) {
        m = Sample::min(m, s);
    }
    return m;
}

Sample::t max(const t& samples) {
    Sample::t m = first(samples);
    for (const Sample::t& s : samples) {
        m = Sample::max(m, s);
    }
    return m;
}

int64_t sample_size(const t& samples) {
    return first(samples).sample_size;
}

std::optional<double> stdev(const t& samples) {
    if (samples.size() < 2) {
        return std::nullopt;
    }
    // The mean is already truncated to whole ns, so deviations are taken from that value.
    const auto m = static_cast<double>(mean(samples).run_time);
    double squares = 0;
    for (const Sample::t& s : samples) {
        const double d = static_cast<double>(s.run_time) - m;
        squares += d * d;
    }
    const auto n = static_cast<double>(samples.size());
    // The deviation over n samples is divided by the root of the calls per sample, read from the
    // first sample, so the samples should share one size. Times 10 and 14 with size 4: the mean is
    // 12, the squares sum to 8, and sqrt(4) / sqrt(4) gives 1.
    return std::sqrt(squares / n) / std::sqrt(static_cast<double>(sample_size(samples)));
}

bool compactions_occurred(const t& samples) {
    // The largest count is positive exactly when some sample's count is.
    return max(samples).compactions > 0;
}

}  // namespace Samples

}  // namespace plinth_extended::Bench
