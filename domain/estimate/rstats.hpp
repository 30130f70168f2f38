#pragma once

// Running statistics of a stream of weighted float observations in constant space: count,
// decayed total weight, weighted sum and square sum, a running sum of weighted squared
// deviations (the variance numerator, accurate under a large common offset), largest and
// smallest observation. Every update first multiplies what was accumulated by a decay factor
// (the estimator's default, in [0, 1], or the update's own). Estimators of disjoint parts of a
// stream merge into the estimator of the whole.
//
// The kind is a type parameter: `t<immutable>` is made by the pure operations and never
// changed, `t<read_write>` is changed in place. Both hold the same eight doubles (`u`) and share
// the accessors and forms: S-expression record "rstats.u", binary the eight 8-byte doubles
// (rstats_bin.hpp). Float steps are done in the order written (no reassociation, no fused
// multiply-add).

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/plinth/lib/prelude/common.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/sexp.hpp"

namespace tolvar::Rstats {

using plinth::Common::immutable;
using plinth::Common::read_write;

struct u {
    double samples = 0.0;  // updates applied; never decayed
    double weight = 0.0;
    double sum = 0.0;
    double sqsum = 0.0;
    double varsum = 0.0;
    double max = -std::numeric_limits<double>::infinity();
    double min = std::numeric_limits<double>::infinity();
    double default_decay = 1.0;
};

template <typename Kind>
struct t : u {};

template <typename Kind>
constexpr auto describe(parenlib::tag<t<Kind>>) {
    using R = t<Kind>;
    return parenlib::record<R>(
        "rstats.u", parenlib::field<R, double>("samples", &R::samples).mutable_(),
        parenlib::field<R, double>("weight", &R::weight).mutable_(),
        parenlib::field<R, double>("sum", &R::sum).mutable_(),
        parenlib::field<R, double>("sqsum", &R::sqsum).mutable_(),
        parenlib::field<R, double>("varsum", &R::varsum).mutable_(),
        parenlib::field<R, double>("max", &R::max).mutable_(),
        parenlib::field<R, double>("min", &R::min).mutable_(),
        parenlib::field<R, double>("default_decay", &R::default_decay).mutable_());
}

struct create_options {
    double decay = 1.0;
};
struct update_options {
    double weight = 1.0;
    std::optional<double> decay;  // the estimator's default when absent
};
struct singleton_options {
    double decay = 1.0;
    double weight = 1.0;
};
struct of_list_options {
    double decay = 1.0;
    std::optional<std::vector<double>> weights;  // 1.0 each when absent
};

// ---- constructors and combinators ----

// An empty estimator. Failure "Rstats default_decay not in [0,1]: <decay %f>" when the decay is
// below 0 or above 1 (NaN passes).
template <typename Kind = immutable>
t<Kind> create(create_options o = {});
// A copy with `x` added as `update_in_place` adds it; the argument is unchanged.
t<immutable> update(const u& r, double x, update_options o = {});
t<immutable> singleton(double x, singleton_options o = {});
// `create`, then each value added in list order with the weight at its position. Lists of
// different lengths raise Invalid_argument "length mismatch in iter2_exn: <n xs> <> <n weights> "
// before anything is added.
t<immutable> of_list(const std::vector<double>& xs, of_list_options o = {});
// The estimator of both streams, with `a`'s default decay; Invalid_argument "different decays"
// when the default decays differ (two NaNs differ too).
template <typename Kind = immutable>
t<Kind> merge(const u& a, const u& b);
// As if every observation had been multiplied by `c` (or had `c` added).
t<immutable> multiply_all(const u& r, double c);
t<immutable> add_all(const u& r, double c);
// The same eight fields as an estimator of the kind `To`.
template <typename To>
t<To> copy(const u& r);

// ---- in place ----

// Adds observation `x` with the option's weight, after multiplying everything accumulated by
// the decay. Nothing is validated.
inline void update_in_place(t<read_write>& r, double x, update_options o = {});
// Back to empty, keeping the default decay.
void clear(t<read_write>& r);
void multiply_all_in_place(t<read_write>& r, double c);
void add_all_in_place(t<read_write>& r, double c);

// ---- accessors ----

// `samples` truncated towards zero; Invalid_argument "Float.to_int on nan or inf" when it is
// not finite.
int64_t samples(const u& r);
inline double weight(const u& r) {
    return r.weight;
}
inline double total(const u& r) {
    return r.sum;
}
inline double mean(const u& r) {
    return r.sum / r.weight;
}
inline double sqmean(const u& r) {
    return r.sqsum / r.weight;
}
inline double zm_var(const u& r) {
    return r.sqsum / r.weight;
}
inline double zm_stdev(const u& r) {
    return std::sqrt(r.sqsum / r.weight);
}
// NaN for at most one observation.
double var(const u& r);
double stdev(const u& r);
double sharpe(const u& r);
inline double max(const u& r) {
    return r.max;
}
inline double min(const u& r) {
    return r.min;
}

// ---- forms ----

template <typename Kind>
parenlib::Sexp::t sexp_of_t(const t<Kind>& r) {
    return describe(parenlib::tag<t<Kind>>{}).sexp_of(r);
}
// The record reader's failures under "rstats.u".
template <typename Kind>
t<Kind> t_of_sexp(const parenlib::Sexp::t& s) {
    return describe(parenlib::tag<t<Kind>>{}).of_sexp(s);
}

// ((samples n) (mean m) (stdev s) (max x) (min y)).
parenlib::Sexp::t to_summary_sexp(const u& r);
// The summary in machine form.
std::string to_summary_string(const u& r);
void pp(std::ostream& out, const u& r);

namespace detail {
[[noreturn]] void raise_decay_out_of_range(double decay);
[[noreturn]] void raise_different_decays();
u merge(const u& a, const u& b);
// Registers the printer's name; called by the library's `init`.
void init();
}  // namespace detail

// ---- implementation ----

template <typename Kind>
t<Kind> create(create_options o) {
    if (o.decay < 0.0 || o.decay > 1.0) {
        detail::raise_decay_out_of_range(o.decay);
    }
    t<Kind> r;
    r.default_decay = o.decay;
    return r;
}

template <typename Kind>
t<Kind> merge(const u& a, const u& b) {
    t<Kind> r;
    static_cast<u&>(r) = detail::merge(a, b);
    return r;
}

template <typename To>
t<To> copy(const u& r) {
    t<To> out;
    static_cast<u&>(out) = r;
    return out;
}

namespace detail {
inline double safe_mean(const u& r) {
    return r.weight <= 0.0 ? 0.0 : r.sum / r.weight;
}
// `Float.max` and `Float.min` (NaN when either is NaN, ties the second), inline for the
// update loop, where the library's out-of-line calls cost a tenth of the time.
inline double larger(double x, double y) {
    if (std::isnan(x) || std::isnan(y)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return x <= y ? y : x;
}
inline double smaller(double x, double y) {
    if (std::isnan(x) || std::isnan(y)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return y <= x ? y : x;
}
}  // namespace detail

// Inline: it is the hot path of every estimator built on this one.
inline void update_in_place(t<read_write>& r, double x, update_options o) {
    const double w = o.weight;
    const double d = o.decay ? *o.decay : r.default_decay;
    const double m_old = detail::safe_mean(r);
    r.samples = r.samples + 1.0;
    r.weight = d * r.weight + w;
    r.sum = d * r.sum + x * w;
    r.sqsum = d * r.sqsum + (x * x) * w;
    r.max = detail::larger(r.max, x);
    r.min = detail::smaller(r.min, x);
    const double m_new = detail::safe_mean(r);
    r.varsum = d * r.varsum + ((x - m_old) * w) * (x - m_new);
}

}  // namespace tolvar::Rstats
