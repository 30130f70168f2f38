#pragma once

// The day of the week: a native integer 0..6, Sunday first, named "SUN" .. "SAT". Compared,
// hashed and stored as the integer; only its S-expression is the name.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/plinth/lib/containers/detail/keyed.hpp"
#include "base/plinth/lib/numbers/nativeint.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/wirepack/lib/binable.hpp"

namespace plinth::Weekday {

using t = int64_t;

inline constexpr t sun = 0;
inline constexpr t mon = 1;
inline constexpr t tue = 2;
inline constexpr t wed = 3;
inline constexpr t thu = 4;
inline constexpr t fri = 5;
inline constexpr t sat = 6;
inline constexpr int64_t num_days = 7;

// The seven days as an enumeration, in the same order.
enum class day { Sun, Mon, Tue, Wed, Thu, Fri, Sat };

// Raises Assert_failure unless 0 <= w < 7.
void invariant(t w);
std::optional<t> of_int(int64_t i);
// Failure "Weekday.of_int_exn %d" outside 0..6.
t of_int_exn(int64_t i);
inline constexpr int64_t to_int(t w) {
    return w;
}
// Requires: 0 <= w < 7 (Invalid_argument "index out of bounds" otherwise).
std::string to_string(t w);
// Any letter case of the name; Failure "Invalid weekday: %s" with the text as given.
t of_string(std::string_view s);
// Requires: 0 <= w < 7 (Invalid_argument "index out of bounds" otherwise).
day get(t w);
inline constexpr t create(day d) {
    return static_cast<t>(d);
}
// (w + i) mod 7, non-negative.
t shift(t w, int64_t i);
inline constexpr bool is_sun_or_sat(t w) {
    return w == sun || w == sat;
}

// The name atom.
parenlib::Sexp::t sexp_of_t(t w);
// An atom read with `of_string` (its Failure unwrapped); a list raises the conversion error
// "Sexpable.Of_stringable.t_of_sexp expected an atom, but got a list".
t t_of_sexp(const parenlib::Sexp::t& s);
// The nine binary converters: the native integer's.
using Bin_io = wirepack::Binable::S<t>;

// Compared and hashed as the native integer: the comparison group, maps, sets and tables are
// the native integer's, so their keys are written as the number 0..6, not the name.
using Nativeint::compare;
using Nativeint::hash;
PLINTH_COMPARISONS(Nativeint::Comparisons);
PLINTH_MAP_AND_SET(plinth::Comparable::Map_and_set_with_bin_io<Nativeint::description>);
PLINTH_HASHABLE_BINABLE(::plinth::Nativeint::description);

// The frozen forms: the name atom and the native integer's binary form.
namespace Stable::V1 {
using Weekday::Bin_io;
using Weekday::sexp_of_t;
using Weekday::t;
using Weekday::t_of_sexp;
}  // namespace Stable::V1

}  // namespace plinth::Weekday
