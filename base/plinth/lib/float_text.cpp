// The float's text forms. Printing goes through std::to_chars and parsing through
// std::from_chars with strtod_l as the fallback, both independent of the process locale.

#include <charconv>
#include <clocale>
#include <cstdlib>

#include <locale.h>

#include "base/plinth/lib/detail/of_sexp.hpp"
#include "base/plinth/lib/float.hpp"
#include "base/plinth/lib/int_conversions.hpp"
#include "base/sexp/exception.hpp"

namespace plinth::Float {

namespace detail {

// The buffer is sized for the precisions used in this file, at most 20 significant digits plus
// sign, point and exponent.
std::string format_g(double x, int precision, bool upper) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, precision);
    std::string s(buf, r.ptr);
    // Letters occur only in an exponent, "inf" or "nan": 1e+20 becomes 1E+20.
    if (upper) {
        for (char& c : s) {
            if (c >= 'a' && c <= 'z') {
                c = static_cast<char>(c - 32);
            }
        }
    }
    return s;
}

// `precision` must not be negative, as it sizes the buffer; `to_string_hum` checks this before
// calling. The 330 covers the integer digits, sign and point with some to spare.
std::string format_f(double x, int64_t precision) {
    // The integer part of a finite double has at most 309 digits.
    std::string s(static_cast<size_t>(precision) + 330, '\0');
    auto r = std::to_chars(s.data(), s.data() + s.size(), x, std::chars_format::fixed,
                           static_cast<int>(precision));
    s.resize(static_cast<size_t>(r.ptr - s.data()));
    return s;
}

// Underscores are dropped wherever they stand, so "1_000" reads as 1000. The whole text must be a
// number; anything left over gives none.
std::optional<double> parse(std::string_view s) {
    std::string without;
    if (s.find('_') != std::string_view::npos) {
        without.reserve(s.size());
        for (char c : s) {
            if (c != '_') {
                without += c;
            }
        }
        // `s` now views `without`, which is declared outside this block so that it lives as long
        // as the view.
        s = without;
    }
    // Text made only of underscores also ends here. Without this test strtod_l would stop at once,
    // at the end of the empty text, and the result would pass as 0.
    if (s.empty()) {
        return std::nullopt;
    }
    double d = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), d);
    if (r.ec == std::errc() && r.ptr == s.data() + s.size()) {
        return d;
    }
    // The rest of the grammar (leading blanks, '+', hexadecimal, out-of-range magnitudes).
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    // strtod_l needs a terminating zero, which a view need not have. A zero byte inside the text
    // stops it early, and the length check below then refuses the text.
    const std::string z(s);
    char* end = nullptr;
    // Too large a magnitude is no error here: "1e999" reads as infinity.
    d = strtod_l(z.c_str(), &end, c_locale);
    if (end != z.c_str() + z.size()) {
        return std::nullopt;
    }
    return d;
}

}  // namespace detail

// A result of digits and '-' alone gets a final point so that it still looks like a float: 3 gives
// "3.", while "0.5", "1e+20" and "inf" stay as they are.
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
    if (auto d = detail::parse(s)) {
        return *d;
    }
    throw parenlib::Invalid_argument("Float.of_string " + std::string(s));
}

parenlib::Sexp::t sexp_of_t(t x) {
    // Twenty significant digits exceed the 17 that a double needs to be read back unchanged.
    return parenlib::Sexp::atom(detail::format_g(x, 20, true));
}

t t_of_sexp(const parenlib::Sexp::t& s) {
    if (!s.is_atom()) {
        plinth::detail::of_sexp_error("float_of_sexp: atom needed", s);
    }
    if (auto d = detail::parse(s.text())) {
        return *d;
    }
    plinth::detail::of_sexp_error("float_of_sexp: (Failure float_of_string)", s);
}

std::string to_string_hum(t x, hum_options options) {
    // Checked before the special values, so negative decimals raise even for nan.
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
    // With 0 decimals there is no point; `point` is then npos and `whole` takes the entire text.
    const std::string_view whole = std::string_view(s).substr(0, point);
    std::string_view decimals;
    if (point != std::string::npos) {
        decimals = std::string_view(s).substr(point + 1);
    }
    std::string r = Int_conversions::insert_delimiter(whole, options.delimiter);
    // With 2 decimals, 1234.50 keeps "5" and 7.00 keeps nothing, in which case the point is left
    // out too.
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
    // Eight significant digits: 1234567.891 gives "1234567.9".
    return detail::format_g(x, 8, true);
}

parenlib::Sexp::t sexp_of_t(t x) {
    return parenlib::Sexp::atom(to_string(x));
}

}  // namespace Brief

}  // namespace plinth::Float
