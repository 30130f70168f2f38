/*
 * Implements the date and time-of-day operations that depend on the machine's zone. `split` turns
 * an instant into a local date and time of day, and the current-time functions and `of_time` each
 * take the half they need; `format` goes the other way, from a date to the instant of its local
 * midnight.
 */
#include "base/plinth/lib/std.hpp"

#include "base/plinth/lib/os/files/unix_time.hpp"

namespace plinth::Std::Time {

namespace {
// Both halves come from a single conversion, so they describe the same instant in the same zone.
std::pair<::plinth::Date::t, ::plinth::Ofday::t> split(::plinth::Time::t time) {
    return ::plinth::Time::to_date_ofday(time, ::plinth::Zone::machine_zone());
}
}  // namespace

::plinth::Ofday::t Ofday::now() {
    return split(::plinth::Time::now()).second;
}

::plinth::Date::t Date::of_time(::plinth::Time::t time) {
    return split(time).first;
}

::plinth::Date::t Date::today() {
    return of_time(::plinth::Time::now());
}

std::string Date::format(const ::plinth::Date::t& date, const std::string& fmt) {
    // Only a first step: the date's midnight as if local clocks showed UTC. The zone offset is
    // still to be removed.
    const double midnight_read_as_utc = ::plinth::Time::utc_mktime(
        ::plinth::Date::year(date), ::plinth::Month::to_int(::plinth::Date::month(date)),
        ::plinth::Date::day(date), 0, 0, 0, 0, 0);
    // The lookup is told that the seconds are a local clock reading, so it picks the offset in
    // force on that date, not today's.
    const auto& regime = ::plinth::Zone::find_local_regime(
        ::plinth::Zone::machine_zone(), ::plinth::Zone::view::Local, midnight_read_as_utc);
    // With an offset of -18000 seconds (five hours behind UTC), local midnight falls at 05:00 UTC,
    // so subtracting the offset adds five hours.
    const double local_midnight = midnight_read_as_utc - regime.utc_off;
    return Plinth_unix::strftime(Plinth_unix::localtime(local_midnight), fmt);
}

}  // namespace plinth::Std::Time
