// The text and S-expression forms of times: the printers, the readers and the converters.

#include <algorithm>
#include <cmath>

#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/of_sexp_error.hpp"
#include "base/sexp/core/pretty.hpp"

namespace plinth::detail {
// The printers and readers ask for the state on every call, so a change of the switch shows in the
// next time printed or parsed.
Time::string_and_sexp_format time_format_state();
}  // namespace plinth::detail

namespace plinth::Time {

namespace {

std::string date_text(const Date::t& d) {
    return Date::to_string_iso8601_extended(d);
}

// The date, a separator and the full time of day read in the zone.
std::string date_and_ofday(t time, const Zone::t& zone, char separator) {
    auto [date, ofday] = to_date_ofday(time, zone);
    return date_text(date) + separator + Ofday::to_string(ofday);
}

// Both new states print alike; they differ only in reading, where `of_string` refuses times
// without a zone or offset in the read-only-new state.
bool writes_new_form() {
    string_and_sexp_format s = detail::time_format_state();
    return s == string_and_sexp_format::Write_new_read_both ||
           s == string_and_sexp_format::Write_new_read_only_new;
}

// The offset text ±HH:MM[:SS...] of a non-zero offset, in seconds.
double parse_offset(std::string_view text) {
    // The callers have already cut off the sign, so the colon stands at index 1 ("5:30") or 2
    // ("05:30"). The length test comes first because index 2 must exist. "05:30" gives 19800.
    if (text.size() < 3 || (text[1] != ':' && text[2] != ':')) {
        throw parenlib::Failure("offset must be written with a colon: " + std::string(text));
    }
    return Ofday::of_string(text);
}

}  // namespace

std::string to_string_abs(t time, const Zone::t& zone) {
    std::string out = date_and_ofday(time, zone, ' ');
    // The offset is the one in force at this instant, not a fixed one for the zone, so the two
    // passes through a repeated hour print with different suffixes.
    double off = utc_offset(time, zone);
    if (off == 0.0) {
        return out + "Z";
    }
    out += off < 0 ? '-' : '+';
    // The sign is already written, so only the magnitude is formatted as a time of day: -18000
    // becomes "-" and then "05:00".
    return out + Ofday::to_string_trimmed(Ofday::of_span_since_start_of_day(std::fabs(off)));
}

std::string to_string_abs(t time) {
    return to_string_abs(time, Zone::machine_zone());
}

std::string to_string_deprecated(t time) {
    return date_and_ofday(time, Zone::machine_zone(), ' ');
}

std::string to_string(t time) {
    return writes_new_form() ? to_string_abs(time) : to_string_deprecated(time);
}

std::string to_string_trimmed(t time) {
    // This form and the next two carry no offset in any state of the switch, so their text alone
    // does not tell which zone it was read in.
    auto [date, ofday] = to_local_date_ofday(time);
    return date_text(date) + " " + Ofday::to_string_trimmed(ofday);
}

std::string to_sec_string(t time) {
    auto [date, ofday] = to_local_date_ofday(time);
    return date_text(date) + " " + Ofday::to_sec_string(ofday);
}

std::string to_filename_string(t time) {
    auto [date, ofday] = to_local_date_ofday(time);
    std::string clock = Ofday::to_string(ofday);
    // Only the clock part is rewritten. `of_filename_string` relies on the "_" to tell these
    // dashes from those of the date.
    for (char& c : clock) {
        if (c == ':') {
            c = '-';
        }
    }
    return date_text(date) + "_" + clock;
}

std::string to_string_fix_proto(fix_zone z, t time) {
    auto [date, ofday] =
        to_date_ofday(time, z == fix_zone::Utc ? Zone::utc() : Zone::machine_zone());
    return Date::to_string_iso8601_basic(date) + "-" + Ofday::to_millisec_string(ofday);
}

std::string to_localized_string(t time, const Zone::t& zone) {
    return date_and_ofday(time, zone, ' ');
}

std::string format(t time, const std::string& fmt) {
    // Follows the process's local time rather than a `Zone::t`, and the fraction of a second is
    // dropped before formatting.
    return Plinth_unix::strftime(Time_internal::to_tm(time), fmt);
}

// The number of blank-separated fields decides which part is date, time of day and zone name; a
// suffix on the time of day is then looked for only when no zone was named. The pieces are parsed
// last, and the instant comes from the named zone, the offset or the machine zone, in that order
// of preference.
t of_string_gen(bool require_absolute, std::string_view s) {
    try {
        std::vector<std::string> fields = String::split(s, ' ');
        std::string date;
        std::string ofday;
        std::optional<std::string> zone;
        switch (fields.size()) {
        case 1: {
            // Cuts at the last 'T', so an earlier one stays in the date part.
            size_t cut = s.rfind('T');
            if (cut == std::string_view::npos) {
                throw parenlib::Failure("no spaces or T found");
            }
            date = s.substr(0, cut);
            ofday = s.substr(cut + 1);
            break;
        }
        case 2:
            date = fields[0];
            ofday = fields[1];
            break;
        case 3:
            date = fields[0];
            ofday = fields[1];
            zone = fields[2];
            break;
        case 4:
            // A date written as three words is joined again for the date reader. Four fields leave
            // no place for a zone name, but the time of day may still end in "Z" or an offset.
            date = fields[0] + " " + fields[1] + " " + fields[2];
            ofday = fields[3];
            break;
        default:
            throw parenlib::Failure("too many spaces");
        }
        std::optional<double> offset;
        if (!zone) {
            // `back()` below needs a non-empty string, and an input ending in its 'T' separator
            // leaves nothing here.
            if (ofday.empty()) {
                throw parenlib::Failure("no time of day");
            }
            if (ofday.back() == 'Z') {
                ofday.pop_back();
                offset = 0.0;
            } else if (size_t plus = ofday.find('+'); plus != std::string::npos) {
                // The view points into `ofday`, so the offset has to be parsed before the string
                // is cut back to the bare time of day.
                offset = parse_offset(std::string_view(ofday).substr(plus + 1));
                ofday.resize(plus);
            } else if (size_t minus = ofday.find('-'); minus != std::string::npos) {
                offset = -parse_offset(std::string_view(ofday).substr(minus + 1));
                ofday.resize(minus);
            }
        }
        Date::t d = Date::of_string(date);
        Ofday::t o = Ofday::of_string(ofday);
        if (zone) {
            std::optional<Zone::t> z = Zone::find(*zone);
            if (!z) {
                throw Zone::Unknown_zone(*zone);
            }
            return of_date_ofday(*z, d, o);
        }
        if (offset) {
            // The reading is taken as if it were UTC and the offset is then removed: 10:30 with
            // +05:30 is 37800 - 19800 = 18000 seconds into the day, 05:00 UTC.
            return of_date_ofday(Zone::utc(), d, o) - *offset;
        }
        // Checked only after the date and time of day have parsed, so malformed text reports its
        // own parse error rather than the lack of a zone.
        if (require_absolute) {
            throw Time_string_not_absolute(std::string(s));
        }
        return of_local_date_ofday(d, o);
    } catch (const std::exception&) {
        // Callers see one exception type whatever went wrong; the original, with its own type,
        // travels along as the cause.
        throw Time_of_string(std::string(s), std::current_exception());
    }
}

t of_string(std::string_view s) {
    return of_string_gen(
        detail::time_format_state() == string_and_sexp_format::Write_new_read_only_new, s);
}

t of_string_abs(std::string_view s) {
    return of_string_gen(true, s);
}

t of_filename_string(std::string_view s) {
    try {
        // Splits at the first "_" and turns dashes back into colons only after it, which leaves
        // the dashes of the date alone.
        size_t cut = s.find('_');
        if (cut == std::string_view::npos) {
            throw parenlib::Failure("no _ between date and time of day");
        }
        std::string clock(s.substr(cut + 1));
        for (char& c : clock) {
            if (c == '-') {
                c = ':';
            }
        }
        Date::t date = Date::of_string(s.substr(0, cut));
        return of_local_date_ofday(date, Ofday::of_string(clock));
    } catch (const std::exception& e) {
        throw parenlib::Invalid_argument("Time.of_filename_string (" + std::string(s) +
                                         "): " + Exn::to_string(std::current_exception()));
    }
}

t of_string_fix_proto(fix_zone z, std::string_view s) {
    try {
        // Position 8 must exist before it is read in the next check; the date takes exactly the
        // eight characters before it.
        if (s.size() <= 8) {
            throw parenlib::Invalid_argument("index out of bounds");
        }
        if (s[8] != '-') {
            throw parenlib::Failure("no dash in position 8");
        }
        // The longest accepted text is 8 date digits, the dash and the 12 characters of
        // HH:MM:SS.mmm, 21 in all, so a fraction in microseconds is refused.
        if (s.size() > 21) {
            throw parenlib::Failure("input too long");
        }
        // The time of day is parsed before the date, so when both are malformed the error names
        // the time of day.
        Ofday::t ofday = Ofday::of_string_iso8601_extended(s, {.pos = 9, .len = std::nullopt});
        Date::t date = Date::of_string_iso8601_basic(s.substr(0, 8), 0);
        return z == fix_zone::Utc ? of_date_ofday(Zone::utc(), date, ofday)
                                  : of_local_date_ofday(date, ofday);
    } catch (const std::exception& e) {
        throw parenlib::Invalid_argument("Time.of_string_fix_proto " + std::string(s) + ": " +
                                         Exn::to_string(std::current_exception()));
    }
}

t of_localized_string(const Zone::t& zone, std::string_view s) {
    try {
        // Everything after the first blank goes to the time-of-day reader. No zone or offset is
        // split off here, as the zone comes from the caller.
        size_t cut = s.find(' ');
        if (cut == std::string_view::npos) {
            throw parenlib::Invalid_argument("no space in date_ofday string: " + std::string(s));
        }
        Date::t date = Date::of_string(s.substr(0, cut));
        return of_date_ofday(zone, date, Ofday::of_string(s.substr(cut + 1)));
    } catch (const std::exception&) {
        Exn::reraise(std::current_exception(), "Time.of_localstring");
    }
}

parenlib::Sexp::t sexp_of_t(t time) {
    std::string text = to_string(time);
    // The printed date holds no blank and an offset follows the time of day directly, so this one
    // cut gives the two atoms that `t_of_sexp_gen` joins again.
    size_t cut = text.find(' ');
    return parenlib::Sexp::list(
        {parenlib::Sexp::atom(text.substr(0, cut)), parenlib::Sexp::atom(text.substr(cut + 1))});
}

t t_of_sexp_gen(const parenlib::Sexp::t& s, t (*reader)(std::string_view)) {
    try {
        if (s.is_atom()) {
            return reader(s.text());
        }
        const auto& items = s.items();
        bool atoms = std::all_of(items.begin(), items.end(),
                                 [](const parenlib::Sexp::t& x) { return x.is_atom(); });
        if (atoms && items.size() == 2) {
            return reader(items[0].text() + " " + items[1].text());
        }
        if (atoms && items.size() == 3) {
            // This shape bypasses `reader`: the named zone already fixes the instant, so it is
            // accepted even where only absolute times are allowed.
            Ofday::t ofday = Ofday::of_string(items[1].text());
            Date::t date = Date::of_string(items[0].text());
            std::optional<Zone::t> zone = Zone::find(items[2].text());
            if (!zone) {
                throw Zone::Unknown_zone(items[2].text());
            }
            return of_date_ofday(*zone, date, ofday);
        }
        // Reached by the empty list, lists of other lengths and lists holding a nested list.
        parenlib::Conv::of_sexp_error("Time.t_of_sexp", s);
    } catch (const parenlib::Conv::Of_sexp_error&) {
        // Conversion errors pass through unchanged; the handler below would otherwise wrap the
        // shape error just raised in a second "Time.t_of_sexp: " message.
        throw;
    } catch (const std::exception& e) {
        parenlib::Conv::of_sexp_error("Time.t_of_sexp: " + Exn::to_string(std::current_exception()),
                                      s);
    }
}

t t_of_sexp(const parenlib::Sexp::t& s) {
    return t_of_sexp_gen(s, &of_string);
}

t t_of_sexp_abs(const parenlib::Sexp::t& s) {
    return t_of_sexp_gen(s, &of_string_abs);
}

void register_exceptions() {
    using parenlib::Conv::Exn_converter::add_auto;
    using parenlib::Sexp::atom;
    // The cause is converted in turn, so a time refused for lacking a zone prints as the outer
    // form with the `Time_string_not_absolute` form nested inside it.
    add_auto<Time_of_string>([](const Time_of_string& e) {
        return parenlib::Sexp::list({atom("time.Stable.V1.Time_of_string"), atom(e.input()),
                                     parenlib::Conv::sexp_of_exn(e.cause())});
    });
    add_auto<Time_string_not_absolute>([](const Time_string_not_absolute& e) {
        return parenlib::Sexp::list(
            {atom("time.Stable.V1.Time_string_not_absolute"), atom(e.message())});
    });
}

void pp(parenlib::Pretty::t& engine, t time) {
    // Goes through `to_string`, so pretty-printed times follow the format switch as well.
    engine.text(to_string(time));
}

}  // namespace plinth::Time
