#pragma once

// The twelve months, Jan first: position 0..11 (the order), number 1..12 (`to_int`) and the
// name "Jan" .. "Dec" (text and S-expression).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/plinth/lib/containers/comparable.hpp"
#include "base/plinth/lib/containers/detail/keyed.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth::Month {

enum class t { Jan, Feb, Mar, Apr, May, Jun, Jul, Aug, Sep, Oct, Nov, Dec };

inline constexpr int64_t num_months = 12;
inline constexpr std::array<t, 12> all = {t::Jan, t::Feb, t::Mar, t::Apr, t::May, t::Jun,
                                          t::Jul, t::Aug, t::Sep, t::Oct, t::Nov, t::Dec};

// 1 → Jan .. 12 → Dec; Failure "Month.of_int_exn %d" otherwise.
t of_int_exn(int64_t n);
std::optional<t> of_int(int64_t n);
inline constexpr int64_t to_int(t m) {
    return static_cast<int64_t>(m) + 1;
}
// The month `i` months later (earlier for negative i), cycling through the year.
t shift(t m, int64_t i);

std::string to_string(t m);
// The name, all lower case or all upper case (Jan, jan, JAN); Failure "Invalid month: %s".
t of_string(std::string_view s);

// The name atom.
parenlib::Sexp::t sexp_of_t(t m);
// The name, or the name with a lower-case first letter; conversion errors name
// "month.Stable.V1.t".
t t_of_sexp(const parenlib::Sexp::t& s);

// The order of the positions, -1, 0 or 1: the order from which the comparison group below is
// made (the builtin operators on `t` agree with it).
inline int compare(t a, t b) {
    return a < b ? -1 : a > b ? 1 : 0;
}
// The number, `to_int`.
inline int64_t hash(t m) {
    return to_int(m);
}

// Hash tables and hash sets: hashed by number, keys written by name.
struct description {
    using t = Month::t;
    static int compare(const t& a, const t& b) { return Month::compare(a, b); }
    static int64_t hash(const t& m) { return Month::hash(m); }
    static parenlib::Sexp::t sexp_of_t(const t& m) { return Month::sexp_of_t(m); }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return Month::t_of_sexp(s); }
};
// Maps and sets: keys written as the position 0..11; read as an integer (through
// `of_int_exn` of i + 1, so 12 fails as month 13) or, when not one, as a name.
struct key_description {
    using t = Month::t;
    static int compare(const t& a, const t& b) { return Month::compare(a, b); }
    static int64_t hash(const t& m) { return Month::hash(m); }
    static parenlib::Sexp::t sexp_of_t(const t& m);
    static t t_of_sexp(const parenlib::Sexp::t& s);
};
// `ge` ... `between`, `Replace_polymorphic_compare`, the comparator, `Map` and `Set`, keyed in
// the position form.
PLINTH_COMPARABLE(plinth::Comparable::Make<key_description>);
PLINTH_HASHABLE(description);

}  // namespace plinth::Month
