#pragma once

// The configuration a time-weighted moving average is created from and keeps unchanged: the
// halflife, the weighting mode, the two conditions on reading (samples and time since the
// first update), the span after which a stale average is emptied, and the jitter tolerance.
// Its S-expression record "time_ewma.Stable.V1.Config.t" and its binary form, derived field by
// field, are frozen as version 1.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "base/plinth/lib/time/span.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/wirepack/lib/binable.hpp"
#include "base/wirepack/lib/derived.hpp"
#include "domain/estimate/time_ewma_intf.hpp"
#include "domain/market/field_conv.hpp"
#include "domain/market/validate.hpp"

namespace tolvar::Time_ewma::detail {
// The mode's converters under the record's own location.
inline constexpr std::string_view config_mode_location =
    "time_ewma.Stable.V1.Config.Weighting_mode.t";
using config_mode_conv = Time_ewma_intf::detail::mode_conv<config_mode_location>;
using config_mode_form = Time_ewma_intf::detail::mode_form<config_mode_location>;
}  // namespace tolvar::Time_ewma::detail

template <>
struct wirepack::detail::converter_form<tolvar::Time_ewma::detail::config_mode_conv,
                                        tolvar::Time_ewma_intf::weighting_mode> {
    using type = tolvar::Time_ewma::detail::config_mode_form;
};

namespace tolvar::Time_ewma::Stable::V1::Config {

namespace Weighting_mode {
using t = Time_ewma_intf::weighting_mode;
inline int compare(t a, t b) {
    return Time_ewma_intf::compare_weighting_mode(a, b);
}
inline parenlib::Sexp::t sexp_of_t(t m) {
    return detail::config_mode_conv::sexp_of(m);
}
inline t t_of_sexp(const parenlib::Sexp::t& s) {
    return detail::config_mode_conv::of_sexp(s);
}
using Bin_io = wirepack::Binable::S<t, detail::config_mode_form>;
}  // namespace Weighting_mode

struct t {
    plinth::Span::t halflife = 0.0;  // 0 s: only the latest observation counts
    Weighting_mode::t weighting_mode = Weighting_mode::t::Discrete;
    int64_t min_samples_since_first_update = 1;
    std::optional<plinth::Span::t> min_time_since_first_update;
    std::optional<plinth::Span::t> flush_max_time_since_last_update;
    plinth::Span::t jitter_tolerance = 0.0;
};
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::record<t>(
        "time_ewma.Stable.V1.Config.t",
        parenlib::field("halflife", &t::halflife).conv<Field_conv::span>(),
        parenlib::field("weighting_mode", &t::weighting_mode).conv<detail::config_mode_conv>(),
        parenlib::field("min_samples_since_first_update", &t::min_samples_since_first_update),
        parenlib::field("min_time_since_first_update", &t::min_time_since_first_update)
            .conv<Field_conv::span_option>(),
        parenlib::field("flush_max_time_since_last_update", &t::flush_max_time_since_last_update)
            .conv<Field_conv::span_option>(),
        parenlib::field("jitter_tolerance", &t::jitter_tolerance).conv<Field_conv::span>());
}

inline parenlib::Sexp::t sexp_of_t(const t& c) {
    return parenlib::derived_sexp_of(c);
}
inline t t_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::derived_of_sexp<t>(s);
}
// Lexicographic over the fields; an absent optional span orders after a present one.
int compare(const t& a, const t& b);
using Bin_io = wirepack::Binable::S<t>;

}  // namespace tolvar::Time_ewma::Stable::V1::Config

// The record as the unit offers it: the type and its two forms.
namespace tolvar::Time_ewma::Config {
using t = Stable::V1::Config::t;
using Stable::V1::Config::sexp_of_t;
using Stable::V1::Config::t_of_sexp;
using Bin_io = Stable::V1::Config::Bin_io;
}  // namespace tolvar::Time_ewma::Config

namespace tolvar::Time_ewma::detail {
// What the unit keeps to itself: the field reflection, the constructor and the validation.
namespace Config {
using t = Stable::V1::Config::t;
using Fields = parenlib::Fields<t>;
struct create_options {
    int64_t min_samples_since_first_update = 1;
    std::optional<plinth::Span::t> min_time_since_first_update;
    std::optional<plinth::Span::t> flush_max_time_since_last_update;
    plinth::Span::t jitter_tolerance = 0.0;
};
// Builds the record only; nothing is validated.
t create(plinth::Span::t halflife, Time_ewma_intf::weighting_mode weighting_mode,
         create_options o = {});
// Failures, last field first: spans at least 0 s, at least one sample, present optional
// spans above 0 s (under "some").
Validate::t validate(const t& c);
}  // namespace Config

// The configuration as each average module offers it (`Float::Config`): the record, its
// converters, `validate` and `create`.
struct config_member {
    using t = Config::t;
    using create_options = Config::create_options;
    using Bin_io = Time_ewma::Config::Bin_io;
    static parenlib::Sexp::t sexp_of_t(const t& c) { return Time_ewma::Config::sexp_of_t(c); }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return Time_ewma::Config::t_of_sexp(s); }
    static t create(plinth::Span::t halflife, Time_ewma_intf::weighting_mode weighting_mode,
                    create_options o = {}) {
        return Config::create(halflife, weighting_mode, std::move(o));
    }
    static Validate::t validate(const t& c) { return Config::validate(c); }
};
}  // namespace tolvar::Time_ewma::detail
