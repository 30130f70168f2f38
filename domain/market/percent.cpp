/*
 * Reads and writes ratios as text with a unit suffix: x for the plain number, % for hundredths and
 * bp for ten-thousandths. Writing picks the unit by magnitude, while both readers share one suffix
 * parser and differ in the number reader they pass it.
 */
#include "domain/market/percent.hpp"

#include <cmath>

#include "base/plinth/lib/core/sexpable.hpp"
#include "base/plinth/lib/prelude/common.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/format.hpp"
#include "base/sexp/core/printer.hpp"
#include "domain/forms/text_description.hpp"

namespace tolvar::Percent {

namespace {

// The float reader that refuses NaN and the infinities with the decimal reader's error.
double percent_strict_float(std::string_view text) {
    return plinth::Common::decimal_of_sexp(parenlib::Sexp::atom(std::string(text)));
}

template <typename Reader>
t percent_parse(std::string_view s, Reader&& read) {
    if (auto n = plinth::String::chop_suffix(s, "x")) {
        return read(*n);
    }
    if (auto n = plinth::String::chop_suffix(s, "%")) {
        return read(*n) * 0.01;
    }
    if (auto n = plinth::String::chop_suffix(s, "bp")) {
        return read(*n) / 10000.0;
    }
    throw parenlib::Failure("Percent.of_string: must end in x, %, or bp: " + std::string(s));
}

using percent_stringable = Text_description<t, &Percent::to_string, &Percent::of_string>;

}  // namespace

int64_t to_bp_int(t x) {
    return plinth::Float::to_int(10000.0 * x);
}

std::string to_string(t x) {
    const double a = std::fabs(x);
    // Negative zero is caught here too, so it loses its sign.
    if (a == 0.0) {
        return "0x";
    }
    // By size, 1.5 gives "1.5x", 0.05 gives "5%" and 0.0025 gives "25bp". Six significant digits
    // are kept, so 1.2345678 becomes "1.23457x" and does not read back exactly.
    if (a >= 1.0) {
        return parenlib::format("%.6G", x) + "x";
    }
    if (a >= 0.01) {
        return parenlib::format("%.6G", 100.0 * x) + "%";
    }
    // NaN also ends up here, as it fails each comparison above.
    return parenlib::format("%.6G", 10000.0 * x) + "bp";
}

t of_string(std::string_view s) {
    return percent_parse(s, percent_strict_float);
}
t of_string_allow_nan_and_inf(std::string_view s) {
    return percent_parse(s, [](std::string_view n) { return plinth::Float::of_string(n); });
}

parenlib::Sexp::t sexp_of_t(t x) {
    return plinth::Sexpable::Of_stringable<percent_stringable>::sexp_of_t(x);
}
t t_of_sexp(const parenlib::Sexp::t& s) {
    return plinth::Sexpable::Of_stringable<percent_stringable>::t_of_sexp(s);
}
t t_of_sexp_allow_nan_and_inf(const parenlib::Sexp::t& s) {
    // A list is not refused as such: its text ends in ")", so it fails the suffix test.
    return of_string_allow_nan_and_inf(parenlib::Sexp::to_string_mach(s));
}

}  // namespace tolvar::Percent
