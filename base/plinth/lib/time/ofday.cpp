/*
 * Builds, shifts, prints and parses times of day held as seconds in a double. `create` and
 * `of_string` end in `of_span_since_start_of_day`, which throws outside 0..86400, while `add` and
 * `sub` apply the same range test but return nullopt. Printing goes through `to_string_gen`, which
 * takes its digits from `Span::to_parts`. The two text readers wrap their parse failures in
 * Invalid_argument, and `t_of_sexp` relies on that to turn bad text into a conversion error.
 */
#include "base/plinth/lib/time/ofday.hpp"

#include <cassert>
#include <cmath>
#include <exception>

#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/numbers/float.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/plinth/lib/text/char.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/plinth/lib/time/time_internal.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/format.hpp"
#include "base/sexp/core/pretty.hpp"

namespace plinth::Ofday {

namespace {

// Both ends are included, so 86400 is valid. A NaN fails both comparisons and is rejected too.
bool is_valid(double x) {
    return x >= Span::zero && x <= Span::day;
}

}  // namespace

t of_span_since_start_of_day(Span::t s) {
    // NaN and the infinities would also fail `is_valid`; testing them first gives each its own
    // message.
    if (std::isnan(s)) {
        throw parenlib::Invalid_argument("Ofday.of_span_since_start_of_day: NaN value");
    }
    if (std::isinf(s)) {
        throw parenlib::Invalid_argument("Ofday.of_span_since_start_of_day: infinite value");
    }
    if (!is_valid(s)) {
        throw parenlib::Invalid_argument("Ofday out of range: " + parenlib::format("%f", s));
    }
    return s;
}

// Only the total is checked, not the components: 1 hour and 90 minutes is 9000 seconds and is
// accepted.
t create(const create_args& a) {
    return of_span_since_start_of_day(Span::create({.hours = a.hours,
                                                    .minutes = a.minutes,
                                                    .seconds = a.seconds,
                                                    .milliseconds = a.milliseconds,
                                                    .microseconds = a.microseconds}));
}

// 86000 plus 500 is 86500, past the end of the day, so the result is nullopt; 86000 plus 400 gives
// exactly 86400 and is kept.
std::optional<t> add(t x, Span::t s) {
    double r = x + s;
    return is_valid(r) ? std::optional<t>(r) : std::nullopt;
}

std::optional<t> sub(t x, Span::t s) {
    double r = x - s;
    return is_valid(r) ? std::optional<t>(r) : std::nullopt;
}

Span::t diff_mod_hour(t t1, t t2) {
    // `fmod` keeps the sign of its first argument, so d1 lies strictly between -3600 and 3600.
    // Adding 3600 and reducing again brings d2 into [0, 3600), and the upper half is then moved
    // below zero. For 00:05 against 23:55 the difference is -85800, d1 is -3000 and d2 is 600, so
    // the result is 600. A d2 of 3000 would give -600.
    double d1 = std::fmod(t1 - t2, 3600.0);
    double d2 = std::fmod(d1 + 3600.0, 3600.0);
    return d2 > 1800.0 ? d2 - 3600.0 : d2;
}

std::string to_string_gen(bool drop_ms, bool drop_us, bool trim, t x) {
    // The microsecond digits directly follow the millisecond digits, so they cannot be kept once
    // the milliseconds are dropped.
    assert(!drop_ms || drop_us);
    // The rounding to whole microseconds happens here, before the groups are split, so it carries:
    // 59.9999999 seconds prints as 00:01:00.000000.
    Span::Parts::t p = Span::to_parts(x);
    // Groups are removed from the right, and a zero group goes only when everything after it has
    // gone. With `trim`, 09:30:00.250000 becomes 09:30:00.250: the zero seconds stay because the
    // milliseconds do.
    bool omit_us = drop_us || (trim && p.us == 0);
    bool omit_ms = drop_ms || (trim && p.ms == 0 && omit_us);
    bool omit_sec = trim && p.sec == 0 && omit_ms;
    // The lengths are those of HH:MM, HH:MM:SS, HH:MM:SS.mmm and HH:MM:SS.mmmuuu. Each return
    // below must leave exactly the matching prefix filled, or NUL bytes would remain in the text.
    std::string buf(omit_sec ? 5 : omit_ms ? 8 : omit_us ? 12 : 15, '\0');
    Time_internal::blit_two_digits(buf, 0, p.hr);
    buf[2] = ':';
    Time_internal::blit_two_digits(buf, 3, p.min);
    if (omit_sec) {
        return buf;
    }
    buf[5] = ':';
    Time_internal::blit_two_digits(buf, 6, p.sec);
    if (omit_ms) {
        return buf;
    }
    buf[8] = '.';
    Time_internal::blit_three_digits(buf, 9, p.ms);
    if (omit_us) {
        return buf;
    }
    Time_internal::blit_three_digits(buf, 12, p.us);
    return buf;
}

std::string to_string(t x) {
    return to_string_gen(false, false, false, x);
}
std::string to_string_trimmed(t x) {
    return to_string_gen(false, false, true, x);
}
std::string to_sec_string(t x) {
    return to_string_gen(true, true, false, x);
}
std::string to_millisec_string(t x) {
    return to_string_gen(false, true, false, x);
}

t of_string(std::string_view s) {
    try {
        std::vector<std::string> fields = String::split(s, ':');
        std::string h;
        std::string m;
        double seconds = 0.0;
        if (fields.size() == 3) {
            h = fields[0];
            m = fields[1];
            seconds = Float::of_string(fields[2]);
        } else if (fields.size() == 2) {
            h = fields[0];
            m = fields[1];
        } else if (fields.size() == 1) {
            // Without a colon the text is split by position, so 0930 gives hours 09 and minutes
            // 30.
            if (fields[0].size() != 4) {
                throw parenlib::Failure("No colon, expected string of length four");
            }
            h = fields[0].substr(0, 2);
            m = fields[0].substr(2, 2);
        } else {
            throw parenlib::Failure("More than two colons");
        }
        int64_t hours = Int::of_string(h);
        int64_t minutes = Int::of_string(m);
        // Hour 24 is accepted only as the exact end of the day, so 24:00 reads as 86400 and 24:01
        // fails.
        if ((hours < 0 || hours > 23) && !(hours == 24 && minutes == 0 && seconds == 0.0)) {
            throw parenlib::Failure("hour out of valid range: " + std::to_string(hours));
        }
        if (minutes < 0 || minutes > 59) {
            throw parenlib::Failure("minutes out of valid range: " + std::to_string(minutes));
        }
        // Written as a negated range so that a NaN from `Float::of_string` is rejected as well.
        if (!(seconds >= 0.0 && seconds < 60.0)) {
            throw parenlib::Failure("seconds out of valid range: " +
                                    parenlib::format("%g", seconds));
        }
        // 09:30:15.5 becomes 34200 + 15.5 = 34215.5; the sum is range-checked again because
        // `create` saw only the hours and minutes.
        return of_span_since_start_of_day(create({.hours = hours, .minutes = minutes}) + seconds);
    } catch (const std::exception& e) {
        throw parenlib::Invalid_argument("Ofday.of_string (" + std::string(s) +
                                         "): " + Exn::to_string(std::current_exception()));
    }
}

// Slice errors are thrown before the try block, so they stay plain Failure; errors in the text
// itself are rewrapped as Invalid_argument. Parsing goes left to right, and each length test comes
// before the characters it guards are read.
t of_string_iso8601_extended(std::string_view str, const slice_args& slice) {
    int64_t length = static_cast<int64_t>(str.size());
    int64_t pos = slice.pos.value_or(0);
    auto bad_slice = [](const std::string& m) {
        throw parenlib::Failure("Ofday.of_string_iso8601_extended: " + m);
    };
    if (pos < 0) {
        bad_slice("Negative position: " + std::to_string(pos) + " < 0");
    }
    if (pos > length) {
        bad_slice("Start position after the end: " + std::to_string(pos) + " > " +
                  std::to_string(length));
    }
    int64_t len = slice.len.value_or(length - pos);
    if (len < 0) {
        bad_slice("Negative length: " + std::to_string(len));
    }
    // Compared by subtraction because pos + len could overflow for a huge `len`; `pos` is already
    // known to be within 0..length.
    if (len > length - pos) {
        bad_slice("pos + len past end: " + std::to_string(pos) + " + " + std::to_string(len) +
                  " > " + std::to_string(length));
    }
    std::string_view s = str.substr(static_cast<size_t>(pos), static_cast<size_t>(len));
    try {
        auto d = [&](int64_t i) {
            return static_cast<int64_t>(Char::get_digit_exn(s[static_cast<size_t>(i)]));
        };
        if (len < 2) {
            throw parenlib::Failure("len < 2");
        }
        int64_t hour = 10 * d(0) + d(1);
        if (hour > 24) {
            throw parenlib::Failure("hour > 24");
        }
        double value = static_cast<double>(hour) * 3600.0;
        // The early returns need no range check: the hour is at most 24, and with hour 24 any
        // later non-zero field is refused.
        if (len == 2) {
            return value;
        }
        if (len < 5) {
            throw parenlib::Failure("2 < len < 5");
        }
        if (s[2] != ':') {
            throw parenlib::Failure("first colon missing");
        }
        int64_t minute = 10 * d(3) + d(4);
        if (minute >= 60) {
            throw parenlib::Failure("minute > 60");
        }
        value += static_cast<double>(minute) * 60.0;
        if (hour == 24 && minute != 0) {
            throw parenlib::Failure("24 hours and non-zero minute");
        }
        if (len == 5) {
            return value;
        }
        if (len < 8) {
            throw parenlib::Failure("5 < len < 8");
        }
        if (s[5] != ':') {
            throw parenlib::Failure("second colon missing");
        }
        int64_t second = 10 * d(6) + d(7);
        if (second >= 60) {
            throw parenlib::Failure("second > 60");
        }
        value += static_cast<double>(second);
        if (hour == 24 && second != 0) {
            throw parenlib::Failure("24 hours and non-zero seconds");
        }
        if (len == 8) {
            return value;
        }
        // Nine characters would be a separator with no digit after it.
        if (len == 9) {
            throw parenlib::Failure("length = 9");
        }
        if (s[8] != ',' && s[8] != '.') {
            throw parenlib::Failure("missing subsecond separator");
        }
        // Digits beyond the 18th cannot change a double's microseconds; they are checked
        // but not accumulated, so the native integer never overflows.
        int64_t frac = 0;
        int64_t kept = 0;
        for (int64_t i = 9; i < len; ++i) {
            int64_t digit = d(i);
            if (kept < 18) {
                frac = frac * 10 + digit;
                ++kept;
            }
        }
        if (hour == 24 && frac != 0) {
            throw parenlib::Failure("24 hours and non-zero subseconds");
        }
        // Dividing by the count of kept digits keeps leading zeros significant: .05 gives 5 / 100.
        // Eighteen nines round to 1.0 as a double, so 23:59:59 followed by them becomes 86400,
        // which the range still admits.
        value += static_cast<double>(frac) / std::pow(10.0, static_cast<double>(kept));
        return of_span_since_start_of_day(value);
    } catch (const std::exception& e) {
        throw parenlib::Invalid_argument("Ofday.of_string_iso8601_extended(" + std::string(s) +
                                         "): " + Exn::to_string(std::current_exception()));
    }
}

parenlib::Sexp::t sexp_of_t(t x) {
    return parenlib::Sexp::atom(to_string(x));
}

t t_of_sexp(const parenlib::Sexp::t& s) {
    if (s.is_list()) {
        parenlib::Conv::of_sexp_error("Ofday.t_of_sexp", s);
    }
    try {
        // `of_string` reports its failures as Invalid_argument, so this one handler is enough to
        // attach the offending S-expression.
        return of_string(s.text());
    } catch (const parenlib::Invalid_argument& e) {
        parenlib::Conv::of_sexp_error("Ofday.t_of_sexp: " + e.message(), s);
    }
}

void pp(parenlib::Pretty::t& engine, t x) {
    engine.text(to_string(x));
}

}  // namespace plinth::Ofday
