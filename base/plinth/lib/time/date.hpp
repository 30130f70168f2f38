#pragma once

// Calendar dates of the proleptic Gregorian calendar, years 0..9999, always valid when built
// by `create_exn`. Text YYYY-MM-DD; ordered by year, month, day.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/plinth/lib/containers/comparable_bin.hpp"
#include "base/plinth/lib/containers/detail/keyed.hpp"
#include "base/plinth/lib/containers/hash.hpp"
#include "base/plinth/lib/os/files/unix_time.hpp"
#include "base/plinth/lib/time/month.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"

namespace parenlib::Pretty {
class t;
}  // namespace parenlib::Pretty

namespace plinth::Date {

struct t {
    int64_t y;
    Month::t m;
    int64_t d;
    bool operator==(const t&) const = default;
    auto operator<=>(const t&) const = default;
};

// Invalid_argument "Date.create_exn ~y:%d ~m:%s ~d:%d error: %s" with the first failed rule:
// "year outside of [0..9999]", "day <= 0", "28 day month violation", "29 day month
// violation", "30 day month violation", "31 day month violation".
t create_exn(int64_t y, Month::t m, int64_t d);

inline int64_t year(const t& x) {
    return x.y;
}
inline Month::t month(const t& x) {
    return x.m;
}
inline int64_t day(const t& x) {
    return x.d;
}

// Divisible by 4 and not by 100, or by 400.
bool is_leap_year(int64_t y);
// By year, month, day: the order from which the comparison group below is made, and the one
// `==` and `<=>` give.
int compare(const t& a, const t& b);

std::string to_string_iso8601_extended(const t& x);  // YYYY-MM-DD
inline std::string to_string(const t& x) {
    return to_string_iso8601_extended(x);
}
std::string to_string_iso8601_basic(const t& x);  // YYYYMMDD
std::string to_string_american(const t& x);       // MM/DD/YYYY

// YYYY-MM-DD, YYYYMMDD, YYYY/MM/DD, MM/DD/YYYY (two-digit years completed), DD MMM YYYY,
// YYYY MMM DD, DDMMMYYYY. Every failure is Invalid_argument "Date.of_string (%s): %s".
t of_string(std::string_view s);
// YYYYMMDD at `pos`; Invalid_argument "Date.of_string_iso8601_basic: pos + 8 > string
// length" when it does not fit; the digit, month and validation errors unwrapped.
t of_string_iso8601_basic(std::string_view s, size_t pos);

// The atom of the extended text.
parenlib::Sexp::t sexp_of_t(const t& x);
// An atom read with `of_string`, or the old record ((y Y) (m M) (d D)) with the month number;
// Invalid_argument failures become conversion errors carrying their message.
t t_of_sexp(const parenlib::Sexp::t& s);

namespace Stable::V1::Sexpable::Old_date {
// The record form dates once had, which `t_of_sexp` still reads: the month as its number.
struct t {
    int64_t y = 0;
    int64_t m = 0;
    int64_t d = 0;
};
// ((y Y) (m M) (d D)).
parenlib::Sexp::t sexp_of_t(const t& x);
// Fields in any order; the record errors name "date.Stable.V1.Sexpable.Old_date.t".
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
}  // namespace Stable::V1::Sexpable::Old_date

// Folds y, the month's position and d, in that order.
void hash_fold(Hash::state& s, const t& x);
// The bounded structural hash of the record.
int64_t hash(const t& x);

// Maps, sets and tables key by the date's own order and S-expression form.
struct description {
    using t = Date::t;
    static int compare(const t& a, const t& b) { return Date::compare(a, b); }
    static int64_t hash(const t& x) { return Date::hash(x); }
    static parenlib::Sexp::t sexp_of_t(const t& x) { return Date::sexp_of_t(x); }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return Date::t_of_sexp(s); }
};
// `ge` ... `between`, `Replace_polymorphic_compare`, the comparator, `Map` and `Set`;
// `hashable()`, `Table`, `Hash_set`, `Hash_queue`, `Hash_heap`. The binary forms of maps, sets,
// tables and hash sets (`Map::Bin_io<V>`, `Set::Bin_io`, `Table::Bin_io<V>`, `Hash_set::Bin_io`)
// write keys in the date's form (calendar_bin.hpp).
PLINTH_COMPARABLE(plinth::Comparable::Make_with_bin_io<description>);
PLINTH_HASHABLE_BINABLE(description);

// The date of tm_year + 1900, tm_mon + 1, tm_mday.
t of_tm(const Plinth_unix::tm& tm);

// Writes the extended text of the date on the engine.
void pp(parenlib::Pretty::t& engine, const t& x);

}  // namespace plinth::Date
