#pragma once

// Times of day: seconds since the start of the day as a double, 0 to 86400 inclusive (86400
// is the end of the day, 24:00:00.000000). Text HH:MM:SS.mmmuuu; tolerant comparison within
// one microsecond.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/plinth/lib/containers/detail/keyed.hpp"
#include "base/plinth/lib/numbers/float.hpp"
#include "base/plinth/lib/numbers/float_robust_compare.hpp"
#include "base/plinth/lib/time/span.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/wirepack/lib/binable.hpp"

namespace parenlib::Pretty {
class t;
}  // namespace parenlib::Pretty

namespace plinth::Ofday {

using t = double;

inline constexpr t start_of_day = 0.0;
inline constexpr t end_of_day = 86400.0;

// The float's comparison group (IEEE operators, `min` and `max` giving `nan`) and hash.
using Float::compare;
using Float::hash;
PLINTH_COMPARISONS(plinth::Float::Comparisons);

// Tolerant comparisons, tolerance 1e-6 seconds.
struct robust_desc {
    static constexpr double comparison_tolerance = 1e-6;
};
// `Robust::robustly_ge` and the rest (>=., <=., =., >., <., <>., robustly_compare).
using Robust = Float_robust_compare::Make<robust_desc>;

// The time of day `s` seconds after midnight. Invalid_argument
// "Ofday.of_span_since_start_of_day: NaN value" / "...: infinite value", or
// "Ofday out of range: %f" outside [0, 86400].
t of_span_since_start_of_day(Span::t s);
inline t of_float(double x) {
    return of_span_since_start_of_day(x);
}
inline constexpr Span::t to_span_since_start_of_day(t x) {
    return x;
}

// hours·3600 + minutes·60 + seconds + ms·0.001 + us·1e-6, then the range check only.
struct create_args {
    int64_t hours = 0;
    int64_t minutes = 0;
    int64_t seconds = 0;
    int64_t milliseconds = 0;
    int64_t microseconds = 0;
};
t create(const create_args& a);

inline Span::Parts::t to_parts(t x) {
    return Span::to_parts(x);
}

// None when the result leaves the day; no wrapping around midnight.
std::optional<t> add(t x, Span::t s);
std::optional<t> sub(t x, Span::t s);
inline constexpr Span::t diff(t t1, t t2) {
    return t1 - t2;
}
// The nearest signed distance of the two clock positions modulo one hour, in (-1800, 1800].
Span::t diff_mod_hour(t t1, t t2);

// HH:MM:SS.mmmuuu after rounding to whole microseconds; groups dropped as asked, and with
// `trim` the trailing zero groups (HH:MM stays). Requires: drop_ms implies drop_us.
std::string to_string_gen(bool drop_ms, bool drop_us, bool trim, t x);
std::string to_string(t x);
std::string to_string_trimmed(t x);
std::string to_sec_string(t x);
std::string to_millisec_string(t x);

// HH:MM:SS with an optional fraction, HH:MM or HHMM; failures are Invalid_argument
// "Ofday.of_string (%s): %s".
t of_string(std::string_view s);
// Strict ISO 8601 extended time in the slice [pos, pos + len) of `s`: HH, HH:MM, HH:MM:SS,
// HH:MM:SS.fff (or ','). A bad slice raises Failure "Ofday.of_string_iso8601_extended: %s";
// a bad text Invalid_argument "Ofday.of_string_iso8601_extended(%s): %s".
struct slice_args {
    std::optional<int64_t> pos;
    std::optional<int64_t> len;
};
t of_string_iso8601_extended(std::string_view s, const slice_args& slice = {});

// The atom of `to_string`.
parenlib::Sexp::t sexp_of_t(t x);
// An atom read with `of_string` (conversion error "Ofday.t_of_sexp: " and its message); a
// list fails with "Ofday.t_of_sexp".
t t_of_sexp(const parenlib::Sexp::t& s);
// The nine binary converters: the float's.
using Bin_io = wirepack::Binable::S<t>;

// Maps and sets key by the bare seconds (0, and 00:00:00.000000 reads too; a number is taken
// unchecked) and have the float's binary form; the hashable group is the float's.
using key_description = Span::detail::float_key<&t_of_sexp>;
PLINTH_MAP_AND_SET(plinth::Comparable::Map_and_set_with_bin_io<key_description>);
PLINTH_HASHABLE_BINABLE(::plinth::Float::description);

// The forms above, frozen.
namespace Stable::V1 {
using Ofday::Bin_io;
using Ofday::sexp_of_t;
using Ofday::t;
using Ofday::t_of_sexp;
}  // namespace Stable::V1

// Writes `to_string` of the time of day on the engine.
void pp(parenlib::Pretty::t& engine, t x);

}  // namespace plinth::Ofday
