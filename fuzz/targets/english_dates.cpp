// Dates and times as typed by a person, with today fixed: a phrase reads or fails with the
// parsers' documented exceptions (Invalid_argument, Failure, the time parser's error); a date read
// prints to the base library's text, which reads back to it; the number words and integers read or
// fail with "int_of_string".
#include <string>

#include "base/plinth/extended/lib/text/english.hpp"
#include "base/plinth/lib/time/date.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "base/sexp/core/exception.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

namespace English = plinth_extended::English;

template <typename Read>
auto english_dates_documented(Read read) -> std::optional<decltype(read())> {
    try {
        return read();
    } catch (const parenlib::Invalid_argument&) {
    } catch (const parenlib::Failure&) {
    } catch (const plinth::Time::Time_of_string&) {
    }
    return std::nullopt;
}

}  // namespace

CHOMPLET_FUZZ_TARGET(english_dates) {
    static const bool today_fixed = [] {
        English::detail::set_today_for_testing(
            plinth::Date::create_exn(2024, plinth::Month::t::Feb, 29));
        return true;
    }();
    fuzz::require(today_fixed, "today is fixed");
    if (auto d = english_dates_documented([&] { return English::parse_date(input); })) {
        fuzz::require(English::parse_date(plinth::Date::to_string(*d)) == *d,
                      "a date read reads back from its text");
    }
    english_dates_documented([&] { return English::parse_time(input); });
    try {
        English::parse_int(input);
    } catch (const parenlib::Failure& e) {
        fuzz::require(e.message() == "int_of_string", "parse_int fails with int_of_string");
    }
}
