// The float's text forms. The fixed conversions "%.Ng" and "%.Nf" are std::to_chars, which
// formats as printf does in the C locale; parsing tries std::from_chars on the plain decimal
// forms and hands everything else to the S-expression library's float parser (strtod in the
// C locale). Neither depends on the process locale.

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cstdlib>

#include <locale.h>

#include "base/plinth/lib/numbers/float.hpp"
#include "base/plinth/lib/numbers/int_conversions.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth::Float {

namespace detail {

std::string format_g(double x, int precision, bool upper) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, precision);
    std::string s(buf, r.ptr);
    if (upper) {
        for (char& c : s) {
            if (c >= 'a' && c <= 'z') {
                c = static_cast<char>(c - 32);
            }
        }
    }
    return s;
}

std::string format_f(double x, int64_t precision) {
    // A double's exact decimal expansion has at most 1074 digits after the point, so every
    // further digit is a zero and is appended rather than asked of the conversion.
    constexpr int64_t exact_digits = 1074;
    const int64_t asked = std::min(precision, exact_digits);
    // The integer part of a finite double has at most 309 digits.
    std::string s(static_cast<size_t>(asked) + 330, '\0');
    auto r = std::to_chars(s.data(), s.data() + s.size(), x, std::chars_format::fixed,
                           static_cast<int>(asked));
    s.resize(static_cast<size_t>(r.ptr - s.data()));
    if (precision > asked && is_finite(x)) {
        s.append(static_cast<size_t>(precision - asked), '0');
    }
    return s;
}

double parse(std::string_view s) {
    double d = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), d);
    if (!s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size()) {
        return d;
    }
    // Underscores, leading blanks, '+', hexadecimal, magnitudes beyond the double range and
    // rejected texts.
    return parenlib::Conv::float_of_string(s);
}

}  // namespace detail

std::string to_string(t x) {
    std::string s = detail::format_g(x, 12, false);
    for (char c : s) {
        if (c != '-' && (c < '0' || c > '9')) {
            return s;
        }
    }
    s += '.';
    return s;
}

t of_string(std::string_view s) {
    try {
        return detail::parse(s);
    } catch (const parenlib::Failure&) {
        // The grammar's own failure is replaced by one naming the input.
        throw parenlib::Invalid_argument("Float.of_string " + std::string(s));
    }
}

parenlib::Sexp::t sexp_of_t(t x) {
    return parenlib::Conv::sexp_of_float(x);
}

t t_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::Conv::float_of_sexp(s);
}

parenlib::Sexp::t description::sexp_of_t(const t& x) {
    return Float::sexp_of_t(x);
}
description::t description::t_of_sexp(const parenlib::Sexp::t& s) {
    return Float::t_of_sexp(s);
}

std::string to_string_hum(t x, hum_options options) {
    if (options.decimals < 0) {
        throw parenlib::Invalid_argument("to_string_hum: invalid argument ~decimals=" +
                                         std::to_string(options.decimals));
    }
    if (is_nan(x)) {
        return "nan";
    }
    if (is_inf(x)) {
        return robustly_gt(x, 0.0) ? "inf" : "-inf";
    }
    const std::string s = detail::format_f(x, options.decimals);
    const size_t point = s.find('.');
    const std::string_view whole = std::string_view(s).substr(0, point);
    std::string_view decimals;
    if (point != std::string::npos) {
        decimals = std::string_view(s).substr(point + 1);
    }
    std::string r = Int_conversions::insert_delimiter(whole, options.delimiter);
    if (options.strip_zero) {
        while (!decimals.empty() && decimals.back() == '0') {
            decimals.remove_suffix(1);
        }
    }
    if (!decimals.empty()) {
        r += '.';
        r += decimals;
    }
    return r;
}

namespace Brief {

std::string to_string(t x) {
    return detail::format_g(x, 8, true);
}

parenlib::Sexp::t sexp_of_t(t x) {
    return parenlib::Sexp::atom(to_string(x));
}

}  // namespace Brief

}  // namespace plinth::Float
