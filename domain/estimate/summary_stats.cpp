/*
 * Feeds each sample to two accumulators, one for percentiles and one for moments, and remembers
 * the latest value. Readers go through `detail::access` and delegate to whichever accumulator
 * holds the answer. The two stay in step only while samples arrive through `add_sample`.
 */
#include "domain/estimate/summary_stats.hpp"

#include <utility>

namespace tolvar::Summary_stats {

t create(create_options o) {
    auto rstats = Rstats::create<Rstats::read_write>();
    return detail::access::make(
        {0.0, Order_stats::create({.num_samples_to_keep = o.num_samples_to_keep}),
         std::move(rstats)});
}

void add_sample(t& s, double x) {
    detail::fields& f = detail::access::of(s);
    Order_stats::add(f.order_stats, x);
    f.last = x;
    Rstats::update_in_place(f.rstats, x);
}

int64_t samples(const t& s) {
    return Rstats::samples(detail::access::of(s).rstats);
}
double max(const t& s) {
    return Rstats::max(detail::access::of(s).rstats);
}
double min(const t& s) {
    return Rstats::min(detail::access::of(s).rstats);
}
double mean(const t& s) {
    return Rstats::mean(detail::access::of(s).rstats);
}
double stdev(const t& s) {
    return Rstats::stdev(detail::access::of(s).rstats);
}
double var(const t& s) {
    return Rstats::var(detail::access::of(s).rstats);
}
Order_stats::t& order_stats(t& s) {
    return detail::access::of(s).order_stats;
}
Rstats::t<Rstats::read_write> rstats(const t& s) {
    return Rstats::copy<Rstats::read_write>(detail::access::of(s).rstats);
}
std::optional<double> last(const t& s) {
    // The stored value starts at 0.0, which could pass for a real sample, so the count decides
    // whether there is one.
    if (samples(s) == 0) {
        return std::nullopt;
    }
    return detail::access::of(s).last;
}
std::optional<double> percentile(const t& s, double p) {
    auto r = Order_stats::percentile(detail::access::of(s).order_stats, p);
    // An error result becomes an absent value, and its message is dropped.
    if (!r.is_ok()) {
        return std::nullopt;
    }
    return r.ok_value();
}
std::optional<double> median(const t& s) {
    return percentile(s, 0.5);
}

// Values are matched to the record by position. Before the first sample the count is 0, the mean
// and deviation are NaN, the extremes are infinite and the percentiles are absent.
Summary::t Summary::create(const Summary_stats::t& s) {
    return {samples(s),
            mean(s),
            stdev(s),
            max(s),
            min(s),
            percentile(s, 0.05),
            percentile(s, 0.25),
            percentile(s, 0.5),
            percentile(s, 0.75),
            percentile(s, 0.95)};
}

}  // namespace tolvar::Summary_stats
