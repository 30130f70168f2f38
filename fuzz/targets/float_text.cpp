// The float's text forms: of_string (and the S-expression reader) accepts exactly what the
// C library's strtod consumes whole once underscores are dropped, with strtod's value, and
// otherwise fails with "Float.of_string <input>" (a conversion error for the reader); every
// printer writes the C library's text for its format; the S-expression atom reads back to
// the same double, and a grouped text of a value within half a million reads back to a value
// that prints the same.
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include <locale.h>

#include "base/plinth/lib/numbers/float.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/of_sexp_error.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

namespace Float = plinth::Float;

// The value strtod reads from the text without underscores, when it reads all of it.
std::optional<double> float_text_reference(std::string_view s) {
    std::string cleaned;
    for (char c : s) {
        if (c != '_') {
            cleaned += c;
        }
    }
    if (cleaned.empty() || cleaned.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    char* end = nullptr;
    const double x = std::strtod(cleaned.c_str(), &end);
    if (end != cleaned.c_str() + cleaned.size()) {
        return std::nullopt;
    }
    return x;
}

bool float_text_same(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) {
        return std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b);
    }
    return std::memcmp(&a, &b, sizeof a) == 0;
}

std::string float_text_printf(const char* format, double x, int precision) {
    char buf[2048];
    const int n = std::snprintf(buf, sizeof buf, format, precision, x);
    fuzz::require(n >= 0 && static_cast<std::size_t>(n) < sizeof buf, "the C text fits");
    return std::string(buf, static_cast<std::size_t>(n));
}

// `Float.to_string`: "%.12g", and a point after text of digits and '-' only.
std::string float_text_plain(double x) {
    std::string s = float_text_printf("%.*g", x, 12);
    if (s.find_first_not_of("-0123456789") == std::string::npos) {
        s += '.';
    }
    return s;
}

// `Float.to_string_hum` built from "%.*f" and the grouping rule.
std::string float_text_hum(double x, int decimals, bool strip_zero) {
    if (std::isnan(x)) {
        return "nan";
    }
    if (std::isinf(x)) {
        return x > 0 ? "inf" : "-inf";
    }
    const std::string s = float_text_printf("%.*f", x, decimals);
    const std::size_t point = s.find('.');
    std::string whole = s.substr(0, point);
    std::string fraction = point == std::string::npos ? "" : s.substr(point + 1);
    if (whole.size() > 3) {
        const std::string sign = whole[0] == '-' || whole[0] == '+' ? whole.substr(0, 1) : "";
        const std::string digits = whole.substr(sign.size());
        std::string grouped;
        for (std::size_t i = 0; i < digits.size(); ++i) {
            if (i > 0 && (digits.size() - i) % 3 == 0) {
                grouped += '_';
            }
            grouped += digits[i];
        }
        whole = sign + grouped;
    }
    if (strip_zero) {
        fraction.erase(fraction.find_last_not_of('0') + 1);
    }
    return fraction.empty() ? whole : whole + "." + fraction;
}

void float_text_prints(double x) {
    fuzz::require(Float::to_string(x) == float_text_plain(x), "to_string is %.12g");
    fuzz::require(Float::Brief::to_string(x) == float_text_printf("%.*G", x, 8),
                  "Brief.to_string is %.8G");
    const parenlib::Sexp::t atom = Float::sexp_of_t(x);
    fuzz::require(atom.is_atom() && atom.text() == float_text_printf("%.*G", x, 20),
                  "the S-expression is the atom of %.20G");
    fuzz::require(float_text_same(Float::t_of_sexp(atom), x),
                  "the S-expression reads back to the same double");
    for (int decimals : {0, 3, 17}) {
        for (bool strip_zero : {false, true}) {
            fuzz::require(
                Float::to_string_hum(x, {.decimals = decimals, .strip_zero = strip_zero}) ==
                    float_text_hum(x, decimals, strip_zero),
                "to_string_hum is %.*f grouped");
        }
    }
    if (std::fabs(x) <= 500000) {
        const std::string hum = Float::to_string_hum(x);
        fuzz::require(Float::to_string_hum(Float::of_string(hum)) == hum,
                      "a grouped text reads back to a value that prints the same");
    }
}

}  // namespace

CHOMPLET_FUZZ_TARGET(float_text) {
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    uselocale(c_locale);
    const std::optional<double> reference = float_text_reference(input);
    std::optional<double> read;
    try {
        read = Float::of_string(input);
    } catch (const parenlib::Invalid_argument& e) {
        fuzz::require(e.message() == "Float.of_string " + std::string(input),
                      "of_string fails naming the input");
    }
    fuzz::require(read.has_value() == reference.has_value() &&
                      (!read || float_text_same(*read, *reference)),
                  "of_string reads what strtod reads, with its value");
    try {
        const double x = Float::t_of_sexp(parenlib::Sexp::atom(std::string(input)));
        fuzz::require(read && float_text_same(x, *read), "an atom reads as its text does");
    } catch (const parenlib::Conv::Of_sexp_error&) {
        fuzz::require(!read, "an atom is refused as its text is");
    }
    if (read) {
        fuzz::require(float_text_same(Float::Brief::of_string(input), *read),
                      "Brief reads as the float does");
        float_text_prints(*read);
    }
    // The input's first eight bytes as a double, to reach every bit pattern.
    if (input.size() >= sizeof(double)) {
        double x = 0;
        std::memcpy(&x, input.data(), sizeof x);
        float_text_prints(x);
    }
}
