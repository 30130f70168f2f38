#pragma once

// Date arithmetic: moving by days and months, day differences, weekdays, weekends and
// business days. Every date returned is built by `Date::create_exn`, so a result outside the
// years 0..9999 raises its "year outside of [0..9999]" error.

#include <cstdint>
#include <functional>
#include <vector>

#include "base/plinth/lib/time/date.hpp"
#include "base/plinth/lib/time/weekday.hpp"

namespace plinth::Date {

using predicate = std::function<bool(const t&)>;

// The date n days after (before, for negative n) `x`.
t add_days(const t& x, int64_t n);
// Days from b to a.
int64_t diff(const t& a, const t& b);
// The same day n months later, pulled back to the month's last day; a year outside 0..9999
// raises Assert_failure.
t add_months(const t& x, int64_t n);
Weekday::t day_of_week(const t& x);
bool is_weekend(const t& x);
bool is_weekday(const t& x);
// A weekday that is no holiday; `holiday` is called only for weekdays.
bool is_business_day(const t& x, const predicate& holiday);
// Counts |n| dates for which `skip` is false, in the direction of n's sign; a skipped start
// is left in that direction and the result is never skipped.
t add_days_skipping(const t& x, const predicate& skip, int64_t n);
t add_weekdays(const t& x, int64_t n);
t add_business_days(const t& x, const predicate& holiday, int64_t n);
// Every date from min to max, both included, ascending; empty when max is before min.
std::vector<t> dates_between(const t& min, const t& max);
std::vector<t> weekdays_between(const t& min, const t& max);
// `holiday` is called once per weekday of the range, ascending.
std::vector<t> business_dates_between(const t& min, const t& max, const predicate& holiday);
// The nearest weekday strictly before / after the date.
t previous_weekday(const t& x);
t following_weekday(const t& x);

}  // namespace plinth::Date
