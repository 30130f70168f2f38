#pragma once

// A float written with a leading "#" mark ("#1.5") and read back with or without it. Apart
// from its text forms it is a float: the float module's operations apply to its number, and
// the binary form is the float's 8 bytes, unaffected by the mark.

#include <atomic>
#include <compare>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "base/plinth/lib/numbers/float.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"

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

// The rest of the float module, on the marked float's number; failures carry the float
// module's texts ("Float.to_int on nan or inf", "Float.iround_up_exn: Unable to handle NaN").

// NaN when either is NaN; the second argument on ties.
inline t min(t a, t b) {
    return t{plinth::Float::min(a.value, b.value)};
}
inline t max(t a, t b) {
    return t{plinth::Float::max(a.value, b.value)};
}
inline bool between(t x, t low, t high) {
    return plinth::Float::between(x.value, low.value, high.value);
}

inline t of_int(int64_t n) {
    return t{plinth::Float::of_int(n)};
}
inline int64_t to_int(t x) {
    return plinth::Float::to_int(x.value);
}
inline t of_int64(int64_t n) {
    return t{plinth::Float::of_int64(n)};
}
inline int64_t to_int64(t x) {
    return plinth::Float::to_int64(x.value);
}
inline std::optional<int64_t> iround_towards_zero(t x) {
    return plinth::Float::iround_towards_zero(x.value);
}
inline std::optional<int64_t> iround_down(t x) {
    return plinth::Float::iround_down(x.value);
}
inline std::optional<int64_t> iround_up(t x) {
    return plinth::Float::iround_up(x.value);
}
inline std::optional<int64_t> iround_nearest(t x) {
    return plinth::Float::iround_nearest(x.value);
}
inline int64_t iround_towards_zero_exn(t x) {
    return plinth::Float::iround_towards_zero_exn(x.value);
}
inline int64_t iround_down_exn(t x) {
    return plinth::Float::iround_down_exn(x.value);
}
inline int64_t iround_up_exn(t x) {
    return plinth::Float::iround_up_exn(x.value);
}
inline int64_t iround_nearest_exn(t x) {
    return plinth::Float::iround_nearest_exn(x.value);
}

inline t round_down(t x) {
    return t{plinth::Float::round_down(x.value)};
}
inline t round_up(t x) {
    return t{plinth::Float::round_up(x.value)};
}
inline t round_towards_zero(t x) {
    return t{plinth::Float::round_towards_zero(x.value)};
}
// Halves go up.
inline t round_nearest(t x) {
    return t{plinth::Float::round_nearest(x.value)};
}
inline t round(t x) {
    return round_nearest(x);
}

inline plinth::Float::Class::t classify(t x) {
    return plinth::Float::classify(x.value);
}
inline bool is_nan(t x) {
    return plinth::Float::is_nan(x.value);
}
inline bool is_inf(t x) {
    return plinth::Float::is_inf(x.value);
}
inline bool is_finite(t x) {
    return plinth::Float::is_finite(x.value);
}

// The float's hash: the zeros hash alike, and so do the NaNs.
inline int64_t hash(t x) {
    return plinth::Float::hash(x.value);
}

// Keys of maps, sets and tables in the float order, written and read in the marked text form.
struct description {
    using t = Mfloat::t;
    static int compare(const t& a, const t& b) { return Mfloat::compare(a, b); }
    static int64_t hash(const t& x) { return Mfloat::hash(x); }
    static parenlib::Sexp::t sexp_of_t(const t& x) { return Mfloat::sexp_of_t(x); }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return Mfloat::t_of_sexp(s); }
};
PLINTH_KEYED_CONTAINERS()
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
