#include "base/plinth/lib/time/date_arith.hpp"

#include "base/plinth/lib/numbers/int.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth::Date {

namespace {

// Floor division and the non-negative remainder by positive constants. Every dividend from
// 1 March of year 0 on is non-negative, so the common case stays an inline division.
inline int64_t floor_div(int64_t a, int64_t b) {
    return a >= 0 ? a / b : Int::floor_div(a, b);
}
inline int64_t nonneg_mod(int64_t a, int64_t b) {
    return a >= 0 ? a % b : Int::modulo(a, b);
}

// Wide enough for every sum of a day number and a native integer, and for the products the
// formulas below make of it.
using wide = __int128;
inline wide floor_div(wide a, wide b) {
    return a >= 0 ? a / b : -((b - 1 - a) / b);
}
inline wide nonneg_mod(wide a, wide b) {
    return a - floor_div(a, b) * b;
}

// Days from 1 March of year 0 to 1 March of year y.
template <typename I>
I days_before(I y) {
    return 365 * y + floor_div(y, I{4}) - floor_div(y, I{100}) + floor_div(y, I{400});
}

// Day 0 is 1 March of year 0.
int64_t day_number(const t& x) {
    int64_t m = nonneg_mod(Month::to_int(x.m) + 9, 12);
    int64_t y = x.y - floor_div(m, 10);
    return days_before(y) + floor_div(306 * m + 5, 10) + (x.d - 1);
}

// The date of day number g; one outside the supported years fails naming its own year,
// month and day. The native type serves day numbers near the supported range, the wide one
// any other (its year still fits a native integer).
template <typename I>
t of_day_number(I g) {
    I y = floor_div(10000 * g + 14780, I{3652425});
    I r = g - days_before(y);
    if (r < 0) {
        y -= 1;
        r = g - days_before(y);
    }
    I k = floor_div(100 * r + 52, I{3060});
    I month = nonneg_mod(k + 2, I{12}) + 1;
    I year = y + floor_div(k + 2, I{12});
    I day = r - floor_div(306 * k + 5, I{10}) + 1;
    return create_exn(static_cast<int64_t>(year), Month::of_int_exn(static_cast<int64_t>(month)),
                      static_cast<int64_t>(day));
}

constexpr int64_t month_offsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};

}  // namespace

t add_days(const t& x, int64_t n) {
    // Below this count neither the sum nor the formulas' products leave the native integers.
    constexpr int64_t near = int64_t{1} << 40;
    if (n > -near && n < near) {
        return of_day_number(day_number(x) + n);
    }
    return of_day_number(wide{day_number(x)} + n);
}

int64_t diff(const t& a, const t& b) {
    return day_number(a) - day_number(b);
}

t add_months(const t& x, int64_t n) {
    // The sum is wide; a twelfth of it plus the year fits a native integer again.
    const wide k = wide{Month::to_int(x.m)} + n;
    auto year = static_cast<int64_t>(x.y + floor_div(k, wide{12}));
    auto month = static_cast<int64_t>(nonneg_mod(k, wide{12}));
    if (month == 0) {
        month = 12;
        year -= 1;
    }
    Month::t m = Month::of_int_exn(month);
    for (int64_t d = x.d;; --d) {
        try {
            return create_exn(year, m, d);
        } catch (const parenlib::Invalid_argument&) {
            // The day does not exist in that month: try the one before, down to day 0.
            if (d < 1) {
                throw parenlib::Assert_failure("date", __LINE__, 0);
            }
        }
    }
}

Weekday::t day_of_week(const t& x) {
    int64_t m = Month::to_int(x.m);
    int64_t y = m < 3 ? x.y - 1 : x.y;
    int64_t w =
        y + floor_div(y, 4) - floor_div(y, 100) + floor_div(y, 400) + month_offsets[m - 1] + x.d;
    return Weekday::of_int_exn(nonneg_mod(w, 7));
}

bool is_weekend(const t& x) {
    return Weekday::is_sun_or_sat(day_of_week(x));
}

bool is_weekday(const t& x) {
    return !is_weekend(x);
}

bool is_business_day(const t& x, const predicate& holiday) {
    return is_weekday(x) && !holiday(x);
}

t add_days_skipping(const t& x, const predicate& skip, int64_t n) {
    int64_t step = n >= 0 ? 1 : -1;
    // |n| without overflow for the most negative n.
    uint64_t count = n >= 0 ? static_cast<uint64_t>(n) : uint64_t{0} - static_cast<uint64_t>(n);
    t d = x;
    for (;;) {
        if (skip(d)) {
            d = add_days(d, step);
        } else if (count == 0) {
            return d;
        } else {
            d = add_days(d, step);
            --count;
        }
    }
}

t add_weekdays(const t& x, int64_t n) {
    return add_days_skipping(
        x, [](const t& d) { return is_weekend(d); }, n);
}

t add_business_days(const t& x, const predicate& holiday, int64_t n) {
    return add_days_skipping(
        x, [&](const t& d) { return is_weekend(d) || holiday(d); }, n);
}

std::vector<t> dates_between(const t& min, const t& max) {
    if (max < min) {
        return {};
    }
    std::vector<t> out;
    out.reserve(static_cast<size_t>(diff(max, min) + 1));
    for (t d = max;; d = add_days(d, -1)) {
        out.push_back(d);
        if (d == min) {
            break;
        }
    }
    return std::vector<t>(out.rbegin(), out.rend());
}

std::vector<t> weekdays_between(const t& min, const t& max) {
    std::vector<t> all = dates_between(min, max);
    if (all.empty()) {
        return {};
    }
    Weekday::t w0 = day_of_week(all.front());
    std::vector<t> out;
    for (size_t i = 0; i < all.size(); ++i) {
        if (!Weekday::is_sun_or_sat(Weekday::shift(w0, static_cast<int64_t>(i % 7)))) {
            out.push_back(all[i]);
        }
    }
    return out;
}

std::vector<t> business_dates_between(const t& min, const t& max, const predicate& holiday) {
    std::vector<t> out;
    for (const t& d : weekdays_between(min, max)) {
        if (!holiday(d)) {
            out.push_back(d);
        }
    }
    return out;
}

t previous_weekday(const t& x) {
    t d = add_days(x, -1);
    while (is_weekend(d)) {
        d = add_days(d, -1);
    }
    return d;
}

t following_weekday(const t& x) {
    t d = add_days(x, 1);
    while (is_weekend(d)) {
        d = add_days(d, 1);
    }
    return d;
}

}  // namespace plinth::Date
