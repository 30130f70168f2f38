#pragma once

// What the time modules share: the absolute time (float seconds since the Unix epoch) with
// its clock read and arithmetic, tolerant comparison of times, the fixed-width digit writers
// and readers of every time and date text, and broken-down times.
//
// Everything here is free of shared mutable state and may be called from any thread.

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/plinth/lib/containers/detail/keyed.hpp"
#include "base/plinth/lib/numbers/float.hpp"
#include "base/plinth/lib/numbers/float_robust_compare.hpp"
#include "base/plinth/lib/os/files/unix_time.hpp"
#include "base/plinth/lib/time/span.hpp"

namespace plinth::Time_internal {

// Seconds since 1970-01-01 00:00:00 UTC.
using t = double;

inline constexpr t epoch = 0.0;

// The wall-clock time from gettimeofday; Unix_error "gettimeofday" on failure.
inline t now() {
    return Plinth_unix::gettimeofday();
}
inline constexpr t add(t time, Span::t s) {
    return time + s;
}
inline constexpr t sub(t time, Span::t s) {
    return time - s;
}
inline constexpr Span::t diff(t t1, t t2) {
    return t1 - t2;
}
inline constexpr Span::t abs_diff(t t1, t t2) {
    return t1 > t2 ? t1 - t2 : t2 - t1;
}
inline constexpr t of_float(double x) {
    return x;
}
inline constexpr double to_float(t x) {
    return x;
}

// The float's comparison group (IEEE operators, `min` and `max` giving `nan`), hash and
// hashable group.
using Float::compare;
using Float::hash;
PLINTH_COMPARISONS(plinth::Float::Comparisons);
PLINTH_HASHABLE_BINABLE(::plinth::Float::description);

// Tolerant comparisons of times, tolerance one microsecond.
struct robust_desc {
    static constexpr double comparison_tolerance = 1e-6;
};
// `Robust::robustly_ge` and the rest (>=., <=., =., >., <., <>., robustly_compare).
using Robust = Float_robust_compare::Make<robust_desc>;

// Write exactly 2, 3 or 4 zero-padded digits of `n` at `pos`. Invalid_argument
// "Time.string_of_int_2_digits: argument must be (0, 99) %d" (and the 3 and 4 forms) when n
// is outside; Invalid_argument "index out of bounds" (nothing written) when the digits do not
// fit at `pos`.
void blit_two_digits(std::string& buf, size_t pos, int64_t n);
void blit_three_digits(std::string& buf, size_t pos, int64_t n);
void blit_four_digits(std::string& buf, size_t pos, int64_t n);

// 10·d(p) + d(p+1), and the four-digit form. A non-digit fails as Char.get_digit_exn; a
// position past the end raises Invalid_argument "index out of bounds".
int64_t parse_two_digits(std::string_view s, size_t pos);
int64_t parse_four_digits(std::string_view s, size_t pos);

// hh ≥ 0: 60·(60·hh + mm) + ss; hh < 0: 60·(60·hh − mm) − ss.
double float_of_hh_mm_ss(int64_t hh, int64_t mm, double ss);

// The time truncated to whole seconds and broken down in the process's local zone or in UTC;
// Unix_error EINVAL "localtime" or "gmtime" when the platform cannot.
Plinth_unix::tm to_tm(t time);
Plinth_unix::tm to_tm_utc(t time);

}  // namespace plinth::Time_internal
