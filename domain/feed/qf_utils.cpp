#include "domain/feed/qf_utils.hpp"

#include <string>

#include "base/plinth/lib/numbers/float.hpp"
#include "base/sexp/conv.hpp"
#include "base/sexp/exception.hpp"

namespace tolvar::Qf_utils {

int64_t size_of_string_exn(std::string_view text) {
    try {
        const int64_t n = parenlib::Conv::int_of_string(text);
        if (n >= 0) {
            return n;
        }
    } catch (const parenlib::Failure&) {
        // Beyond 63 bits, or wrapped negative by a base prefix: the 64-bit reading decides.
    }
    const int64_t n = parenlib::Conv::int64_of_string(text);
    if (n < 0) {
        throw parenlib::Invalid_argument("size_of_string: negative size: " + std::to_string(n));
    }
    return n > max_size_int64 ? max_size : n;
}

double float_of_frac_exn(std::string_view text) {
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) {
        throw parenlib::Invalid_argument("float_of_frac: " + std::string(text));
    }
    const int64_t den = parenlib::Conv::int_of_string(text.substr(slash + 1));
    const int64_t num = parenlib::Conv::int_of_string(text.substr(0, slash));
    return static_cast<double>(num) / static_cast<double>(den);
}

double float_of_term_exn(std::string_view text) {
    if (text.find('/') != std::string_view::npos) {
        return float_of_frac_exn(text);
    }
    return plinth::Float::of_string(text);
}

double price_of_string_exn(std::string_view text) {
    const std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos) {
        return float_of_term_exn(text);
    }
    const double frac = float_of_frac_exn(text.substr(blank + 1));
    const std::string_view whole_text = text.substr(0, blank);
    const auto whole = static_cast<double>(parenlib::Conv::int_of_string(whole_text));
    // "-0 3/8" has a zero whole part and is still negative.
    return whole_text.starts_with('-') ? whole - frac : whole + frac;
}

}  // namespace tolvar::Qf_utils
