#pragma once

// Percentiles of an unbounded stream estimated in bounded memory: a reservoir keeps a uniform
// random sub-sample of at most `num_samples_to_keep` values, and a percentile is the order
// statistic of the sub-sample. The sub-sample is a persistent ordered set of (value, id) pairs
// (the id keeps equal values apart, older first), so copies are free and merges leave their
// inputs alone. Draws come from the base library's default random state; an estimator is a
// plain mutable record owned by one thread at a time.
//
// `Make<Elt>` builds an estimator over a description `Elt` (`t`, `compare`, `sexp_of_t`,
// `t_of_sexp`); `Float`, `Int`, `Span` and `Time` are its instances, and the namespace's own
// functions are those of `Float`.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/plinth/lib/containers/comparator.hpp"
#include "base/plinth/lib/containers/set.hpp"
#include "base/plinth/lib/core/or_error.hpp"
#include "base/plinth/lib/core/result.hpp"
#include "base/plinth/lib/numbers/float.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/plinth/lib/time/span.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "base/plinth/lib/utility/unique_id.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/sexp.hpp"

namespace tolvar::Order_stats {

struct create_options {
    int64_t num_samples_to_keep = 10000;
};
struct merge_options {
    std::optional<int64_t> num_samples_to_keep;  // the smaller capacity when absent
};

namespace detail {
// Uniform in [0, bound) from the default random state: the 30-bit draw up to 2^30 - 1, the
// 63-bit draw above, so counts past a billion keep working.
int64_t random_below(int64_t bound);
// The capacity check of `create`: Invalid_argument "num_samples_to_keep must be positive" or
// "num_samples_to_keep shouldn't be over a billion".
void check_num_samples_to_keep(int64_t k);
// The capacity that `create_by_accuracy` asks for.
int64_t num_samples_of_accuracy(double probability, double within);
// The refusals of `merge` for capacity n from capacities k1 and k2, if any.
std::optional<std::string> merge_refusal(int64_t n, int64_t k1, int64_t k2);
inline constexpr int64_t max_num_samples_to_keep = 1000000000;
}  // namespace detail

template <typename Elt>
struct Make {
    using elt = typename Elt::t;

private:
    // The sub-sample's pairs: ordered by value, ties by insertion, so equal values are kept
    // as distinct members.
    struct sample {
        elt value;
        int64_t id;
    };
    struct sample_description {
        using t = sample;
        static int compare(const sample& a, const sample& b) {
            const int c = Elt::compare(a.value, b.value);
            return c != 0 ? c : (a.id < b.id ? -1 : (a.id > b.id ? 1 : 0));
        }
        static parenlib::Sexp::t sexp_of_t(const sample& s) {
            return parenlib::Sexp::list(
                {Elt::sexp_of_t(s.value), parenlib::Conv::sexp_of_int(s.id)});
        }
    };
    using subsample_set = plinth::Plinth_set::t<sample, sample_description>;

public:
    struct t {
        int64_t num_samples_to_keep = 0;
        int64_t num_samples_seen = 0;
        subsample_set subsample;
    };

    // The printed view.
    struct Sexp_of {
        struct elt_conv {
            static parenlib::Sexp::t sexp_of(const elt& x) { return Elt::sexp_of_t(x); }
            static elt of_sexp(const parenlib::Sexp::t& s) { return Elt::t_of_sexp(s); }
        };
        struct stats {
            elt median{};
            elt percentile_90th{};
            elt percentile_99th{};
            friend constexpr auto describe(parenlib::tag<stats>) {
                return parenlib::record<stats>(
                    "order_stats.Sexp_of.stats",
                    parenlib::field("median", &stats::median).template conv<elt_conv>(),
                    parenlib::field("percentile_90th", &stats::percentile_90th)
                        .template conv<elt_conv>(),
                    parenlib::field("percentile_99th", &stats::percentile_99th)
                        .template conv<elt_conv>());
            }
        };
        struct t {
            int64_t num_samples_to_keep = 0;
            int64_t num_samples_seen = 0;
            std::optional<stats> stats_;
            friend constexpr auto describe(parenlib::tag<t>) {
                return parenlib::record<t>(
                    "order_stats.Sexp_of.t",
                    parenlib::field("num_samples_to_keep", &t::num_samples_to_keep),
                    parenlib::field("num_samples_seen", &t::num_samples_seen),
                    parenlib::field("stats", &t::stats_));
            }
        };
    };

    // Capacity, count seen, and the median and 90th and 99th percentiles when any value is kept.
    static parenlib::Sexp::t sexp_of_t(const t& x);
    // An empty estimator of capacity k (default 10,000): Invalid_argument
    // "num_samples_to_keep must be positive" below 1, "num_samples_to_keep shouldn't be over a
    // billion" above 1,000,000,000.
    static t create(create_options o = {});
    // The capacity ceil(ln((1 - probability)^-2) * within^-2): Invalid_argument "probability
    // should be between 0 and 1", then "within should be between 0 and 1", for either outside
    // (0, 1); then `create`'s and `Float.iround_up_exn`'s failures.
    static t create_by_accuracy(double probability, double within);
    // Forgets every value; the capacity stays.
    static void clear(t& x);
    // Offers one value: kept with probability k / n (n the count including it), replacing a
    // uniformly chosen kept one when full.
    static void add(t& x, const elt& v);
    // An estimator standing for both inputs; the inputs do not change. Error
    // "num_samples_to_keep = <n> not in [1,1 billion]" or "num_samples_to_keep (<n>) too large
    // for unbiased merge of order stats with num_samples_to_keep <k1> and <k2>".
    static plinth::Or_error::t<t> merge(const t& a, const t& b, merge_options o = {});
    // `merge`, raising its error.
    static t merge_exn(const t& a, const t& b, merge_options o = {});
    // The kept value of rank floor(m * p) (at most m - 1) among the m kept. Error
    // "Order_stats.percentile: must be between 0 and 1" or "Order_stats.percentile: no samples
    // yet"; a NaN `p` raises Invalid_argument "Float.to_int on nan or inf".
    static plinth::Result::t<elt, std::string> percentile(const t& x, double p);
    // `percentile`, raising Failure with its error.
    static elt percentile_exn(const t& x, double p);
    static plinth::Result::t<elt, std::string> median(const t& x);
    // The kept values in increasing order, equal ones oldest first.
    static std::vector<elt> distribution(const t& x);
    // The number of values seen (not kept).
    static int64_t samples(const t& x);
    // Raises Assert_failure unless 0 < k and either nothing was discarded (seen = kept <= k) or
    // the sub-sample is full (seen > kept = k).
    static void invariant(const t& x);

private:
    struct id_tag {};
    using ids = plinth::Unique_id::Int<id_tag>;
    static subsample_set empty_set() {
        return plinth::Plinth_set::empty(
            plinth::Comparator::t<sample, sample_description>::template shared<
                &sample_description::compare, &sample_description::sexp_of_t>());
    }
    // Takes a uniformly chosen pair out of a private copy, lowering its count.
    static sample draw_without_replacement(t& c);
};

namespace detail {
// An element held in a double: compared as a float, written and read in its own type's form.
template <parenlib::Sexp::t (*Sexp_of)(double), double (*Of_sexp)(const parenlib::Sexp::t&)>
struct float_element {
    using t = double;
    static int compare(const t& a, const t& b) {
        return static_cast<int>(plinth::Float::compare(a, b));
    }
    static parenlib::Sexp::t sexp_of_t(const t& x) { return Sexp_of(x); }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return Of_sexp(s); }
};
using span_element = float_element<&plinth::Span::sexp_of_t, &plinth::Span::t_of_sexp>;
using time_element = float_element<&plinth::Time::sexp_of_t, &plinth::Time::t_of_sexp>;
}  // namespace detail

using Float = Make<plinth::Float::description>;
using Int = Make<plinth::Int::description>;
using Span = Make<detail::span_element>;
using Time = Make<detail::time_element>;

// The float instance as the module's own operations.
using t = Float::t;
inline parenlib::Sexp::t sexp_of_t(const t& x) {
    return Float::sexp_of_t(x);
}
inline t create(create_options o = {}) {
    return Float::create(o);
}
inline t create_by_accuracy(double probability, double within) {
    return Float::create_by_accuracy(probability, within);
}
inline void clear(t& x) {
    Float::clear(x);
}
inline void add(t& x, double v) {
    Float::add(x, v);
}
inline plinth::Or_error::t<t> merge(const t& a, const t& b, merge_options o = {}) {
    return Float::merge(a, b, o);
}
inline t merge_exn(const t& a, const t& b, merge_options o = {}) {
    return Float::merge_exn(a, b, o);
}
inline plinth::Result::t<double, std::string> percentile(const t& x, double p) {
    return Float::percentile(x, p);
}
inline double percentile_exn(const t& x, double p) {
    return Float::percentile_exn(x, p);
}
inline plinth::Result::t<double, std::string> median(const t& x) {
    return Float::median(x);
}
inline std::vector<double> distribution(const t& x) {
    return Float::distribution(x);
}
inline int64_t samples(const t& x) {
    return Float::samples(x);
}
inline void invariant(const t& x) {
    Float::invariant(x);
}

}  // namespace tolvar::Order_stats

#include "domain/estimate/detail/order_stats_impl.hpp"
