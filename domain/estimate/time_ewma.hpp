#pragma once

// An exponentially weighted moving average of observations arriving at irregular times: what
// was folded in earlier loses half its weight every halflife. Time comes from the caller at
// every update and read; a time slightly behind the last update is taken as it, and an
// average left alone too long is emptied before its next update or read.
//
// `Make<D>` builds it over a value description D (`t`, `zero`, `add`, `scale`, `sexp_of_t`,
// `t_of_sexp`, and a binary form `wirepack::Bin<D::t>`); `Make_sexpable` is `Make` itself, and
// `Float` and `Dollars` are its instances. The state is immutable and replaced whole by each
// update; the average, its configuration and state, has the S-expression record
// "time_ewma.Make.poly_t" and the binary form of time_ewma_bin.hpp, both read back without
// checks.

#include <cmath>
#include <cstdint>
#include <exception>
#include <optional>
#include <utility>

#include "base/plinth/lib/core/result.hpp"
#include "base/plinth/lib/time/span.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/wirepack/lib/bin.hpp"
#include "domain/contract/dollars.hpp"
#include "domain/estimate/time_ewma_config.hpp"

namespace tolvar::Time_ewma {

namespace detail {
template <typename D>
struct value_conv {
    static parenlib::Sexp::t sexp_of(const typename D::t& v) { return D::sexp_of_t(v); }
    static typename D::t of_sexp(const parenlib::Sexp::t& s) { return D::t_of_sexp(s); }
};
inline constexpr std::string_view state_location = "time_ewma.Make.poly_state";
using times = std::optional<std::pair<plinth::Time::t, plinth::Time::t>>;
// The first and last update times: "()" or "((first last))".
struct times_conv {
    static parenlib::Sexp::t sexp_of(const times& x);
    static times of_sexp(const parenlib::Sexp::t& s);
};
[[noreturn]] void raise_jitter(plinth::Time::t now, plinth::Time::t last,
                               plinth::Span::t jitter_tolerance);
[[noreturn]] void raise_negative_weight(double weight);
[[noreturn]] void raise_no_update_times();
[[noreturn]] void raise_no_previous_update();
[[noreturn]] void fail(const char* text);
// The validation failures as Invalid_argument, joined with "; "; none when valid.
std::exception_ptr invalid_config(const Config::t& c);
// 0.5 to the power elapsed / halflife; 0 when elapsed and halflife are both zero.
double decay_factor(plinth::Span::t elapsed, plinth::Span::t halflife);
}  // namespace detail

template <typename D>
struct poly_state {
    typename D::t ewms = D::zero;  // decayed weighted sum, not yet divided by `weight`
    double weight = 0.0;
    int64_t samples = 0;  // 0 exactly when the times are absent
    detail::times first_and_last_update_times;
    typename D::t last_update_value = D::zero;
    double last_update_weight = 0.0;
};
template <typename D>
constexpr auto describe(parenlib::tag<poly_state<D>>) {
    using S = poly_state<D>;
    return parenlib::record<S>(
        detail::state_location,
        parenlib::field("ewms", &S::ewms).template conv<detail::value_conv<D>>(),
        parenlib::field("weight", &S::weight), parenlib::field("samples", &S::samples),
        parenlib::field("first_and_last_update_times", &S::first_and_last_update_times)
            .template conv<detail::times_conv>(),
        parenlib::field("last_update_value", &S::last_update_value)
            .template conv<detail::value_conv<D>>(),
        parenlib::field("last_update_weight", &S::last_update_weight));
}

template <typename D>
struct poly_t {
    Config::t cfg;  // fixed at creation
    poly_state<D> state;
};
template <typename D>
constexpr auto describe(parenlib::tag<poly_t<D>>) {
    using A = poly_t<D>;
    return parenlib::record<A>("time_ewma.Make.poly_t", parenlib::field("cfg", &A::cfg),
                               parenlib::field("state", &A::state));
}

struct update_options {
    double weight = 1.0;
};

template <typename D>
struct Make {
    using value = typename D::t;
    using t = poly_t<D>;
    using Config = detail::config_member;

    // An empty average, or Invalid_argument with the configuration's failures.
    static plinth::Result::t<t, std::exception_ptr> create(const Config::t& cfg);
    static t create_exn(const Config::t& cfg);
    // An independent average in the same state.
    static t copy(const t& a) { return a; }
    // The average at `now`, after a stale flush (which persists). Failures: a `now` too far
    // behind the last update, too few samples, too little time since the first update, a
    // weight decayed away with no last value to fall back on.
    static value get_exn(t& a, plinth::Time::t now);
    static std::optional<value> get(t& a, plinth::Time::t now);
    // The decayed total weight at `now`; no flush, no sample or time checks.
    static double weight_exn(const t& a, plinth::Time::t now);
    static std::optional<double> weight(const t& a, plinth::Time::t now);
    // Folds `x` in at `now`. Failures (nothing changed beyond a stale flush): `now` too far
    // behind, a weight below -1e-7.
    static void update_exn(t& a, plinth::Time::t now, const value& x, update_options o = {});
    static void flush(t& a) { a.state = poly_state<D>{}; }
    static plinth::Span::t halflife(const t& a) { return a.cfg.halflife; }
    static std::optional<plinth::Time::t> last_update_time(const t& a);
    static plinth::Time::t last_update_time_exn(const t& a);
    static parenlib::Sexp::t sexp_of_t(const t& a) { return parenlib::derived_sexp_of(a); }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return parenlib::derived_of_sexp<t>(s); }

private:
    static void flush_if_stale(t& a, plinth::Time::t now);
    static plinth::Time::t adjust_now_for_jitter_exn(const t& a, plinth::Time::t now);
    static double get_decay_factor(const t& a, plinth::Time::t now);
    // The sum and weight after folding `v` in with weight `q` at decay `d`.
    static std::pair<value, double> linear_avg(const poly_state<D>& s, double d, const value& v,
                                               double q) {
        return {D::add(D::scale(s.ewms, d), D::scale(v, q)), s.weight * d + q};
    }
};

// ---- instances ----

namespace detail {
struct float_value {
    using t = double;
    static constexpr double zero = 0.0;
    static double add(double a, double b) { return a + b; }
    static double scale(double a, double f) { return a * f; }
    static parenlib::Sexp::t sexp_of_t(double x) { return parenlib::Conv::sexp_of_float(x); }
    static double t_of_sexp(const parenlib::Sexp::t& s) { return parenlib::Conv::float_of_sexp(s); }
};
struct dollars_value : float_value {
    static parenlib::Sexp::t sexp_of_t(double x) { return Dollars::sexp_of_t(x); }
    static double t_of_sexp(const parenlib::Sexp::t& s) { return Dollars::t_of_sexp(s); }
};
}  // namespace detail

template <typename D>
using Make_sexpable = Make<D>;

using Float = Make_sexpable<detail::float_value>;
using Dollars = Make_sexpable<detail::dollars_value>;

// ---- implementation ----

template <typename D>
plinth::Result::t<poly_t<D>, std::exception_ptr> Make<D>::create(const Config::t& cfg) {
    if (std::exception_ptr e = detail::invalid_config(cfg)) {
        return plinth::Result::Error(std::move(e));
    }
    return plinth::Result::Ok(t{cfg, {}});
}

template <typename D>
poly_t<D> Make<D>::create_exn(const Config::t& cfg) {
    if (std::exception_ptr e = detail::invalid_config(cfg)) {
        std::rethrow_exception(e);
    }
    return t{cfg, {}};
}

template <typename D>
void Make<D>::flush_if_stale(t& a, plinth::Time::t now) {
    const auto& m = a.cfg.flush_max_time_since_last_update;
    const auto& times = a.state.first_and_last_update_times;
    if (m && times && now > plinth::Time::add(times->second, *m)) {
        flush(a);
    }
}

template <typename D>
plinth::Time::t Make<D>::adjust_now_for_jitter_exn(const t& a, plinth::Time::t now) {
    const auto& times = a.state.first_and_last_update_times;
    if (!times || now >= times->second) {
        return now;
    }
    if (now >= plinth::Time::sub(times->second, a.cfg.jitter_tolerance)) {
        return times->second;
    }
    detail::raise_jitter(now, times->second, a.cfg.jitter_tolerance);
}

template <typename D>
double Make<D>::get_decay_factor(const t& a, plinth::Time::t now) {
    const auto& times = a.state.first_and_last_update_times;
    if (!times) {
        return 0.0;
    }
    return detail::decay_factor(plinth::Time::diff(now, times->second), a.cfg.halflife);
}

template <typename D>
void Make<D>::update_exn(t& a, plinth::Time::t now, const value& x, update_options o) {
    const double w = o.weight;
    flush_if_stale(a, now);
    const plinth::Time::t adjusted = adjust_now_for_jitter_exn(a, now);
    const poly_state<D>& s = a.state;
    const std::pair times{
        s.first_and_last_update_times ? s.first_and_last_update_times->first : adjusted, adjusted};
    if (plinth::Float::robustly_lt(w, 0.0)) {
        detail::raise_negative_weight(w);
    }
    const double d = get_decay_factor(a, adjusted);
    std::pair<value, double> sum;
    using Mode = Time_ewma_intf::weighting_mode;
    if (a.cfg.halflife <= 0.0) {
        sum = {x, 1.0};
    } else if (a.cfg.weighting_mode == Mode::Discrete) {
        sum = linear_avg(s, d, x, w);
    } else if (a.cfg.weighting_mode == Mode::Back_fill) {
        sum = linear_avg(s, d, x, (1.0 - d) * w);
    } else if (s.samples <= 0) {
        sum = {D::zero, 0.0};
    } else {
        sum = linear_avg(s, d, s.last_update_value, (1.0 - d) * s.last_update_weight);
    }
    a.state = poly_state<D>{std::move(sum.first), sum.second, s.samples + 1, times, x, w};
}

template <typename D>
typename Make<D>::value Make<D>::get_exn(t& a, plinth::Time::t now) {
    flush_if_stale(a, now);
    const plinth::Time::t adjusted = adjust_now_for_jitter_exn(a, now);
    const poly_state<D>& s = a.state;
    if (s.samples < a.cfg.min_samples_since_first_update) {
        detail::fail("Time_ewma: too few samples since first update");
    }
    if (!s.first_and_last_update_times) {
        detail::raise_no_update_times();
    }
    const auto& min_time = a.cfg.min_time_since_first_update;
    if (min_time &&
        !(adjusted >= plinth::Time::add(s.first_and_last_update_times->first, *min_time))) {
        detail::fail("Time_ewma: not enough time since first update");
    }
    std::pair<value, double> sum{s.ewms, s.weight};
    std::optional<value> fallback;
    if (a.cfg.weighting_mode == Time_ewma_intf::weighting_mode::Forward_fill) {
        const double d = get_decay_factor(a, adjusted);
        sum = linear_avg(s, d, s.last_update_value, (1.0 - d) * s.last_update_weight);
        if (s.last_update_weight > 1e-100) {
            fallback = s.last_update_value;
        }
    }
    if (sum.second >= 1e-100) {
        return D::scale(sum.first, 1.0 / sum.second);
    }
    if (!fallback) {
        detail::fail("Time_ewma: Weight completely decayed away");
    }
    return *fallback;
}

template <typename D>
std::optional<typename Make<D>::value> Make<D>::get(t& a, plinth::Time::t now) {
    try {
        return get_exn(a, now);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

template <typename D>
double Make<D>::weight_exn(const t& a, plinth::Time::t now) {
    const double d = get_decay_factor(a, adjust_now_for_jitter_exn(a, now));
    const poly_state<D>& s = a.state;
    if (a.cfg.weighting_mode == Time_ewma_intf::weighting_mode::Forward_fill) {
        return s.weight * d + (1.0 - d) * s.last_update_weight;
    }
    return s.weight * d;
}

template <typename D>
std::optional<double> Make<D>::weight(const t& a, plinth::Time::t now) {
    try {
        return weight_exn(a, now);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

template <typename D>
std::optional<plinth::Time::t> Make<D>::last_update_time(const t& a) {
    if (!a.state.first_and_last_update_times) {
        return std::nullopt;
    }
    return a.state.first_and_last_update_times->second;
}

template <typename D>
plinth::Time::t Make<D>::last_update_time_exn(const t& a) {
    if (!a.state.first_and_last_update_times) {
        detail::raise_no_previous_update();
    }
    return a.state.first_and_last_update_times->second;
}

}  // namespace tolvar::Time_ewma

template <typename D>
struct wirepack::detail::converter_form<tolvar::Time_ewma::detail::value_conv<D>, typename D::t> {
    using type = wirepack::Bin<typename D::t>;
};
template <>
struct wirepack::detail::converter_form<tolvar::Time_ewma::detail::times_conv,
                                        tolvar::Time_ewma::detail::times> {
    using type = wirepack::Bin<tolvar::Time_ewma::detail::times>;
};
