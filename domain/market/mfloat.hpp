#pragma once

// A float written with a leading "#" mark ("#1.5") and read back with or without it. Apart
// from its text forms it is a float: the binary form is the float's 8 bytes, unaffected by
// the mark.

#include <atomic>
#include <compare>
#include <ostream>
#include <string>
#include <string_view>

#include "base/sexp/sexp.hpp"
#include "base/sexp/tag.hpp"

namespace tolvar::Mfloat {

struct t {
    double value = 0.0;
    auto operator<=>(const t&) const = default;
};

inline constexpr t of_float(double x) {
    return t{x};
}
inline constexpr double to_float(t x) {
    return x.value;
}
inline constexpr t zero{0.0};
// The product of the two numbers.
inline constexpr t create(double a, double b) {
    return t{a * b};
}
// `+~`, `-~`, `*~`, `/~`.
inline constexpr t operator+(t a, t b) {
    return t{a.value + b.value};
}
inline constexpr t operator-(t a, t b) {
    return t{a.value - b.value};
}
inline constexpr t operator*(t a, t b) {
    return t{a.value * b.value};
}
inline constexpr t operator/(t a, t b) {
    return t{a.value / b.value};
}
t abs(t x);

// Whether `to_string` writes the mark; true at start, changed by no unit of the library.
inline std::atomic<bool> write_hash_mark{true};

// "#" and the float text ("#1.5", "#2.", "#1e+20"), or the float text alone while
// `write_hash_mark` is false.
std::string to_string(t x);
// One leading "#" removed if present, the rest read as a float (NaN and the infinities too);
// Invalid_argument "Float.of_string <text without its mark>".
t of_string(std::string_view s);
// The atom of `to_string`; an atom is read with `of_string`, a list is a conversion error.
parenlib::Sexp::t sexp_of_t(t x);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
void pp(std::ostream& out, t x);

// The float order (NaN equal to itself and below every number).
int compare(t a, t b);
// The operator section.
namespace Operators {
using Mfloat::operator+;
using Mfloat::operator-;
using Mfloat::operator*;
using Mfloat::operator/;
}  // namespace Operators

namespace detail {
// Registers the printer's name; called by the library's `init`.
void init();
}  // namespace detail

}  // namespace tolvar::Mfloat
