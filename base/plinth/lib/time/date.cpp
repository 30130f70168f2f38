/*
 * Builds, checks, prints and parses calendar dates. Text enters through `of_string`, whose helper
 * `parse` picks a layout from the separator or, without one, from the length. Text, old records
 * and `tm` values all end in `create_exn`, so the readers share one set of range checks. The
 * printers write fixed-width fields and rely on those ranges.
 */
#include "base/plinth/lib/time/date.hpp"

#include <exception>
#include <optional>

#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/plinth/lib/time/time_internal.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/of_sexp_error.hpp"
#include "base/sexp/core/pretty.hpp"

namespace plinth::Date {

namespace Stable::V1::Sexpable::Old_date {
// One field list drives both the writer and the reader, so the two forms cannot drift apart.
// Nothing here checks ranges; the `t_of_sexp` for dates passes the numbers to `create_exn`.
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::record<t>("date.Stable.V1.Sexpable.Old_date.t", parenlib::field("y", &t::y),
                               parenlib::field("m", &t::m), parenlib::field("d", &t::d));
}
parenlib::Sexp::t sexp_of_t(const t& x) {
    return describe(parenlib::tag<t>{}).sexp_of(x);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return describe(parenlib::tag<t>{}).of_sexp(s);
}
}  // namespace Stable::V1::Sexpable::Old_date

namespace {

int64_t two_digits(std::string_view s, size_t pos) {
    return Time_internal::parse_two_digits(s, pos);
}

int64_t four_digits(std::string_view s, size_t pos) {
    return Time_internal::parse_four_digits(s, pos);
}

Month::t month_name_at(std::string_view s, size_t pos) {
    return Month::of_string(s.substr(pos, 3));
}

// Fields of a fixed layout, day first, then month, then year.
t fixed(std::string_view s, size_t day_pos, size_t month_pos, bool month_by_name, size_t year_pos) {
    // Separate statements fix the order of reading: when several fields are bad, the error is
    // about the day first, then the month, then the year.
    int64_t d = two_digits(s, day_pos);
    Month::t m =
        month_by_name ? month_name_at(s, month_pos) : Month::of_int_exn(two_digits(s, month_pos));
    int64_t y = four_digits(s, year_pos);
    return create_exn(y, m, d);
}

t parse(std::string_view s) {
    auto invalid = [&]() -> t { throw parenlib::Failure("invalid date: " + std::string(s)); };
    if (s.find('/') != std::string_view::npos) {
        std::vector<std::string> pieces = String::split(s, '/');
        if (pieces.size() != 3) {
            return invalid();
        }
        // A first piece of four characters means year first: 2024/3/5 and 3/5/2024 both give 5
        // March 2024. Pieces are split rather than read at fixed offsets, so month and day may
        // have one digit.
        bool year_first = pieces[0].size() == 4;
        const std::string& ys = year_first ? pieces[0] : pieces[2];
        const std::string& ms = year_first ? pieces[1] : pieces[0];
        const std::string& ds = year_first ? pieces[2] : pieces[1];
        int64_t y = Int::of_string(ys);
        int64_t m = Int::of_string(ms);
        int64_t d = Int::of_string(ds);
        // Completes short years around a pivot of 75: 74 becomes 2074 and 75 becomes 1975.
        if (y < 100) {
            y += y < 75 ? 2000 : 1900;
        }
        return create_exn(y, Month::of_int_exn(m), d);
    }
    if (s.find('-') != std::string_view::npos) {
        // The length and dash checks keep the offsets passed to `fixed` inside the string.
        if (s.size() != 10 || s[4] != '-' || s[7] != '-') {
            return invalid();
        }
        return fixed(s, 8, 5, false, 0);
    }
    if (s.find(' ') != std::string_view::npos) {
        // Both spaced layouts have 11 characters, so the space positions tell them apart: 2 and 6
        // in "05 Mar 2024", 4 and 8 in "2024 Mar 05".
        if (s.size() == 11 && s[2] == ' ' && s[6] == ' ') {
            return fixed(s, 0, 3, true, 7);
        }
        if (s.size() != 11 || s[4] != ' ' || s[8] != ' ') {
            return invalid();
        }
        return fixed(s, 9, 5, true, 0);
    }
    // With no separator the length decides: 9 for "05Mar2024", 8 for "20240305".
    if (s.size() == 9) {
        return fixed(s, 0, 2, true, 5);
    }
    if (s.size() == 8) {
        return fixed(s, 6, 4, false, 0);
    }
    return invalid();
}

}  // namespace

// 2024 and 2000 are leap years; 1900 is not, being divisible by 100 but not by 400.
bool is_leap_year(int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// `fail` throws, so the first broken rule ends the call. Since days below 1 are refused before the
// switch, each month needs only its upper bound. 29 February 2023 reports "28 day month
// violation", 30 February 2024 "29 day month violation".
t create_exn(int64_t y, Month::t m, int64_t d) {
    auto fail = [&](const char* reason) {
        throw parenlib::Invalid_argument("Date.create_exn ~y:" + std::to_string(y) +
                                         " ~m:" + Month::to_string(m) + " ~d:" + std::to_string(d) +
                                         " error: " + reason);
    };
    if (y < 0 || y > 9999) {
        fail("year outside of [0..9999]");
    }
    if (d <= 0) {
        fail("day <= 0");
    }
    switch (m) {
    case Month::t::Feb:
        if (is_leap_year(y)) {
            if (d > 29) {
                fail("29 day month violation");
            }
        } else if (d > 28) {
            fail("28 day month violation");
        }
        break;
    case Month::t::Apr:
    case Month::t::Jun:
    case Month::t::Sep:
    case Month::t::Nov:
        if (d > 30) {
            fail("30 day month violation");
        }
        break;
    default:
        if (d > 31) {
            fail("31 day month violation");
        }
    }
    return t{y, m, d};
}

int compare(const t& a, const t& b) {
    // The defaulted `<=>` compares members in declaration order, so reordering the fields of `t`
    // would change how dates sort.
    auto c = a <=> b;
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

void hash_fold(Hash::state& s, const t& x) {
    Hash::fold_all(s, x.y, x.m, x.d);
}

int64_t hash(const t& x) {
    return Hash::hash_value(x);
}

std::string to_string_iso8601_extended(const t& x) {
    // The buffer starts full of dashes and the writes skip positions 4 and 7, which leaves the
    // separators in place.
    std::string buf(10, '-');
    Time_internal::blit_four_digits(buf, 0, x.y);
    Time_internal::blit_two_digits(buf, 5, Month::to_int(x.m));
    Time_internal::blit_two_digits(buf, 8, x.d);
    return buf;
}

std::string to_string_iso8601_basic(const t& x) {
    std::string buf(8, '\0');
    Time_internal::blit_four_digits(buf, 0, x.y);
    Time_internal::blit_two_digits(buf, 4, Month::to_int(x.m));
    Time_internal::blit_two_digits(buf, 6, x.d);
    return buf;
}

std::string to_string_american(const t& x) {
    // Same method with slashes, left at positions 2 and 5.
    std::string buf(10, '/');
    Time_internal::blit_two_digits(buf, 0, Month::to_int(x.m));
    Time_internal::blit_two_digits(buf, 3, x.d);
    Time_internal::blit_four_digits(buf, 6, x.y);
    return buf;
}

// Rewraps any standard exception from `parse` as Invalid_argument, with the input and the inner
// message. `t_of_sexp` depends on this, since it converts only that type.
t of_string(std::string_view s) {
    try {
        return parse(s);
    } catch (const std::exception& e) {
        throw parenlib::Invalid_argument("Date.of_string (" + std::string(s) +
                                         "): " + Exn::to_string(std::current_exception()));
    }
}

t of_string_iso8601_basic(std::string_view s, size_t pos) {
    if (pos + 8 > s.size()) {
        throw parenlib::Invalid_argument("Date.of_string_iso8601_basic: pos + 8 > string length");
    }
    // Offsets are relative to `pos`: with `pos` 3 the year starts at 3, the month at 7 and the day
    // at 9. Text after the eight characters is ignored.
    return fixed(s, pos + 6, pos + 4, false, pos);
}

parenlib::Sexp::t sexp_of_t(const t& x) {
    return parenlib::Sexp::atom(to_string_iso8601_extended(x));
}

t t_of_sexp(const parenlib::Sexp::t& s) {
    try {
        if (s.is_atom()) {
            return of_string(s.text());
        }
        // A list is taken as the old record, whose raw numbers must still pass the month
        // conversion and `create_exn`.
        const auto old = Stable::V1::Sexpable::Old_date::t_of_sexp(s);
        return create_exn(old.y, Month::of_int_exn(old.m), old.d);
    } catch (const parenlib::Invalid_argument& e) {
        parenlib::Conv::of_sexp_error(e.message(), s);
    }
}

// For example tm_year 124, tm_mon 2, tm_mday 5 give 2024-03-05. Days that do not fit the month are
// refused, not carried into the next one.
t of_tm(const Plinth_unix::tm& tm) {
    return create_exn(tm.tm_year + 1900, Month::of_int_exn(tm.tm_mon + 1), tm.tm_mday);
}

void pp(parenlib::Pretty::t& engine, const t& x) {
    engine.text(to_string_iso8601_extended(x));
}

}  // namespace plinth::Date
