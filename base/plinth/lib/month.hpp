#pragma once

// The twelve months, Jan first: position 0..11 (the order), number 1..12 (`to_int`) and the
// name "Jan" .. "Dec" (text and S-expression).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/sexp/sexp.hpp"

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

inline int compare(t a, t b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

}  // namespace plinth::Month
