/*
 * Holds the non-template side of intervals: helpers for reading S-expressions, bound comparisons,
 * the instantiations of `Make`, and the search for daily opening windows. Both `create_ending_`
 * functions go through `window`, differing only in the direction in which the closing time is
 * sought. `window` fixes the closing instant first and then looks back from it for the opening.
 */
#include "base/plinth/lib/utility/interval.hpp"

#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/plinth/lib/time/date_arith.hpp"
#include "base/plinth/lib/utility/interval_forms.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth::Interval {

namespace detail {

bool is_constructor(const parenlib::Sexp::t& s, std::string_view name) {
    if (!s.is_atom()) {
        return false;
    }
    const std::string& text = s.text();
    // The first letter may be in either case but the rest must match exactly. The lower-case form
    // is computed by offset, so `name` has to start with an ASCII capital. Equal sizes and a
    // non-empty `text` make `name[0]` and `substr(1)` valid.
    return text.size() == name.size() && !text.empty() &&
           (text[0] == name[0] || text[0] == name[0] - 'A' + 'a') &&
           text.compare(1, std::string::npos, name.substr(1)) == 0;
}

void expected_pair(const parenlib::Sexp::t& s) {
    parenlib::Conv::of_sexp_error("Interval.t_of_sexp: expected pair or empty list", s);
}

void malformed_generic(const parenlib::Sexp::t& s) {
    parenlib::Conv::of_sexp_error("Interval.t_of_sexp error: malformed input", s);
}

void malformed_instance(const parenlib::Sexp::t& s) {
    // Unlike the generic variant, this raises a plain failure with the expression printed into the
    // message.
    Plinth_printf::failwithf("Interval.Make.t_of_sexp error: malformed input %s",
                             parenlib::Sexp::to_string_mach(s));
}

int compare_float(const double& a, const double& b) {
    return static_cast<int>(plinth::Float::compare(a, b));
}

int compare_int(const int64_t& a, const int64_t& b) {
    // Comparing instead of subtracting avoids overflow when the bounds are far apart.
    return a < b ? -1 : a > b ? 1 : 0;
}

namespace {
enum class direction { at_or_after, at_or_before };

// The instant, nearest `r` in `dir`, at which the clocks of `zone` show `d`: on the date of
// `r`, else the next (previous) date, untested.
plinth::Time::t occurrence(direction dir, plinth::Time::t r, double d, const Zone::t& zone) {
    const Date::t date = plinth::Time::to_date_ofday(r, zone).first;
    const plinth::Time::t candidate = plinth::Time::of_date_ofday(zone, date, d);
    // Equality is accepted in both directions, so an instant exactly at the wanted clock time is
    // its own answer.
    if (dir == direction::at_or_after ? candidate >= r : candidate <= r) {
        return candidate;
    }
    return plinth::Time::of_date_ofday(
        zone, Date::add_days(date, dir == direction::at_or_after ? 1 : -1), d);
}

Time::t window(direction close_dir, const std::optional<Zone::t>& zone,
               std::pair<double, double> open_close, plinth::Time::t r) {
    const Zone::t z = zone ? *zone : Zone::machine_zone();
    const plinth::Time::t closing = occurrence(close_dir, r, open_close.second, z);
    // The opening is sought from `closing`, not from `r`, so windows may cross midnight. For 22:00
    // to 06:00 and `r` at Tuesday 10:00, closing at or after gives Wednesday 06:00 and opening
    // Tuesday 22:00; closing at or before gives Tuesday 06:00 and Monday 22:00.
    const plinth::Time::t opening =
        occurrence(direction::at_or_before, closing, open_close.first, z);
    return Time::create(opening, closing);
}
}  // namespace

}  // namespace detail

template class Make<detail::float_bound>;
template class Make<detail::int_bound>;
template class Make<detail::ofday_bound>;
template class Make<detail::time_bound>;

Time::t Time::create_ending_after(const std::optional<Zone::t>& zone,
                                  std::pair<Ofday::bound_t, Ofday::bound_t> open_close,
                                  plinth::Time::t now) {
    // The window may start later than `now`: with 09:00 to 17:00 and `now` at 08:00, it is the one
    // of the same day, not yet open.
    return detail::window(detail::direction::at_or_after, zone, open_close, now);
}

Time::t Time::create_ending_before(const std::optional<Zone::t>& zone,
                                   std::pair<Ofday::bound_t, Ofday::bound_t> open_close,
                                   plinth::Time::t at) {
    return detail::window(detail::direction::at_or_before, zone, open_close, at);
}

}  // namespace plinth::Interval
