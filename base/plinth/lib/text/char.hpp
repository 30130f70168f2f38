#pragma once

// One byte, code 0..255, no encoding assumed. Classification is ASCII-only; case mapping also
// covers the ISO 8859-1 letters. Ordered by code (`compare`; the builtin operators on `char`
// are signed and do not give this order), hashed to the code.

#include <cstdint>
#include <optional>
#include <string>

#include "base/plinth/lib/containers/comparable.hpp"
#include "base/plinth/lib/containers/detail/keyed.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/wirepack/lib/binable.hpp"

namespace plinth::Char {

using t = char;

inline constexpr t min_char = '\0';
inline constexpr t max_char = static_cast<char>(255);

// The code, 0..255.
constexpr int64_t to_int(t c) {
    return static_cast<unsigned char>(c);
}
// The character of code `n`, or none outside 0..255.
std::optional<t> of_int(int64_t n);
// As `of_int`; outside 0..255 raises Failure "Char.of_int_exn got integer out of range: <n>".
t of_int_exn(int64_t n);
// Requires: 0 <= n <= 255 (otherwise the low byte of `n`).
constexpr t unsafe_of_int(int64_t n) {
    return static_cast<char>(static_cast<unsigned char>(n));
}

// The one-byte string.
std::string to_string(t c);
// The display form: \' \\ \b \t \n \r, a printable byte itself, else \ and three digits.
std::string escaped(t c);

// Adds 32 to 65..90, 192..214, 216..222.
constexpr t lowercase(t c) {
    const int64_t n = to_int(c);
    return (n >= 65 && n <= 90) || (n >= 192 && n <= 214) || (n >= 216 && n <= 222)
               ? unsafe_of_int(n + 32)
               : c;
}
// Subtracts 32 from 97..122, 224..246, 248..254.
constexpr t uppercase(t c) {
    const int64_t n = to_int(c);
    return (n >= 97 && n <= 122) || (n >= 224 && n <= 246) || (n >= 248 && n <= 254)
               ? unsafe_of_int(n - 32)
               : c;
}

constexpr bool is_digit(t c) {
    return c >= '0' && c <= '9';
}
constexpr bool is_lowercase(t c) {
    return c >= 'a' && c <= 'z';
}
constexpr bool is_uppercase(t c) {
    return c >= 'A' && c <= 'Z';
}
constexpr bool is_alpha(t c) {
    return is_lowercase(c) || is_uppercase(c);
}
constexpr bool is_alphanum(t c) {
    return is_alpha(c) || is_digit(c);
}
// 32..126, whatever the locale.
constexpr bool is_print(t c) {
    return to_int(c) >= 32 && to_int(c) <= 126;
}
// Space, newline, tab and carriage return only.
constexpr bool is_whitespace(t c) {
    return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

// The digit's value 0..9, or none.
std::optional<int64_t> get_digit(t c);
// As `get_digit`; otherwise raises Failure "Char.get_digit_exn '<escaped>': not a digit".
int64_t get_digit_exn(t c);

// The one-character atom.
parenlib::Sexp::t sexp_of_t(t c);
// An atom of exactly one byte; otherwise Of_sexp_error "char_of_sexp: atom needed" (a list) or
// "char_of_sexp: atom string must contain one character only".
t t_of_sexp(const parenlib::Sexp::t& s);
// The nine binary converters: the byte itself.
using Bin_io = wirepack::Binable::S<t>;

// The code difference, not clamped (-2 for 'a' against 'c'): the order from which the
// comparison group below is made.
constexpr int compare(const t& a, const t& b) {
    return static_cast<int>(to_int(a) - to_int(b));
}
// The code.
constexpr int64_t hash(t c) {
    return to_int(c);
}

// The key description of maps, sets and hash tables.
struct description {
    using t = char;
    static constexpr int compare(const t& a, const t& b) { return Char::compare(a, b); }
    static int64_t hash(const t& c) { return Char::hash(c); }
    static parenlib::Sexp::t sexp_of_t(const t& c) { return Char::sexp_of_t(c); }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return Char::t_of_sexp(s); }
};
// `ge` ... `between`, `Replace_polymorphic_compare`, the comparator, `Map` and `Set`, all in
// the code order; `min` and `max` return the first argument on a tie.
PLINTH_COMPARABLE(plinth::Comparable::Make<description>);
PLINTH_HASHABLE(description);

namespace detail {
// Whether the C library, under the environment's character-classification locale (set once
// per process on first use), calls the byte printable.
bool is_printable_in_locale(t c);
}  // namespace detail

}  // namespace plinth::Char
