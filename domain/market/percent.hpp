#pragma once

// A proportion stored as the fraction itself (1.0 is one hundred per cent), written as a
// multiple ("4.5x"), a percentage ("37.5%") or in basis points ("2bp"), whichever reads best
// for its size. Order, equality and the binary form are the float's; the forms are frozen.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/plinth/extended/lib/core/float_comparable.hpp"
#include "base/plinth/lib/containers/comparable.hpp"
#include "base/plinth/lib/numbers/float.hpp"
#include "base/sexp/core/sexp.hpp"

namespace tolvar::Percent {

using t = double;

inline constexpr t of_float(double x) {
    return x;
}
inline constexpr double to_float(t x) {
    return x;
}
inline constexpr t of_bp(double x) {
    return x / 10000.0;
}
inline constexpr double to_bp(t x) {
    return 10000.0 * x;
}
inline constexpr t of_bp_int(int64_t n) {
    return static_cast<double>(n) / 10000.0;
}
// Truncated toward zero; Invalid_argument "Float.to_int on nan or inf".
int64_t to_bp_int(t x);

// "%.6G" of the value in the unit its magnitude picks, then "x", "%" or "bp"; zero is "0x".
std::string to_string(t x);
// The number before a lower-case suffix "x", "%" or "bp" (tested in that order); Failure
// "Percent.of_string: must end in x, %, or bp: <text>" without one. NaN and the infinities
// are refused with the strict float reader's conversion error.
t of_string(std::string_view s);
// As `of_string`, accepting NaN and the infinities.
t of_string_allow_nan_and_inf(std::string_view s);

// The atom of `to_string`; an atom is read with `of_string`, a list is a conversion error.
parenlib::Sexp::t sexp_of_t(t x);
t t_of_sexp(const parenlib::Sexp::t& s);
// Any S-expression in machine form, read with `of_string_allow_nan_and_inf`.
t t_of_sexp_allow_nan_and_inf(const parenlib::Sexp::t& s);

// The float's total order (NaNs equal, below every number), and the float module's comparison
// group on percentages: `ge` ... `ne`, `equal`, `min`, `max` and `between` IEEE (NaN gives
// false, `nan`), `ascending`, `descending`, the comparator, maps and sets by the total order;
// the maps and sets are the float's.
using plinth::Float::compare;
using description = plinth::Float::description;
struct float_description : description {
    using Containers = plinth::Comparable::Make<description>;
    static double to_float(const t& x) { return x; }
    static const t& nan() { return plinth::Float::nan; }
};
PLINTH_COMPARABLE(plinth_extended::Float_comparable::Make<float_description>);

namespace Stable::V1 {
using Percent::compare;
using Percent::sexp_of_t;
using Percent::t;
using Percent::t_of_sexp;
}  // namespace Stable::V1

}  // namespace tolvar::Percent
