/*
 * Formats a date by placing it at a time of day in the local zone and handing that moment to the
 * time formatter, and a span by settling the special float classes first, so that only normal
 * values are split into parts.
 */
#include "base/plinth/extended/lib/core/extended_time.hpp"

#include "base/plinth/lib/numbers/float.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "base/sexp/core/format.hpp"

namespace plinth_extended::Extended_time {

std::string Date_ext::format(const std::string& pattern, const plinth::Date::t& date,
                             format_options o) {
    return plinth::Time::format(plinth::Time::of_local_date_ofday(date, o.ofday.value_or(0.0)),
                                pattern);
}

std::string Span_ext::to_string_hum(plinth::Span::t s) {
    namespace Float = plinth::Float;
    const std::string sign = Float::sign(s) == Float::Sign::t::Neg ? "-" : "";
    switch (Float::classify(s)) {
    case Float::Class::t::Infinite:
        return sign + "inf";
    case Float::Class::t::Nan:
        return sign + "nan";
    case Float::Class::t::Zero:
    case Float::Class::t::Subnormal:
        return sign + "0:00:00.000";
    case Float::Class::t::Normal:
        break;
    }
    const plinth::Span::Parts::t p = plinth::Span::to_parts(s);
    // The parts describe the magnitude, so the sign is put back here: -3661.5 seconds gives
    // "-1:01:01.500".
    return sign + parenlib::format("%d:%02d:%02d.%03d", p.hr, p.min, p.sec, p.ms);
}

}  // namespace plinth_extended::Extended_time
