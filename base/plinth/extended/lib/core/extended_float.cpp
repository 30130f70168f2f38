/*
 * Turns floats into short or grouped text and compares their magnitudes. `pretty` settles NaN,
 * infinities, tiny values and the sign, so `render` gets a positive finite number; `render` picks
 * the unit, `decimal` rounds to three digits and `drop_redundant_suffix` trims zeros. The limits
 * in `render` and `decimal` sit at rounding edges and depend on each other: a value outside
 * `decimal`'s range raises an assertion failure.
 */
#include "base/plinth/extended/lib/core/extended_float.hpp"

#include <algorithm>
#include <cmath>

#include "base/plinth/lib/numbers/int_conversions.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/format.hpp"

namespace plinth_extended::Extended_float {

namespace {

[[noreturn]] void decimal_range_failure() {
    throw parenlib::Assert_failure("extended_float", __LINE__, 0);
}

// Cuts trailing '0's, and the point when nothing follows it; "0.00" gives "0".
std::string drop_redundant_suffix(std::string s) {
    size_t i = s.size();
    while (i > 1) {
        const char c = s[i - 1];
        if (c == '0') {
            --i;
        } else if (c == '.') {
            return s.substr(0, i - 1);
        } else {
            // A letter also ends the scan but is kept: "12k0" gives "12k".
            return s.substr(0, i);
        }
    }
    return s.substr(0, 1);
}

// Three significant digits of y in [0.9995, 999.5) with `point` between the units and the
// tenths.
std::string decimal(double y, std::string_view point) {
    if (!(y >= 0.9995 && y < 999.5)) {
        decimal_range_failure();
    }
    // Counts the digits before the point as they will be after rounding. 9.996 gets 2, so `scaled`
    // is 99.96 and rounds to 100, giving "10"; with 1 it would round to 1000, a fourth digit.
    const int spot = y < 9.995 ? 1 : (y < 99.95 ? 2 : 3);
    const double scaled = 1000.0 * y / std::pow(10.0, spot);
    if (!(scaled >= 99.5 && scaled < 999.5)) {
        decimal_range_failure();
    }
    const auto i = static_cast<int64_t>(std::floor(scaled + 0.5));
    if (i < 100 || i > 999) {
        decimal_range_failure();
    }
    const int64_t d1 = i / 100;
    const int64_t d2 = i % 100 / 10;
    const int64_t d3 = i % 10;
    switch (spot) {
    case 1:
        return drop_redundant_suffix(parenlib::format("%d%s%d%d", d1, point, d2, d3));
    case 2:
        return drop_redundant_suffix(parenlib::format("%d%d%s%d", d1, d2, point, d3));
    default:
        return drop_redundant_suffix(parenlib::format("%d%d%d%s", d1, d2, d3, point));
    }
}

// A non-negative x.
std::string render(double x) {
    if (x < 0.004) {
        return "0";
    }
    if (x < 0.995) {
        const auto i = static_cast<int64_t>(std::floor(100.0 * x + 0.5));
        return drop_redundant_suffix(parenlib::format("0.%d%d", i / 10, i % 10));
    }
    if (x < 0.9995) {
        return "1";
    }
    if (x < 99.95) {
        return decimal(x, ".");
    }
    if (x < 10000.0) {
        // Below 10000 no letter is used and the whole part keeps its digits: 1234.5 gives "1235".
        return parenlib::format("%d", static_cast<int64_t>(std::floor(x + 0.5)));
    }
    if (x < 999500.0) {
        // The letter takes the place of the point: 12345 becomes 12.345 and gives "12k3". From
        // 999500 on the next unit takes over, since 999.5 would round to 1000.
        return decimal(x / 1e3, "k");
    }
    if (x < 999500000.0) {
        return decimal(x / 1e6, "m");
    }
    if (x < 999500000000.0) {
        return decimal(x / 1e9, "g");
    }
    if (x < 999500000000000.0) {
        return decimal(x / 1e12, "t");
    }
    return "HUGE";
}

// Underscores after every third digit counted from the left.
std::string rpretty(std::string_view s) {
    // `insert_underscores` groups from the right, so the digits are reversed before and after it:
    // "1234567" becomes "7_654_321", then "123_456_7".
    std::string r(s.rbegin(), s.rend());
    r = plinth::Int_conversions::insert_underscores(r);
    return std::string(r.rbegin(), r.rend());
}

}  // namespace

std::string pretty(double x, pretty_options o) {
    if (std::isnan(x)) {
        return "nan";
    }
    if (x == plinth::Float::infinity) {
        return "inf";
    }
    // Tested before the sign, so -0.004 gives "0" even under `Blow_up`.
    if (std::fabs(x) < 0.005) {
        return "0";
    }
    if (x > 0.0) {
        return render(x);
    }
    // Negative infinity is singled out because `render` would make it "HUGE"; `Print_dir` gives
    // "-inf" for it too, not "<0".
    switch (o.on_negative) {
    case negative::Normal:
        return x == plinth::Float::negative_infinity ? "-inf" : "-" + render(-x);
    case negative::Print_dir:
        return x == plinth::Float::negative_infinity ? "-inf" : "<0";
    case negative::Blow_up:
        break;
    }
    throw parenlib::Failure(
        "Float.pretty ~on_negative:`Print_dir blowing up on a negative number (as requested)");
}

std::string to_string_hum(double x) {
    const std::string s = plinth::Float::to_string(x);
    const size_t dot = s.find('.');
    if (dot == std::string::npos) {
        return s;
    }
    const std::string whole = plinth::Int_conversions::insert_underscores(s.substr(0, dot));
    const std::string_view rest = std::string_view(s).substr(dot + 1);
    // The exponent is split off first, so that no '_' lands among its digits.
    const size_t e = rest.find('e');
    if (e == std::string_view::npos) {
        return whole + "." + rpretty(rest);
    }
    return whole + "." + rpretty(rest.substr(0, e)) + "e" + std::string(rest.substr(e + 1));
}

int64_t order_of_magnitude_difference(double a, double b) {
    const double x = std::fabs(a);
    const double y = std::fabs(b);
    const double r = plinth::Float::max(x, y) / plinth::Float::min(x, y);
    // Rounds to the nearest power of ten: 5 against 1 has logarithm 0.699 and gives 1, 3 against 1
    // has 0.477 and gives 0.
    const int64_t d = plinth::Float::to_int(plinth::Float::round(std::log(r) / std::log(10.0)));
    return std::max<int64_t>(d, 0);
}

}  // namespace plinth_extended::Extended_float
