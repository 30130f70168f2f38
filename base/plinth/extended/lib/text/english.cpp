/*
 * Turns dates and times typed in English into calendar values. A time text goes to the base
 * library first; when that fails it is cut at the word "at", its left part is read as a date and
 * the result is rebuilt as one text for the same base parser. A date text is tried as a fixed
 * word, then in the base library's form, then as a counted phrase. The fixed words and phrases are
 * worked out from one notion of today, which a mutex-guarded override can replace.
 */
#include "base/plinth/extended/lib/text/english.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/plinth/lib/std.hpp"
#include "base/plinth/lib/text/char.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/plinth/lib/time/date_arith.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/format.hpp"

namespace plinth_extended::English {

namespace {

std::mutex today_mutex;
std::optional<plinth::Date::t> today_override;

// The lock covers only the read of the override; it is released before the clock is asked.
plinth::Date::t today() {
    {
        std::lock_guard lock(today_mutex);
        if (today_override) {
            return *today_override;
        }
    }
    return plinth::Std::Date::today();
}

[[noreturn]] void unrecognized(std::string_view what, std::string_view s) {
    throw parenlib::Invalid_argument(parenlib::format("Unrecognized %s format \"%s\"", what, s));
}

// No count beyond this many days, weekdays or months lands inside the calendar's ten thousand
// years, so a larger one is cut to it: the date arithmetic then refuses the result instead of
// overflowing.
constexpr int64_t max_count = 100'000'000;

// `add_weekdays` walks day by day; every five weekdays past the first few are one week.
plinth::Date::t weekdays_from(const plinth::Date::t& from, int64_t n) {
    // For 23 weekdays, `weeks` is 23 / 5 - 1 = 3, so 23 - 15 = 8 steps are walked and 21 calendar
    // days are added. The walk keeps 5 to 9 steps, so a start on a weekend has already reached a
    // weekday before whole weeks are jumped.
    const int64_t size = n < 0 ? -n : n;
    if (size < 10) {
        return plinth::Date::add_weekdays(from, n);
    }
    const int64_t weeks = size / 5 - 1;
    const int64_t sign = n < 0 ? -1 : 1;
    const plinth::Date::t weekday = plinth::Date::add_weekdays(from, sign * (size - 5 * weeks));
    return plinth::Date::add_days(weekday, sign * 7 * weeks);
}

std::optional<plinth::Date::t> phrase(const std::vector<std::string>& words,
                                      const plinth::Date::t& from) {
    if (words.size() != 2 && words.size() != 3) {
        return std::nullopt;
    }
    // A count that is no number throws here, and `parse_date` turns that into its own error. The
    // clamp comes before the negation and the multiplication by 12, so neither can overflow.
    int64_t n = std::clamp(parse_int(words[0]), -max_count, max_count);
    if (words.size() == 3) {
        // Two words count forward, the same as "hence": "3 days" gives n = 3 and "3 days ago"
        // gives n = -3.
        if (words[2] == "ago") {
            n = -n;
        } else if (words[2] != "hence") {
            return std::nullopt;
        }
    }
    const std::string& unit = words[1];
    if (unit == "days") {
        return plinth::Date::add_days(from, n);
    }
    if (unit == "weekdays") {
        return weekdays_from(from, n);
    }
    if (unit == "months") {
        return plinth::Date::add_months(from, n);
    }
    if (unit == "years") {
        return plinth::Date::add_months(from, 12 * n);
    }
    return std::nullopt;
}

}  // namespace

namespace detail {
void set_today_for_testing(std::optional<plinth::Date::t> d) {
    std::lock_guard lock(today_mutex);
    today_override = std::move(d);
}
}  // namespace detail

// The words match in lower case only; `parse_date` passes text it has already lowered. The value
// is the index plus one: "three" sits at index 2 and gives 3.
int64_t parse_int(std::string_view s) {
    static constexpr std::array<std::string_view, 20> words = {
        "one",     "two",     "three",     "four",     "five",     "six",      "seven",
        "eight",   "nine",    "ten",       "eleven",   "twelve",   "thirteen", "fourteen",
        "fifteen", "sixteen", "seventeen", "eighteen", "nineteen", "twenty"};
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (s == words[i]) {
            return static_cast<int64_t>(i) + 1;
        }
    }
    return parenlib::Conv::int_of_string(s);
}

plinth::Date::t parse_date(std::string_view s) {
    // A-Z and the upper-case letters of ISO 8859-1 lowered.
    const std::string lower = plinth::String::map(s, plinth::Char::lowercase);
    if (lower == "today") {
        return today();
    }
    if (lower == "tomorrow") {
        return plinth::Date::add_days(today(), 1);
    }
    if (lower == "yesterday") {
        return plinth::Date::add_days(today(), -1);
    }
    try {
        // The base parser gets the text as typed, not the lowered copy.
        return plinth::Date::of_string(s);
    } catch (const std::exception&) {
        // Not a date in the base library's form: read it as a phrase.
    }
    std::optional<plinth::Date::t> d;
    try {
        // An underscore separates words too, so "3_days_ago" reads like "3 days ago". The catch
        // also takes in a failing count or date arithmetic, so those end in the same "Unrecognized
        // date" error as an unknown unit.
        d = phrase(plinth::String::split_on_chars(lower, {' ', '\t', '\n', '\r', '_'}), today());
    } catch (const std::exception&) {
        d.reset();
    }
    if (!d) {
        unrecognized("date", s);
    }
    return *d;
}

plinth::Time::t parse_time(std::string_view s) {
    try {
        return plinth::Time::of_string(s);
    } catch (const std::exception&) {
        // Not a time in the base library's form: look for "<date> at <time of day>".
    }
    const std::vector<std::string> words = plinth::String::split(s, ' ');
    std::size_t at = 0;
    // The first "at" is the cut, and it is matched in lower case only. In "tomorrow at 5:30 pm" it
    // has index 1, so the date is "tomorrow" and the time of day is words 2 and 3, joined again as
    // "5:30 pm".
    while (at < words.size() && words[at] != "at") {
        ++at;
    }
    if (at == words.size()) {
        unrecognized("time", s);
    }
    auto join = [&](std::size_t from, std::size_t to) {
        return plinth::String::concat(
            std::vector<std::string>(words.begin() + static_cast<std::ptrdiff_t>(from),
                                     words.begin() + static_cast<std::ptrdiff_t>(to)),
            {.sep = " "});
    };
    const plinth::Date::t date = parse_date(join(0, at));
    // The date is written out in ISO form, so the base parser sees an absolute date in place of
    // the phrase.
    return plinth::Time::of_string(plinth::Date::to_string_iso8601_extended(date) + " " +
                                   join(at + 1, words.size()));
}

}  // namespace plinth_extended::English
