// Conversions between instants and wall-clock readings, the format switch, multiples,
// occurrences and pauses.
//
// The epoch cache remembers one local day: its zone, the zone-shifted reading of its start
// and end, and its date. It is a sequence lock: a writer makes the sequence odd (one at a
// time: a writer that finds it odd gives up, the cell being only a cache), writes the fields
// and makes it even again; a reader reads the sequence,
// the fields and the sequence again, and uses the fields only when both reads are the same
// even number, so it sees one whole record, never a mixture. A reader that loses the race
// breaks the reading down itself, as on a miss. The zone is compared by address; the cell
// keeps a handle on it, so an address in the cell always names a live zone.

#include "base/plinth/lib/time/time.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <optional>

#include "base/plinth/lib/core/error.hpp"
#include "base/plinth/lib/numbers/float.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/plinth/lib/os/files/unix_time.hpp"
#include "base/plinth/lib/time/date_arith.hpp"
#include "base/sexp/conv/record.hpp"

namespace plinth::Time {

namespace {

// The platform's breakdown reaches the year 2^31 - 1 + 1900.
constexpr double max_breakdown_seconds = 6.7e16;

// One local day of one zone.
struct day {
    double day_start;
    double day_end;
    Date::t date;
};

struct breakdown {
    day d;
    Ofday::t ofday;
};

// The date `days` days after 1970-01-01, as Date.add_days gives it, counted in 400-year eras
// of 146097 days from 1 March of year 0; a year outside Date's range fails as Date.create_exn
// does.
Date::t date_of_epoch_days(int64_t days) {
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    // Within an era every count is small and non-negative.
    const auto day_of_era = static_cast<uint32_t>(z - era * 146097);
    const uint32_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const uint32_t day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const uint32_t month_from_march = (5 * day_of_year + 2) / 153;
    const int64_t d = day_of_year - (153 * month_from_march + 2) / 5 + 1;
    const int64_t m = month_from_march < 10 ? month_from_march + 3 : month_from_march - 9;
    const int64_t y = year_of_era + era * 400 + (m <= 2 ? 1 : 0);
    if (y < 0 || y > 9999) {
        return Date::create_exn(y, Month::of_int_exn(m), d);
    }
    return {y, static_cast<Month::t>(m - 1), d};
}

// The local day and time of day of a zone-shifted reading.
breakdown break_down(double shifted) {
    // The calendar's own day count rather than the platform's gmtime (which takes a lock):
    // the same dates, and the same failure beyond what the platform can represent (at that
    // size a reading is a whole number).
    if (!(std::fabs(shifted) < max_breakdown_seconds)) {
        throw parenlib::Failure("gmtime");
    }
    // Whole seconds toward zero and the exact fraction, then the fraction made non-negative.
    auto whole = static_cast<int64_t>(shifted);
    double f = shifted - static_cast<double>(whole);
    if (f < 0) {
        whole -= 1;
        f += 1;
    }
    int64_t days = whole >= 0 ? whole / 86400 : Int::floor_div(whole, 86400);
    Date::t date = date_of_epoch_days(days);
    double secs = static_cast<double>(whole - days * 86400) + std::fabs(f);
    Ofday::t ofday = Ofday::of_span_since_start_of_day(secs);
    double day_start = shifted - secs;
    return {{day_start, day_start + 24.0 * 60.0 * 60.0, date}, ofday};
}

class epoch_cache_cell {
public:
    epoch_cache_cell(const Zone::t& zone, const day& d) { store(zone, d); }

    // The cached day when it is the zone's and holds the reading, and no writer interfered.
    std::optional<day> find(const Zone::t& zone, double shifted) const {
        uint64_t before = seq_.load(std::memory_order_acquire);
        if (before % 2 != 0) {
            return std::nullopt;
        }
        const Zone::data* z = zone_.load(std::memory_order_relaxed);
        day d{day_start_.load(std::memory_order_relaxed), day_end_.load(std::memory_order_relaxed),
              Date::t{y_.load(std::memory_order_relaxed),
                      static_cast<Month::t>(m_.load(std::memory_order_relaxed)),
                      d_.load(std::memory_order_relaxed)}};
        std::atomic_thread_fence(std::memory_order_acquire);
        if (seq_.load(std::memory_order_relaxed) != before || z != &*zone) {
            return std::nullopt;
        }
        if (!(d.day_start <= shifted && shifted < d.day_end)) {
            return std::nullopt;
        }
        return d;
    }

    void store(const Zone::t& zone, const day& d) {
        // Making the sequence odd is the writer's claim; a writer that finds another at work
        // leaves the cell to it.
        uint64_t s = seq_.load(std::memory_order_relaxed);
        if (s % 2 != 0 || !seq_.compare_exchange_strong(s, s + 1, std::memory_order_acquire,
                                                        std::memory_order_relaxed)) {
            return;
        }
        std::atomic_thread_fence(std::memory_order_release);
        if (zone_.load(std::memory_order_relaxed) != &*zone) {
            keep_.emplace(zone);
            zone_.store(&*zone, std::memory_order_relaxed);
        }
        day_start_.store(d.day_start, std::memory_order_relaxed);
        day_end_.store(d.day_end, std::memory_order_relaxed);
        y_.store(d.date.y, std::memory_order_relaxed);
        m_.store(static_cast<int64_t>(d.date.m), std::memory_order_relaxed);
        d_.store(d.date.d, std::memory_order_relaxed);
        seq_.store(s + 2, std::memory_order_release);
    }

private:
    std::atomic<uint64_t> seq_{0};
    std::atomic<const Zone::data*> zone_{nullptr};
    std::atomic<double> day_start_{0};
    std::atomic<double> day_end_{0};
    std::atomic<int64_t> y_{0};
    std::atomic<int64_t> m_{0};
    std::atomic<int64_t> d_{0};
    std::optional<Zone::t> keep_;  // written and read only by the writer
};

epoch_cache_cell& epoch_cache() {
    static epoch_cache_cell cell = [] {
        double shifted = Zone::shift_epoch_time(Zone::utc(), Zone::view::UTC, now());
        return epoch_cache_cell(Zone::utc(), break_down(shifted).d);
    }();
    return cell;
}

std::pair<Date::t, Ofday::t> of_epoch_internal(const Zone::t& zone, double shifted) {
    breakdown b = break_down(shifted);
    epoch_cache().store(zone, b.d);
    return {b.d.date, b.ofday};
}

std::pair<Date::t, Ofday::t> of_epoch(const Zone::t& zone, t time) {
    double shifted = Zone::shift_epoch_time(zone, Zone::view::UTC, time);
    if (std::optional<day> d = epoch_cache().find(zone, shifted)) {
        return {d->date, Ofday::of_span_since_start_of_day(shifted - d->day_start)};
    }
    return of_epoch_internal(zone, shifted);
}

struct format_switch {
    std::mutex lock;
    std::atomic<string_and_sexp_format> state{string_and_sexp_format::Old};
};

format_switch& the_switch() {
    static format_switch s;
    return s;
}

template <typename F>
void transition(F&& next) {
    format_switch& s = the_switch();
    std::lock_guard guard(s.lock);
    s.state.store(next(s.state.load()));
}

}  // namespace

namespace {

// The record as read: the zone is none until its field is read.
struct epoch_cache_form {
    std::optional<Zone::t> zone;
    double day_start = 0;
    double day_end = 0;
    Date::t date{};
};
struct zone_conv {
    static parenlib::Sexp::t sexp_of(const std::optional<Zone::t>& z) {
        return Zone::sexp_of_t(z.value());
    }
    static std::optional<Zone::t> of_sexp(const parenlib::Sexp::t& s) { return Zone::t_of_sexp(s); }
};
struct date_conv {
    static parenlib::Sexp::t sexp_of(const Date::t& d) { return Date::sexp_of_t(d); }
    static Date::t of_sexp(const parenlib::Sexp::t& s) { return Date::t_of_sexp(s); }
};
constexpr auto describe(parenlib::tag<epoch_cache_form>) {
    return parenlib::record<epoch_cache_form>(
        "time.Stable.V1.Epoch_cache.t",
        parenlib::field("zone", &epoch_cache_form::zone).conv<zone_conv>(),
        parenlib::field("day_start", &epoch_cache_form::day_start),
        parenlib::field("day_end", &epoch_cache_form::day_end),
        parenlib::field("date", &epoch_cache_form::date).conv<date_conv>());
}

}  // namespace

parenlib::Sexp::t Epoch_cache::sexp_of_t(const t& c) {
    return parenlib::derived_sexp_of(epoch_cache_form{c.zone, c.day_start, c.day_end, c.date});
}

Epoch_cache::t Epoch_cache::t_of_sexp(const parenlib::Sexp::t& s) {
    epoch_cache_form f = parenlib::derived_of_sexp<epoch_cache_form>(s);
    return {*f.zone, f.day_start, f.day_end, f.date};
}

t utc_mktime(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t min, int64_t sec,
             int64_t ms, int64_t us) {
    // The day count in 128 bits: no argument is validated, and with extreme ones (a month
    // near the largest int) it leaves 64 bits. The divisions round down, so that January and
    // February of year 0 (counted in year -1) fall on their own days.
    using wide = __int128;
    auto floor_div = [](wide a, wide b) { return a >= 0 ? a / b : -((b - 1 - a) / b); };
    const wide m = month <= 2 ? wide{month} + 10 : wide{month} - 2;
    const wide y = month <= 2 ? wide{year} - 1 : wide{year};
    const wide k =
        floor_div(y, 4) - floor_div(y, 100) + floor_div(y, 400) + floor_div(367 * m, 12) + day;
    double days = static_cast<double>(k) + static_cast<double>(y) * 365.0 - 719499.0;
    return ((days * 24 + static_cast<double>(hour)) * 60 + static_cast<double>(min)) * 60 +
           static_cast<double>(sec) + static_cast<double>(ms) / 1000.0 +
           (static_cast<double>(us) / 1000.0) / 1000.0;
}

t of_date_ofday(const Zone::t& zone, const Date::t& date, Ofday::t ofday) {
    Span::Parts::t p = Span::to_parts(ofday);
    double w = utc_mktime(date.y, Month::to_int(date.m), date.d, p.hr, p.min, p.sec, p.ms, p.us);
    return Zone::shift_epoch_time(zone, Zone::view::Local, w);
}

t of_local_date_ofday(const Date::t& date, Ofday::t ofday) {
    return of_date_ofday(Zone::machine_zone(), date, ofday);
}

std::pair<Date::t, Ofday::t> to_date_ofday(t time, const Zone::t& zone) {
    try {
        return of_epoch(zone, time);
    } catch (const parenlib::Failure&) {
        // Only the system breakdown fails with Failure here.
        throw parenlib::Invalid_argument("Time.to_date_ofday");
    }
}

Date::t to_date(t time, const Zone::t& zone) {
    return to_date_ofday(time, zone).first;
}
Ofday::t to_ofday(t time, const Zone::t& zone) {
    return to_date_ofday(time, zone).second;
}
std::pair<Date::t, Ofday::t> to_local_date_ofday(t time) {
    return to_date_ofday(time, Zone::machine_zone());
}
Date::t to_local_date(t time) {
    return to_local_date_ofday(time).first;
}
Ofday::t to_local_ofday(t time) {
    return to_local_date_ofday(time).second;
}

std::pair<Date::t, Ofday::t> convert(const Zone::t& from, const Zone::t& to, const Date::t& date,
                                     Ofday::t ofday) {
    return of_epoch(to, of_date_ofday(from, date, ofday));
}

Span::t utc_offset(t time, const Zone::t& zone) {
    return (time + Zone::find_local_regime(zone, Zone::view::UTC, time).utc_off) - time;
}

Span::t utc_offset(t time) {
    return utc_offset(time, Zone::machine_zone());
}

string_and_sexp_format current_string_and_sexp_format() {
    string_and_sexp_format s = the_switch().state.load();
    return s == string_and_sexp_format::Force_old ? string_and_sexp_format::Old : s;
}

void write_new_string_and_sexp_formats__read_both() {
    transition([](string_and_sexp_format s) {
        if (s == string_and_sexp_format::Force_old) {
            throw parenlib::Failure("write_new_string_and_sexp_formats__read_both called after "
                                    "forbid_new_string_and_sexp_formats");
        }
        return string_and_sexp_format::Write_new_read_both;
    });
}

void write_new_string_and_sexp_formats__read_only_new() {
    transition([](string_and_sexp_format s) {
        if (s == string_and_sexp_format::Force_old) {
            throw parenlib::Failure("write_new_string_and_sexp_formats__read_only_new called after "
                                    "forbid_new_string_and_sexp_formats");
        }
        return string_and_sexp_format::Write_new_read_only_new;
    });
}

void forbid_new_string_and_sexp_formats() {
    transition([](string_and_sexp_format s) {
        if (s != string_and_sexp_format::Old && s != string_and_sexp_format::Force_old) {
            throw parenlib::Failure("use_new_string_and_sexp_formats called before "
                                    "forbid_new_string_and_sexp_formats");
        }
        return string_and_sexp_format::Force_old;
    });
}

t next_multiple(t base, t after, Span::t interval) {
    if (interval <= 0) {
        Error::failwiths("Time.next_multiple got nonpositive interval", interval,
                         [](Span::t s) { return Span::sexp_of_t(s); });
    }
    double d = after - base;
    if (d < 0) {
        return base;
    }
    if (std::isinf(interval)) {
        return interval;  // base, the one finite multiple, is not after `after`
    }
    double n = base + interval * std::floor(d / interval);
    if (!(n > after)) {
        n += interval;
    }
    // The grid point lies in (after, after + interval]. An interval below the precision of
    // `after` (or a quotient that overflows) lands n outside: take the first float after it.
    // A NaN interval stays NaN.
    double high = std::max(after + interval, std::nextafter(after, INFINITY));
    if (n > high || n <= after) {
        n = high;
    }
    return n;
}

t occurrence(before_or_after which, t time, Ofday::t ofday, const Zone::t& zone) {
    Date::t date = to_date(time, zone);
    t candidate = of_date_ofday(zone, date, ofday);
    if (which == before_or_after::First_after_or_at) {
        return candidate >= time ? candidate : of_date_ofday(zone, Date::add_days(date, 1), ofday);
    }
    return candidate <= time ? candidate : of_date_ofday(zone, Date::add_days(date, -1), ofday);
}

Pause_result::t pause_for(Span::t span) {
    double s = Float::min(span, 100.0 * 86400.0);
    double r = Plinth_unix::nanosleep(s);
    if (r > 0.0) {
        return Pause_result::Remaining{r};
    }
    return Pause_result::Ok{};
}

void pause(Span::t span) {
    Pause_result::t r = pause_for(span);
    while (auto* remaining = std::get_if<Pause_result::Remaining>(&r)) {
        r = pause_for(remaining->span);
    }
}

void pause_forever() {
    for (;;) {
        pause(86400.0);
    }
}

}  // namespace plinth::Time

namespace plinth::detail {
Time::string_and_sexp_format time_format_state() {
    return Time::the_switch().state.load();
}
}  // namespace plinth::detail
