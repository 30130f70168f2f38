#pragma once

// A summary of a stream of float samples: count, mean, deviation, extremes, the last sample,
// and percentiles estimated from a bounded random sub-sample (exact while every sample fits).
// The moments come from running statistics without decay, the percentiles from order
// statistics. A mutable accumulator with one user at a time; it prints as its summary.

#include <cstdint>
#include <optional>
#include <utility>

#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/sexp.hpp"
#include "domain/estimate/order_stats.hpp"
#include "domain/estimate/rstats.hpp"

namespace tolvar::Summary_stats {

namespace detail {
struct fields {
    double last = 0.0;  // shown only once a sample was added
    Order_stats::t order_stats;
    Rstats::t<Rstats::read_write> rstats;
};
struct access;
}  // namespace detail

// Abstract: only this module's operations reach the fields.
class t {
    friend struct detail::access;
    explicit t(detail::fields f) : fields_(std::move(f)) {}
    detail::fields fields_;
};

namespace detail {
struct access {
    static fields& of(t& s) { return s.fields_; }
    static const fields& of(const t& s) { return s.fields_; }
    static t make(fields f) { return t(std::move(f)); }
};
}  // namespace detail

struct create_options {
    int64_t num_samples_to_keep = 10000;
};

// Invalid_argument "num_samples_to_keep must be positive" below 1 and "num_samples_to_keep
// shouldn't be over a billion" above 10^9.
t create(create_options o = {});
void add_sample(t& s, double x);
int64_t samples(const t& s);
double max(const t& s);
double min(const t& s);
double mean(const t& s);
double stdev(const t& s);
double var(const t& s);
// The accumulator's own order statistics: samples added to it move the percentiles only.
Order_stats::t& order_stats(t& s);
// An independent copy.
Rstats::t<Rstats::read_write> rstats(const t& s);
std::optional<double> last(const t& s);
// Absent for p outside [0, 1] or before the first sample; a NaN p raises once there is one.
std::optional<double> percentile(const t& s, double p);
std::optional<double> median(const t& s);

namespace Summary {
struct t {
    int64_t samples = 0;
    double mean = 0.0;
    double stdev = 0.0;
    double max = 0.0;
    double min = 0.0;
    std::optional<double> fifth_percentile;
    std::optional<double> twenty_fifth_percentile;
    std::optional<double> median;
    std::optional<double> seventy_fifth_percentile;
    std::optional<double> ninety_fifth_percentile;
};
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::record<t>(
        "summary_stats.Summary.t", parenlib::field("samples", &t::samples),
        parenlib::field("mean", &t::mean), parenlib::field("stdev", &t::stdev),
        parenlib::field("max", &t::max), parenlib::field("min", &t::min),
        parenlib::field("fifth_percentile", &t::fifth_percentile),
        parenlib::field("twenty_fifth_percentile", &t::twenty_fifth_percentile),
        parenlib::field("median", &t::median),
        parenlib::field("seventy_fifth_percentile", &t::seventy_fifth_percentile),
        parenlib::field("ninety_fifth_percentile", &t::ninety_fifth_percentile));
}
t create(const Summary_stats::t& s);
inline parenlib::Sexp::t sexp_of_t(const t& x) {
    return parenlib::derived_sexp_of(x);
}
inline t t_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::derived_of_sexp<t>(s);
}
}  // namespace Summary

inline parenlib::Sexp::t sexp_of_t(const t& s) {
    return Summary::sexp_of_t(Summary::create(s));
}

}  // namespace tolvar::Summary_stats
