/*
 * Keeps a bounded random sample of a stream of values and answers percentile queries from it, by
 * reservoir sampling. Adding a value always raises num_samples_seen, but the value enters
 * subsample only if a random draw lets it in, so the sample never outgrows num_samples_to_keep.
 * Count and sample must stay in step, because the odds in add and the weights in merge both come
 * from the count. Queries read only the kept sample, so they are estimates once values have been
 * discarded.
 */
#pragma once

// The template bodies of order_stats.hpp.

#include <utility>

#include "base/plinth/lib/core/error.hpp"
#include "base/sexp/core/exception.hpp"

namespace tolvar::Order_stats {

template <typename Elt>
parenlib::Sexp::t Make<Elt>::sexp_of_t(const t& x) {
    typename Sexp_of::t view{x.num_samples_to_keep, x.num_samples_seen, std::nullopt};
    // With no samples percentile_exn would raise, so the statistics stay unset.
    if (plinth::Plinth_set::length(x.subsample) > 0) {
        typename Sexp_of::stats s;
        s.percentile_99th = percentile_exn(x, 0.99);
        s.percentile_90th = percentile_exn(x, 0.9);
        s.median = percentile_exn(x, 0.5);
        view.stats_ = std::move(s);
    }
    return parenlib::sexp_of<typename Sexp_of::t>(view);
}

template <typename Elt>
typename Make<Elt>::t Make<Elt>::create(create_options o) {
    detail::check_num_samples_to_keep(o.num_samples_to_keep);
    return t{o.num_samples_to_keep, 0, empty_set()};
}

template <typename Elt>
typename Make<Elt>::t Make<Elt>::create_by_accuracy(double probability, double within) {
    return create({.num_samples_to_keep = detail::num_samples_of_accuracy(probability, within)});
}

template <typename Elt>
void Make<Elt>::clear(t& x) {
    // A stale count over an empty sample would break the invariant and make new values too
    // unlikely to be kept.
    x.num_samples_seen = 0;
    x.subsample = empty_set();
}

template <typename Elt>
void Make<Elt>::add(t& x, const elt& v) {
    x.num_samples_seen += 1;
    // The count is raised first, so the draw includes the new value. With 3 to keep, the tenth
    // value draws from 0 to 9 and stays on 0, 1 or 2, a 3 in 10 chance; the first three always
    // stay.
    const int64_t r = detail::random_below(x.num_samples_seen);
    if (r >= x.num_samples_to_keep) {
        return;
    }
    if (plinth::Plinth_set::length(x.subsample) == x.num_samples_to_keep) {
        // Here r is below the sample's size and uniform over it, so the same draw also picks which
        // old sample makes room.
        x.subsample = plinth::Plinth_set::remove_index(x.subsample, r);
    }
    x.subsample = plinth::Plinth_set::add(x.subsample, sample{v, ids::create()});
}

// Needs a non-empty subsample and changes its argument, so merge passes copies. Lowering the count
// along with the sample keeps the next draw's weights right.
template <typename Elt>
typename Make<Elt>::sample Make<Elt>::draw_without_replacement(t& c) {
    const int64_t j = detail::random_below(plinth::Plinth_set::length(c.subsample));
    std::optional<sample> s = plinth::Plinth_set::find_index(c.subsample, j);
    if (!s) {
        plinth::Error::raise(plinth::Error::of_string("Order_stats: no sample of the drawn rank"));
    }
    c.subsample = plinth::Plinth_set::remove_index(c.subsample, j);
    c.num_samples_seen -= 1;
    return *s;
}

template <typename Elt>
plinth::Or_error::t<typename Make<Elt>::t> Make<Elt>::merge(const t& a, const t& b,
                                                            merge_options o) {
    const int64_t smaller = std::min(a.num_samples_to_keep, b.num_samples_to_keep);
    const int64_t n = o.num_samples_to_keep.value_or(smaller);
    if (std::optional<std::string> refusal =
            detail::merge_refusal(n, a.num_samples_to_keep, b.num_samples_to_keep)) {
        return plinth::Or_error::error_string(*refusal);
    }
    t out = create({.num_samples_to_keep = n});
    out.num_samples_seen = a.num_samples_seen + b.num_samples_seen;
    // When both samples fit together no drawing is needed.
    if (plinth::Plinth_set::length(a.subsample) + plinth::Plinth_set::length(b.subsample) <= n) {
        out.subsample = plinth::Plinth_set::union_(a.subsample, b.subsample);
        return plinth::Result::Ok(std::move(out));
    }
    // Sampling without replacement, each side in proportion to the values it stands for.
    t c1 = a;
    t c2 = b;
    // A side is picked by the values it has seen, not by those it kept: with 30 and 10 seen, r
    // runs from 0 to 39 and the first side wins below 30. After that draw the weights are 29 and
    // 10. A side that discarded nothing reaches weight 0 just as its sample runs out, so it is not
    // picked again.
    for (int64_t i = 0; i < n; ++i) {
        const int64_t r = detail::random_below(c1.num_samples_seen + c2.num_samples_seen);
        const sample s = draw_without_replacement(r < c1.num_samples_seen ? c1 : c2);
        out.subsample = plinth::Plinth_set::add(out.subsample, s);
    }
    return plinth::Result::Ok(std::move(out));
}

template <typename Elt>
typename Make<Elt>::t Make<Elt>::merge_exn(const t& a, const t& b, merge_options o) {
    return plinth::Or_error::ok_exn(merge(a, b, o));
}

template <typename Elt>
plinth::Result::t<typename Make<Elt>::elt, std::string> Make<Elt>::percentile(const t& x,
                                                                              double p) {
    if (p < 0.0 || p > 1.0) {
        return plinth::Result::Error(
            std::string("Order_stats.percentile: must be between 0 and 1"));
    }
    const int64_t m = plinth::Plinth_set::length(x.subsample);
    if (m == 0) {
        return plinth::Result::Error(std::string("Order_stats.percentile: no samples yet"));
    }
    // The fraction becomes a zero-based rank in the set's order. With 10 samples, 0.5 gives rank
    // 5, while 1.0 gives 10, one past the end, and is pulled back to 9.
    int64_t i = plinth::Float::to_int(static_cast<double>(m) * p);
    if (i >= m) {
        i = m - 1;
    }
    std::optional<sample> s = plinth::Plinth_set::find_index(x.subsample, i);
    if (!s) {
        throw parenlib::Assert_failure("order_stats", __LINE__, 0);
    }
    return plinth::Result::Ok(std::move(s->value));
}

template <typename Elt>
typename Make<Elt>::elt Make<Elt>::percentile_exn(const t& x, double p) {
    return plinth::Result::ok_or_failwith(percentile(x, p));
}

template <typename Elt>
plinth::Result::t<typename Make<Elt>::elt, std::string> Make<Elt>::median(const t& x) {
    return percentile(x, 0.5);
}

template <typename Elt>
std::vector<typename Make<Elt>::elt> Make<Elt>::distribution(const t& x) {
    std::vector<elt> out;
    out.reserve(static_cast<size_t>(plinth::Plinth_set::length(x.subsample)));
    plinth::Plinth_set::iter(x.subsample, [&](const sample& s) { out.push_back(s.value); });
    return out;
}

template <typename Elt>
int64_t Make<Elt>::samples(const t& x) {
    return x.num_samples_seen;
}

template <typename Elt>
void Make<Elt>::invariant(const t& x) {
    const int64_t kept = plinth::Plinth_set::length(x.subsample);
    const int64_t k = x.num_samples_to_keep;
    // Two states are legal. With 3 to keep, 2 seen and 2 kept means nothing was discarded; 7 seen
    // and 3 kept means a full sample.
    const bool nothing_discarded = x.num_samples_seen == kept && kept <= k;
    const bool full = x.num_samples_seen > kept && kept == k;
    if (!(k > 0 && (nothing_discarded || full))) {
        throw parenlib::Assert_failure("order_stats", __LINE__, 0);
    }
}

}  // namespace tolvar::Order_stats
