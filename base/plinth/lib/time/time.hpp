#pragma once

// Absolute time: float seconds since 1970-01-01 00:00:00 UTC (86,400 seconds a day, no leap
// seconds). Converts between an instant and the date and time of day on the wall clock of a
// zone, prints and parses times (old form without a zone, new form with an offset, chosen by
// a process-wide format switch), and gives the S-expression forms, grid multiples,
// occurrences of a time of day, and pauses.
//
// Breakdowns reuse a process-wide cache of the last local day converted (replaced atomically
// on a miss), so many conversions within one day in one zone cost no calendar computation.

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "base/plinth/lib/containers/detail/keyed.hpp"
#include "base/plinth/lib/numbers/float.hpp"
#include "base/plinth/lib/time/date.hpp"
#include "base/plinth/lib/time/ofday.hpp"
#include "base/plinth/lib/time/span.hpp"
#include "base/plinth/lib/time/time_internal.hpp"
#include "base/plinth/lib/time/zone.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/wirepack/lib/binable.hpp"

namespace parenlib::Pretty {
class t;
}  // namespace parenlib::Pretty

namespace plinth::Time {

namespace Span = plinth::Span;
namespace Ofday = plinth::Ofday;
namespace Zone = plinth::Zone;

using t = Time_internal::t;

using Time_internal::abs_diff;
using Time_internal::add;
using Time_internal::compare;
using Time_internal::diff;
using Time_internal::epoch;
using Time_internal::hash;
using Time_internal::now;
using Time_internal::of_float;
using Time_internal::sub;
using Time_internal::to_float;
// The float's comparison group (IEEE operators, `min` and `max` giving `nan`).
PLINTH_COMPARISONS(plinth::Float::Comparisons);

inline constexpr double to_epoch(t x) {
    return x;
}

// ---- Conversions ----

// The instant whose UTC reading is that calendar time (month 1..12). Nothing is validated:
// hour 24 or a day past the month's end carry over.
t utc_mktime(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t min, int64_t sec,
             int64_t ms, int64_t us);
// The instant of that wall-clock reading in the zone (the zone decides skipped and repeated
// readings).
t of_date_ofday(const Zone::t& zone, const Date::t& date, Ofday::t ofday);
t of_local_date_ofday(const Date::t& date, Ofday::t ofday);
// The date and time of day read in the zone. Invalid_argument "Time.to_date_ofday" when the
// instant cannot be broken down (NaN, infinities, out of the platform's range).
std::pair<Date::t, Ofday::t> to_date_ofday(t time, const Zone::t& zone);
Date::t to_date(t time, const Zone::t& zone);
Ofday::t to_ofday(t time, const Zone::t& zone);
std::pair<Date::t, Ofday::t> to_local_date_ofday(t time);
Date::t to_local_date(t time);
Ofday::t to_local_ofday(t time);
// The reading in `to` of the instant that the date and time of day denote in `from`.
std::pair<Date::t, Ofday::t> convert(const Zone::t& from, const Zone::t& to, const Date::t& date,
                                     Ofday::t ofday);
// The zone's offset from UTC at the instant, east positive (the machine zone by default).
Span::t utc_offset(t time, const Zone::t& zone);
Span::t utc_offset(t time);

// ---- The epoch cache ----

// The local day that breakdowns remember: its zone (the cache matches a zone by identity,
// never by name), the zone-shifted readings of the day's start and of its end (the start plus
// 86,400 seconds), and its date. Nothing stores it; it prints and reads as a record.
namespace Epoch_cache {
struct t {
    Zone::t zone;
    double day_start;
    double day_end;
    Date::t date;
};
// ((zone Z) (day_start S) (day_end E) (date D)); the reader's conversion errors name
// "time.Stable.V1.Epoch_cache.t".
parenlib::Sexp::t sexp_of_t(const t& c);
t t_of_sexp(const parenlib::Sexp::t& s);
}  // namespace Epoch_cache

// ---- The format switch ----

enum class string_and_sexp_format { Old, Write_new_read_both, Write_new_read_only_new, Force_old };

// `Old` for `Old` and `Force_old`, else the state.
string_and_sexp_format current_string_and_sexp_format();
// Failure "write_new_string_and_sexp_formats__read_both called after
// forbid_new_string_and_sexp_formats" in state `Force_old`.
void write_new_string_and_sexp_formats__read_both();
// Failure "write_new_string_and_sexp_formats__read_only_new called after
// forbid_new_string_and_sexp_formats" in state `Force_old`.
void write_new_string_and_sexp_formats__read_only_new();
// Failure "use_new_string_and_sexp_formats called before forbid_new_string_and_sexp_formats"
// from either new state.
void forbid_new_string_and_sexp_formats();

// ---- Printing ----

// YYYY-MM-DD HH:MM:SS.mmmuuu in the machine zone, then the offset suffix in the new states.
std::string to_string(t time);
// YYYY-MM-DD HH:MM:SS.mmmuuu then "Z" or ±HH:MM[:SS...] (the machine zone by default).
std::string to_string_abs(t time, const Zone::t& zone);
std::string to_string_abs(t time);
// The old form whatever the switch says.
std::string to_string_deprecated(t time);
// YYYY-MM-DD and the trimmed time of day (at least HH:MM), machine zone.
std::string to_string_trimmed(t time);
// YYYY-MM-DD HH:MM:SS, machine zone.
std::string to_sec_string(t time);
// YYYY-MM-DD_HH-MM-SS.mmmuuu, machine zone.
std::string to_filename_string(t time);
enum class fix_zone { Utc, Local };
// YYYYMMDD-HH:MM:SS.mmm in UTC or the machine zone.
std::string to_string_fix_proto(fix_zone z, t time);
// YYYY-MM-DD HH:MM:SS.mmmuuu in the zone, no suffix.
std::string to_localized_string(t time, const Zone::t& zone);
// The platform's strftime of the process's local time (TZ), whole seconds.
std::string format(t time, const std::string& fmt);

// ---- Parsing ----

// Every failure of the general reader: the input and the cause.
class Time_of_string : public parenlib::Exception {
public:
    Time_of_string(std::string input, std::exception_ptr cause)
        : input_(std::move(input)), cause_(std::move(cause)) {}
    const std::string& input() const noexcept { return input_; }
    const std::exception_ptr& cause() const noexcept { return cause_; }

private:
    std::string input_;
    std::exception_ptr cause_;
};
// The cause when a time without zone or offset is read where only absolute times are allowed.
class Time_string_not_absolute : public parenlib::Text_exception {
    using Text_exception::Text_exception;
};

// Date and time of day separated by one blank or a 'T', then a zone name after a blank, or
// "Z", or an offset ±HH:MM[:SS]; without either, the machine zone (refused when
// `require_absolute`).
t of_string_gen(bool require_absolute, std::string_view s);
// Absolute forms only when the switch is `Write_new_read_only_new`.
t of_string(std::string_view s);
t of_string_abs(std::string_view s);
// YYYY-MM-DD_HH-MM-SS.mmmuuu in the machine zone; Invalid_argument
// "Time.of_filename_string (%s): %s".
t of_filename_string(std::string_view s);
// YYYYMMDD-HH:MM:SS[.fff]; Invalid_argument "Time.of_string_fix_proto %s: %s".
t of_string_fix_proto(fix_zone z, std::string_view s);
// A date, one blank and a time of day, read in the zone; failures wrapped with the context
// "Time.of_localstring".
t of_localized_string(const Zone::t& zone, std::string_view s);

// ---- S-expressions ----

// (DATE REST): the text of `to_string` cut at its first blank.
parenlib::Sexp::t sexp_of_t(t time);
// An atom, a list of two atoms (joined by a blank) read by `reader`, or (DATE OFDAY ZONE).
// Conversion errors "Time.t_of_sexp" for another shape and "Time.t_of_sexp: %s" otherwise.
t t_of_sexp_gen(const parenlib::Sexp::t& s, t (*reader)(std::string_view));
t t_of_sexp(const parenlib::Sexp::t& s);
t t_of_sexp_abs(const parenlib::Sexp::t& s);
// The nine binary converters: the float's.
using Bin_io = wirepack::Binable::S<t>;

// Maps and sets key by the float form (a time's own S-expression reads too) and have the
// float's binary form; the hashable group is the float's.
using key_description = Span::detail::float_key<&t_of_sexp>;
PLINTH_MAP_AND_SET(plinth::Comparable::Map_and_set_with_bin_io<key_description>);
PLINTH_HASHABLE_BINABLE(::plinth::Float::description);

// The frozen forms: the S-expression above, the float's order and binary form.
namespace Stable::V1 {
using Time::Bin_io;
using Time::compare;
using Time::sexp_of_t;
using Time::t;
using Time::t_of_sexp;
namespace Epoch_cache = Time::Epoch_cache;
}  // namespace Stable::V1

// ---- Multiples, occurrences and pauses ----

// The first base + k·interval (k ≥ 0) strictly after `after`; Info::Exn "Time.next_multiple
// got nonpositive interval" with the interval for interval ≤ 0. An infinite interval gives
// +inf, one below the precision of `after` the first float after it, a NaN interval NaN.
t next_multiple(t base, t after, Span::t interval);

enum class before_or_after { First_after_or_at, Last_before_or_at };
// The instant at or after (before) `time` when the zone's clock shows `ofday`, on the local
// date of `time` or the next (previous) one.
t occurrence(before_or_after which, t time, Ofday::t ofday, const Zone::t& zone);

namespace Pause_result {
struct Ok {
    bool operator==(const Ok&) const = default;
};
struct Remaining {
    Span::t span;
    bool operator==(const Remaining&) const = default;
};
using t = std::variant<Ok, Remaining>;
}  // namespace Pause_result

// Sleeps the span, at most 100 days; `Remaining` when a signal cut the sleep short. A
// negative or NaN span raises Unix_error EINVAL "nanosleep".
Pause_result::t pause_for(Span::t span);
// Sleeps the span (at most 100 days), resuming after interruptions.
void pause(Span::t span);
[[noreturn]] void pause_forever();

// Writes `to_string` of the time on the engine.
void pp(parenlib::Pretty::t& engine, t time);

// Registers the module's exception forms; called by `plinth::init`.
void register_exceptions();

}  // namespace plinth::Time
