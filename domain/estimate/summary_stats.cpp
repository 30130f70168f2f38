#include "domain/estimate/summary_stats.hpp"

namespace tolvar::Summary_stats {

t create(create_options o) {
    auto rstats = Rstats::create<Rstats::read_write>();
    return {0.0, Order_stats::create({.num_samples_to_keep = o.num_samples_to_keep}),
            std::move(rstats)};
}

void add_sample(t& s, double x) {
    Order_stats::add(s.order_stats, x);
    s.last = x;
    Rstats::update_in_place(s.rstats, x);
}

int64_t samples(const t& s) {
    return Rstats::samples(s.rstats);
}
double max(const t& s) {
    return Rstats::max(s.rstats);
}
double min(const t& s) {
    return Rstats::min(s.rstats);
}
double mean(const t& s) {
    return Rstats::mean(s.rstats);
}
double stdev(const t& s) {
    return Rstats::stdev(s.rstats);
}
double var(const t& s) {
    return Rstats::var(s.rstats);
}
Order_stats::t& order_stats(t& s) {
    return s.order_stats;
}
Rstats::t<Rstats::read_write> rstats(const t& s) {
    return Rstats::copy<Rstats::read_write>(s.rstats);
}
std::optional<double> last(const t& s) {
    if (samples(s) == 0) {
        return std::nullopt;
    }
    return s.last;
}
std::optional<double> percentile(const t& s, double p) {
    auto r = Order_stats::percentile(s.order_stats, p);
    if (!r.is_ok()) {
        return std::nullopt;
    }
    return r.ok_value();
}
std::optional<double> median(const t& s) {
    return percentile(s, 0.5);
}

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
