#pragma once

// Record-field converters for times, spans, times of day and percentages held as doubles: the
// S-expression shows the value's text (an option as "()" or "(text)"), the binary form is the
// 8-byte double (an option as its flag byte, then the double). A time or time of day read from
// bytes must be one its writers can show: anything else (NaN, a time of day outside the day, a
// time whose date is beyond the calendar) is refused with the time's own error, at the value.
// A time of day outside the day is refused in the same way when written.

#include <optional>

#include "base/plinth/lib/time/ofday.hpp"
#include "base/plinth/lib/time/span.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/wirepack/lib/bin.hpp"
#include "domain/market/percent.hpp"

namespace tolvar::Field_conv {

struct span {
    static parenlib::Sexp::t sexp_of(plinth::Span::t x) { return plinth::Span::sexp_of_t(x); }
    static plinth::Span::t of_sexp(const parenlib::Sexp::t& s) {
        return plinth::Span::t_of_sexp(s);
    }
};
struct time {
    static parenlib::Sexp::t sexp_of(plinth::Time::t x) { return plinth::Time::sexp_of_t(x); }
    static plinth::Time::t of_sexp(const parenlib::Sexp::t& s) {
        return plinth::Time::t_of_sexp(s);
    }
};
struct ofday {
    static parenlib::Sexp::t sexp_of(plinth::Ofday::t x);
    static plinth::Ofday::t of_sexp(const parenlib::Sexp::t& s) {
        return plinth::Ofday::t_of_sexp(s);
    }
};
struct percent {
    static parenlib::Sexp::t sexp_of(Percent::t x) { return Percent::sexp_of_t(x); }
    static Percent::t of_sexp(const parenlib::Sexp::t& s) { return Percent::t_of_sexp(s); }
};
template <typename C>
struct option {
    static parenlib::Sexp::t sexp_of(const std::optional<double>& x) {
        return parenlib::Conv::sexp_of_option(C::sexp_of, x);
    }
    static std::optional<double> of_sexp(const parenlib::Sexp::t& s) {
        return parenlib::Conv::option_of_sexp(C::of_sexp, s);
    }
};
using span_option = option<span>;
using time_option = option<time>;
using percent_option = option<percent>;

// The binary forms of times and times of day, checked on reading (a time of day also before it
// is sized or written).
struct time_form : wirepack::Bin<double> {
    static double read(wirepack::sptr_ptr c, wirepack::eptr e);
};
struct ofday_form : wirepack::Bin<double> {
    static int64_t size(const double& x);
    static wirepack::sptr write(wirepack::sptr p, wirepack::eptr e, const double& x);
    static double read(wirepack::sptr_ptr c, wirepack::eptr e);
};

}  // namespace tolvar::Field_conv

template <>
struct wirepack::detail::converter_form<tolvar::Field_conv::span, double> {
    using type = wirepack::Bin<double>;
};
template <>
struct wirepack::detail::converter_form<tolvar::Field_conv::time, double> {
    using type = tolvar::Field_conv::time_form;
};
template <>
struct wirepack::detail::converter_form<tolvar::Field_conv::ofday, double> {
    using type = tolvar::Field_conv::ofday_form;
};
template <>
struct wirepack::detail::converter_form<tolvar::Field_conv::percent, double> {
    using type = wirepack::Bin<double>;
};
template <typename C>
struct wirepack::detail::converter_form<tolvar::Field_conv::option<C>, std::optional<double>> {
    using type = wirepack::Form::option<wirepack::form_of_converter<C, double>>;
};
