#pragma once

// Every day cut into intervals of one length, each interval assigned to one of several
// weighted slices, pseudo-randomly but the same in every process: the draws come from the
// seeded generator, seeded from fingerprints of the salt and (when the assignment changes
// daily) of the date. A split is made for one date and then answers which slice a time of day
// falls in.
//
// The configuration is generic in the slice type; its converters take the slice's converter
// first. Its binary form is in time_split_bin.hpp.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/plinth/lib/time/date.hpp"
#include "base/plinth/lib/time/ofday.hpp"
#include "base/plinth/lib/time/span.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/conv_error.hpp"
#include "base/sexp/core/sexp.hpp"
#include "domain/market/field_conv.hpp"
#include "domain/market/validate.hpp"

namespace tolvar::Time_split {

namespace Config {

template <typename S>
struct t {
    std::string salt;
    std::vector<std::pair<S, int64_t>> slices_and_weights;  // order takes part in the draws
    plinth::Span::t interval_length = 0.0;
    bool changes_daily = false;
};
template <typename S>
constexpr auto describe(parenlib::tag<t<S>>) {
    return parenlib::record<t<S>>("time_split.Stable.V1.Config.t",
                                  parenlib::field("salt", &t<S>::salt),
                                  parenlib::field("slices_and_weights", &t<S>::slices_and_weights),
                                  parenlib::field("interval_length", &t<S>::interval_length)
                                      .template conv<Field_conv::span>(),
                                  parenlib::field("changes_daily", &t<S>::changes_daily));
}

// Failures, last field first: `interval_length` in (0s, 1d), each weight above 0 (named by its
// 1-based position), then a non-empty `slices_and_weights`.
template <typename S>
Validate::t validate(const t<S>& c);
// Raises Validate.Failed, the failures under "Time_split.create".
template <typename S>
t<S> create_exn(std::string salt, std::vector<std::pair<S, int64_t>> slices_and_weights,
                plinth::Span::t interval_length, bool changes_daily);
template <typename S, typename F>
parenlib::Sexp::t sexp_of_t(F sexp_of_slice, const t<S>& c);
// Reads, then validates (Validate.Failed under "Time_split.t_of_sexp"); the stable reader
// below does not validate.
template <typename F>
auto t_of_sexp(F slice_of_sexp, const parenlib::Sexp::t& s);
// The index of the interval holding `ofday` (24:00:00 gives n when the length divides the
// day); fails only through the rounding of NaN or an out-of-range quotient.
template <typename S>
int64_t interval_index_of_ofday(const t<S>& c, plinth::Ofday::t ofday);
template <typename S>
bool changes_daily(const t<S>& c) {
    return c.changes_daily;
}
// The number of pairs, not the total weight.
template <typename S>
int64_t num_slices(const t<S>& c) {
    return static_cast<int64_t>(c.slices_and_weights.size());
}
// The slice of each interval of `date`, first interval first.
template <typename S>
std::vector<S> slice_assignments(const t<S>& c, const plinth::Date::t& date);

}  // namespace Config

template <typename S>
struct t {
    Config::t<S> config;
    std::function<S(plinth::Ofday::t)> which_split_slice;
};

// The split of `date`; the configuration is not validated. Invalid_argument for a day of more
// than 2^24 intervals; the failures of an unusable configuration as listed in detail.
template <typename S>
t<S> create(const plinth::Date::t& date, const Config::t<S>& c);
// The slice of the interval holding `ofday`; 24:00:00 is in the last interval. Assertion
// failure for a time outside the day.
template <typename S>
S which_slice(const t<S>& ts, plinth::Ofday::t ofday) {
    return ts.which_split_slice(ofday);
}
// ((config <config>) (which_split_slice <fun>)).
template <typename S, typename F>
parenlib::Sexp::t sexp_of_t(F sexp_of_slice, const t<S>& ts);

// The configuration's frozen forms. Its reader takes any readable configuration, valid or
// not, so that every stored configuration still reads; the binary form is in
// time_split_bin.hpp.
namespace Stable::V1::Config {
template <typename S>
using t = Time_split::Config::t<S>;
using Time_split::Config::sexp_of_t;
template <typename F>
auto t_of_sexp(F slice_of_sexp, const parenlib::Sexp::t& s);
}  // namespace Stable::V1::Config

// ---- implementation ----

namespace detail {
inline constexpr std::string_view location = "time_split.Stable.V1.Config.t";
inline constexpr int64_t max_intervals = int64_t{1} << 24;
struct raw_conv {
    static parenlib::Sexp::t sexp_of(const parenlib::Sexp::t& s) { return s; }
    static parenlib::Sexp::t of_sexp(const parenlib::Sexp::t& s) { return s; }
};
// The record with the pairs left as an S-expression, read with the caller's slice reader.
struct record_form {
    std::string salt;
    parenlib::Sexp::t slices_and_weights;
    plinth::Span::t interval_length = 0.0;
    bool changes_daily = false;
};
constexpr auto describe(parenlib::tag<record_form>) {
    return parenlib::record<record_form>(
        location, parenlib::field("salt", &record_form::salt),
        parenlib::field("slices_and_weights", &record_form::slices_and_weights).conv<raw_conv>(),
        parenlib::field("interval_length", &record_form::interval_length).conv<Field_conv::span>(),
        parenlib::field("changes_daily", &record_form::changes_daily));
}

// The low 30 bits of 19 h + b over the MD5 digest of `text`.
int64_t fingerprint(std::string_view text);
// ceil(1d / L) as an integer, at least 1, and -1 for any negative L; "Float.to_int on nan or
// inf" for an infinite or NaN quotient, Invalid_argument naming L above `max_intervals`.
int64_t num_intervals(plinth::Span::t interval_length);
Validate::t validate_weights(const std::vector<int64_t>& weights);
Validate::t validate_interval_length(plinth::Span::t interval_length);
// One slice index per interval (see `Time_split::create`).
std::vector<uint32_t> assignment(std::string_view salt, const std::vector<int64_t>& weights,
                                 plinth::Span::t interval_length, bool changes_daily,
                                 const plinth::Date::t& date);
// The assignment's entry for `index`, 24:00:00 folded into the last interval; an assertion
// failure outside the day.
uint32_t lookup(const std::vector<uint32_t>& assignment, int64_t index, plinth::Ofday::t ofday);

// The unit's order on configurations, which checks that the stable forms read back equal:
// lexicographic over the fields, slices by `cmp`.
template <typename S, typename Cmp>
int compare_config(Cmp cmp, const Config::t<S>& a, const Config::t<S>& b) {
    if (int c = a.salt.compare(b.salt); c != 0) {
        return c < 0 ? -1 : 1;
    }
    const auto& xs = a.slices_and_weights;
    const auto& ys = b.slices_and_weights;
    if (xs.size() != ys.size()) {
        return xs.size() < ys.size() ? -1 : 1;
    }
    for (size_t i = 0; i < xs.size(); ++i) {
        if (int c = cmp(xs[i].first, ys[i].first); c != 0) {
            return c;
        }
        if (xs[i].second != ys[i].second) {
            return xs[i].second < ys[i].second ? -1 : 1;
        }
    }
    if (int c = static_cast<int>(plinth::Float::compare(a.interval_length, b.interval_length));
        c != 0) {
        return c;
    }
    return static_cast<int>(a.changes_daily) - static_cast<int>(b.changes_daily);
}

template <typename S>
std::vector<int64_t> weights(const std::vector<std::pair<S, int64_t>>& slices_and_weights) {
    std::vector<int64_t> w;
    w.reserve(slices_and_weights.size());
    for (const auto& p : slices_and_weights) {
        w.push_back(p.second);
    }
    return w;
}
}  // namespace detail

namespace Config {

template <typename S>
Validate::t validate(const t<S>& c) {
    const auto pass = [](const auto&) { return Validate::pass; };
    auto results = parenlib::Fields<t<S>>::fold(
        std::vector<Validate::t>{}, Validate::field_folder(c, pass),
        Validate::field_folder(
            c, [](const auto& xs) { return detail::validate_weights(detail::weights(xs)); }),
        Validate::field_folder(c, detail::validate_interval_length),
        Validate::field_folder(c, pass));
    return Validate::of_list(results);
}

template <typename S>
t<S> create_exn(std::string salt, std::vector<std::pair<S, int64_t>> slices_and_weights,
                plinth::Span::t interval_length, bool changes_daily) {
    t<S> c{std::move(salt), std::move(slices_and_weights), interval_length, changes_daily};
    Validate::maybe_raise(Validate::name("Time_split.create", validate(c)));
    return c;
}

template <typename S, typename F>
parenlib::Sexp::t sexp_of_t(F sexp_of_slice, const t<S>& c) {
    std::vector<parenlib::Sexp::t> pairs;
    for (const auto& [slice, weight] : c.slices_and_weights) {
        pairs.push_back(
            parenlib::Sexp::list({sexp_of_slice(slice), parenlib::Conv::sexp_of_int(weight)}));
    }
    return parenlib::derived_sexp_of(detail::record_form{
        c.salt, parenlib::Sexp::list(std::move(pairs)), c.interval_length, c.changes_daily});
}

template <typename F>
auto t_of_sexp(F slice_of_sexp, const parenlib::Sexp::t& s) {
    auto c = Stable::V1::Config::t_of_sexp(slice_of_sexp, s);
    Validate::maybe_raise(Validate::name("Time_split.t_of_sexp", validate(c)));
    return c;
}

template <typename S>
int64_t interval_index_of_ofday(const t<S>& c, plinth::Ofday::t ofday) {
    return plinth::Float::iround_towards_zero_exn(ofday / c.interval_length);
}

template <typename S>
std::vector<S> slice_assignments(const t<S>& c, const plinth::Date::t& date) {
    const std::vector<uint32_t> indices = detail::assignment(
        c.salt, detail::weights(c.slices_and_weights), c.interval_length, c.changes_daily, date);
    std::vector<S> out;
    out.reserve(indices.size());
    for (uint32_t j : indices) {
        out.push_back(c.slices_and_weights[j].first);
    }
    return out;
}

}  // namespace Config

namespace Stable::V1::Config {
template <typename F>
auto t_of_sexp(F slice_of_sexp, const parenlib::Sexp::t& s) {
    using S = decltype(slice_of_sexp(s));
    auto r = parenlib::derived_of_sexp<detail::record_form>(s);
    auto read_pair = [&](const parenlib::Sexp::t& p) {
        if (!p.is_list() || p.items().size() != 2) {
            parenlib::Conv_error::tuple_of_size_n_expected(detail::location, 2, p);
        }
        return std::pair<S, int64_t>{slice_of_sexp(p.items()[0]),
                                     parenlib::Conv::int_of_sexp(p.items()[1])};
    };
    return Time_split::Config::t<S>{std::move(r.salt),
                                    parenlib::Conv::array_of_sexp(read_pair, r.slices_and_weights),
                                    r.interval_length, r.changes_daily};
}
}  // namespace Stable::V1::Config

template <typename S>
t<S> create(const plinth::Date::t& date, const Config::t<S>& c) {
    auto indices = std::make_shared<const std::vector<uint32_t>>(detail::assignment(
        c.salt, detail::weights(c.slices_and_weights), c.interval_length, c.changes_daily, date));
    return {c, [c, indices](plinth::Ofday::t ofday) {
                return c
                    .slices_and_weights[detail::lookup(
                        *indices, Config::interval_index_of_ofday(c, ofday), ofday)]
                    .first;
            }};
}

template <typename S, typename F>
parenlib::Sexp::t sexp_of_t(F sexp_of_slice, const t<S>& ts) {
    using parenlib::Sexp::atom;
    using parenlib::Sexp::list;
    return list({list({atom("config"), Config::sexp_of_t(sexp_of_slice, ts.config)}),
                 list({atom("which_split_slice"), atom("<fun>")})});
}

}  // namespace tolvar::Time_split
