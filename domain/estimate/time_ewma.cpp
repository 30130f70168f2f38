/*
 * Holds the out-of-line helpers of a time-weighted moving average: conversion of the optional pair
 * of update times to and from s-expressions, functions that build and throw its errors, a
 * configuration check and the decay formula. The raising functions do not return to their caller
 * normally.
 */
#include "domain/estimate/time_ewma.hpp"

#include <string>
#include <vector>

#include "base/plinth/lib/core/error.hpp"
#include "base/sexp/core/conv_error.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/format.hpp"

namespace tolvar::Time_ewma::detail {

parenlib::Sexp::t times_conv::sexp_of(const times& x) {
    return parenlib::Conv::sexp_of_option(
        [](const std::pair<plinth::Time::t, plinth::Time::t>& p) {
            return parenlib::Sexp::list(
                {plinth::Time::sexp_of_t(p.first), plinth::Time::sexp_of_t(p.second)});
        },
        x);
}

times times_conv::of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::Conv::option_of_sexp(
        [](const parenlib::Sexp::t& p) {
            // The size is checked before the items are indexed below; a wrong shape is reported
            // against state_location.
            if (!p.is_list() || p.items().size() != 2) {
                parenlib::Conv_error::tuple_of_size_n_expected(state_location, 2, p);
            }
            return std::pair{plinth::Time::t_of_sexp(p.items()[0]),
                             plinth::Time::t_of_sexp(p.items()[1])};
        },
        s);
}

void raise_jitter(plinth::Time::t now, plinth::Time::t last, plinth::Span::t jitter_tolerance) {
    throw parenlib::Failure(
        parenlib::format("Time_ewma: ~now (%s) before last update (%s) minus jitter (%s)",
                         plinth::Time::to_string(now), plinth::Time::to_string(last),
                         plinth::Span::to_string(jitter_tolerance)));
}

void raise_negative_weight(double weight) {
    throw parenlib::Failure(
        parenlib::format("Time_ewma.update_exn: weight less than zero: %f", weight));
}

void raise_no_update_times() {
    plinth::Error::raise(
        plinth::Error::of_string("Time_ewma: failed to get update times (should not happen)"));
}

void raise_no_previous_update() {
    plinth::Error::raise(
        plinth::Error::of_string("Time_ewma.last_update_time_exn: No previous update"));
}

void fail(const char* text) {
    throw parenlib::Failure(text);
}

// Returns the exception instead of throwing it, leaving the moment to the caller; null means the
// configuration is valid. Several errors are joined with semicolons into one message.
std::exception_ptr invalid_config(const Config::t& c) {
    const std::vector<std::string> errors = Validate::errors(Config::validate(c));
    if (errors.empty()) {
        return nullptr;
    }
    std::string text;
    for (const std::string& e : errors) {
        text += (text.empty() ? "" : "; ") + e;
    }
    return std::make_exception_ptr(parenlib::Invalid_argument(text));
}

// The factor halves with each halflife: 30 s elapsed over 60 s gives 0.5^0.5, about 0.707. A
// negative elapsed time gives a factor above 1.
double decay_factor(plinth::Span::t elapsed, plinth::Span::t halflife) {
    const double r = elapsed / halflife;
    // Zero over zero or infinity over infinity has no ratio; returning 0 then gives the past no
    // weight and keeps NaN out of the result.
    if (std::isnan(r)) {
        return 0.0;
    }
    return std::pow(0.5, r);
}

}  // namespace tolvar::Time_ewma::detail
