/*
 * Converts single bytes to and from codes, digit values, display text and S-expressions. The
 * optional-returning functions report bad input as an empty result, and their `_exn` partners
 * raise Failure. `escaped` relies on a table of printable bytes built once from the environment's
 * locale, so its output can vary between environments.
 */
#include "base/plinth/lib/text/char.hpp"

#include <array>
#include <cctype>
#include <clocale>

#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth::Char {

namespace detail {

bool is_printable_in_locale(t c) {
    // Built once: the locale category is set from the environment on first use, as the
    // display forms are defined by the process's locale.
    static const std::array<bool, 256> table = [] {
        // This changes the character classification of the whole process, and must come before the
        // loop that queries it.
        std::setlocale(LC_CTYPE, "");
        std::array<bool, 256> a{};
        for (int i = 0; i < 256; ++i) {
            a[static_cast<size_t>(i)] = std::isprint(i) != 0;
        }
        return a;
    }();
    // `to_int` gives 0..255 even where `char` is signed, so the index cannot be negative.
    return table[static_cast<size_t>(to_int(c))];
}

}  // namespace detail

std::optional<t> of_int(int64_t n) {
    if (n < 0 || n > 255) {
        return std::nullopt;
    }
    return unsafe_of_int(n);
}

t of_int_exn(int64_t n) {
    if (n < 0 || n > 255) {
        throw parenlib::Failure("Char.of_int_exn got integer out of range: " + std::to_string(n));
    }
    return unsafe_of_int(n);
}

std::string to_string(t c) {
    return std::string(1, c);
}

std::string escaped(t c) {
    switch (c) {
    case '\'':
        return "\\'";
    case '\\':
        return "\\\\";
    case '\b':
        return "\\b";
    case '\t':
        return "\\t";
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    default:
        break;
    }
    if (detail::is_printable_in_locale(c)) {
        return std::string(1, c);
    }
    // Three decimal digits, padded with zeros: code 7 gives \007.
    const int64_t n = to_int(c);
    return {'\\', static_cast<char>('0' + n / 100), static_cast<char>('0' + n / 10 % 10),
            static_cast<char>('0' + n % 10)};
}

std::optional<int64_t> get_digit(t c) {
    if (!is_digit(c)) {
        return std::nullopt;
    }
    return to_int(c) - '0';
}

int64_t get_digit_exn(t c) {
    if (!is_digit(c)) {
        throw parenlib::Failure("Char.get_digit_exn '" + escaped(c) + "': not a digit");
    }
    return to_int(c) - '0';
}

parenlib::Sexp::t sexp_of_t(t c) {
    return parenlib::Conv::sexp_of_char(c);
}

t t_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::Conv::char_of_sexp(s);
}

}  // namespace plinth::Char
