#pragma once

// A quantity of bytes that remembers the unit it prefers to be shown in. The byte count is
// the value: comparison, equality and hash look at it alone; the unit steers printing.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/plinth/lib/containers/comparable.hpp"
#include "base/plinth/lib/containers/detail/keyed.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth::Byte_units {

namespace Measure {
enum class t { Bytes, Kilobytes, Megabytes, Gigabytes, Words };
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::poly_enumeration<t>("byte_units.Measure.t", "Bytes", "Kilobytes", "Megabytes",
                                         "Gigabytes", "Words");
}
// The unit's name as an atom.
parenlib::Sexp::t sexp_of_t(t m);
// An atom naming a unit (capitalised as the constructors); otherwise Of_sexp_error with
// "byte_units.Measure.t_of_sexp: ..." as for any polymorphic variant.
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
}  // namespace Measure

struct t {
    Measure::t preferred_measure;
    double bytes;
};

// `n` units of `m`, preferring `m`.
t create(Measure::t m, double n);
inline double bytes(const t& x) {
    return x.bytes;
}
double kilobytes(const t& x);
double megabytes(const t& x);
double gigabytes(const t& x);
double words(const t& x);

// Sums and differences prefer the smaller unit (Bytes < Words < Kilobytes < Megabytes <
// Gigabytes); scaling keeps the unit. IEEE rules throughout, no failure.
t operator+(const t& a, const t& b);
t operator-(const t& a, const t& b);
t operator*(const t& a, double f);
t operator/(const t& a, double f);

// "%g" of the number of preferred units, then the unit's letter: 1.5k, 1e+06b.
std::string to_string(const t& x);
// A number (as Float.of_string reads it) and a unit letter b, k, m, g or w in either case.
// Failures raise Invalid_argument "'<s>' passed to Byte_units.of_string - too short",
// "... - <number> cannot be converted to float " or "... - illegal extension <letter>".
t of_string(std::string_view s);
// The list of the unit's name and the number of preferred units: (Kilobytes 1.5).
parenlib::Sexp::t sexp_of_t(const t& x);
// An atom read by `of_string`, or a list (Unit number).
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});

// Float.compare on the byte counts: the order from which the comparison group below is made.
int64_t compare(const t& a, const t& b);
inline bool operator==(const t& a, const t& b) {
    return compare(a, b) == 0;
}
// Float.hash of the byte count, so that quantities equal under `compare` hash alike.
int64_t hash(const t& x);

// The key description of maps, sets and hash tables: the byte count alone.
struct description {
    using t = Byte_units::t;
    static int compare(const t& a, const t& b) {
        return static_cast<int>(Byte_units::compare(a, b));
    }
    static int64_t hash(const t& x) { return Byte_units::hash(x); }
    static parenlib::Sexp::t sexp_of_t(const t& x) { return Byte_units::sexp_of_t(x); }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return Byte_units::t_of_sexp(s); }
};
// `ge` ... `between`, `Replace_polymorphic_compare`, the comparator, `Map` and `Set`.
PLINTH_COMPARABLE(plinth::Comparable::Make<description>);
PLINTH_HASHABLE(description);

}  // namespace plinth::Byte_units
