#pragma once

// Floats for people: a short text of at most three significant digits with a magnitude letter
// (`pretty`), the standard text with '_' between groups of three digits on both sides of the
// point (`to_string_hum`), the order of magnitude between two floats, the verified float types
// and `Fraction`, a float from 0 to 1.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/plinth/extended/lib/core/float_comparable.hpp"
#include "base/plinth/extended/lib/core/number.hpp"
#include "base/plinth/lib/containers/comparable.hpp"
#include "base/plinth/lib/lists/plinth_random.hpp"
#include "base/plinth/lib/numbers/float.hpp"
#include "base/wirepack/lib/bin.hpp"

namespace plinth_extended::Extended_float {

// How `pretty` renders a negative number of magnitude 0.005 or more.
enum class negative { Normal, Print_dir, Blow_up };

struct pretty_options {
    negative on_negative = negative::Normal;
};
// "nan", "inf", "-inf", "0" below 0.005 in magnitude, else at most three significant digits
// with "." or a letter of "kmgt" (powers of 1000) as the point ("1.23", "12k3", "1m5"), and
// "HUGE" from 999.5e12. A negative number is "-" and its magnitude's text (Normal), "<0"
// (Print_dir), or raises Failure (Blow_up, negative infinity included).
std::string pretty(double x, pretty_options o = {});
// The float module's `to_string` with '_' every three digits counted from the point on both
// sides: "1_234_567.5", "0.123_456_7", "1.234_567_890_12e+14".
std::string to_string_hum(double x);
// floor(log10 r + 0.5) for r the ratio of the larger magnitude to the smaller, or 0 when that
// is negative; a zero or NaN argument raises Invalid_argument "Float.to_int on nan or inf".
int64_t order_of_magnitude_difference(double a, double b);

struct number {
    using t = double;
    using Bin = wirepack::Form::float_;
    static constexpr std::string_view module_name = "Float";
    static constexpr t zero = 0.0;
    static int compare(t a, t b) { return static_cast<int>(plinth::Float::compare(a, b)); }
    static int64_t hash(t x) { return plinth::Float::hash(x); }
    static double to_float(t x) { return x; }
    static t of_float(double x) { return x; }
    static std::string to_string(t x) { return plinth::Float::to_string(x); }
    static t of_string(std::string_view s) { return plinth::Float::of_string(s); }
    static parenlib::Sexp::t sexp_of_t(t x) { return plinth::Float::sexp_of_t(x); }
    static t t_of_sexp(const parenlib::Sexp::t& s) {
        return plinth::Float::description::t_of_sexp(s);
    }
    static constexpr const t& nan = plinth::Float::nan;
    template <typename D>
    using Comparisons = Float_comparable::Common<D>;
    using Comparable = plinth::Comparable::Make<plinth::Float::description>;
    static const auto& hashable() { return plinth::Float::hashable(); }
    template <typename V>
    using table = plinth::Float::Table::t<V>;
    using Hash_set = plinth::Float::Hash_set;
    using Hash_queue = plinth::Float::Hash_queue;
    using Hash_heap = plinth::Float::Hash_heap;
};

PLINTH_EXTENDED_VERIFIED_STD(number)

namespace detail {
struct fraction_bounds {
    static constexpr std::string_view name = "Fraction";
    static constexpr double lower = 0.0;
    static constexpr double upper = 1.0;
};
}  // namespace detail

// A float from 0.0 to 1.0 inclusive; a NaN passes the check.
struct Fraction : Make_bounded<detail::fraction_bounds> {
    static inline const t zero = verify(0.0);
    static inline const t one = verify(1.0);
    // Uniform in [0, 1) from the given state, or from the default one.
    static t random(plinth::Plinth_random::State::t& s) {
        return unchecked(plinth::Plinth_random::State::float_(s, 1.0));
    }
    static t random() { return unchecked(plinth::Plinth_random::float_(1.0)); }

private:
    // The bounded type's description stays its own: a fraction offers no name or bounds.
    using Make_bounded::lower;
    using Make_bounded::name;
    using Make_bounded::upper;
};

}  // namespace plinth_extended::Extended_float
