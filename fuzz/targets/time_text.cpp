// Reading a time from text: the general reader accepts or fails with Time_of_string carrying
// the input, and an absolute reading is a plain reading too; the file-name, FIX and localized
// readers fail only with their own wrappers. An absolute time read (within the range where a
// double resolves microseconds) prints in UTC and in the machine zone to text that reads
// back to the same printed text, within half a microsecond of it; its FIX text reads back
// to the same FIX text.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "base/plinth/lib/time/zone.hpp"
#include "base/sexp/core/exception.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

namespace Time = plinth::Time;
namespace Zone = plinth::Zone;

// The reader's own failure for the number of blank-separated fields, if any.
std::optional<std::string> time_text_field_failure(std::string_view input) {
    const auto blanks = std::count(input.begin(), input.end(), ' ');
    if (blanks >= 4) {
        return "too many spaces";
    }
    if (blanks == 0 && input.find('T') == std::string_view::npos) {
        return "no spaces or T found";
    }
    return std::nullopt;
}

template <typename F>
std::optional<Time::t> time_text_general(std::string_view input, F reader) {
    const std::optional<std::string> field_failure = time_text_field_failure(input);
    try {
        const Time::t time = reader(input);
        fuzz::require(!field_failure, "a text of one word without T or of five words fails");
        return time;
    } catch (const Time::Time_of_string& e) {
        fuzz::require(e.input() == input && e.cause() != nullptr,
                      "a refused time carries its input and a cause");
        if (field_failure) {
            try {
                std::rethrow_exception(e.cause());
            } catch (const parenlib::Failure& cause) {
                fuzz::require(cause.message() == *field_failure,
                              "the field count's failure is the cause");
            } catch (...) {
                fuzz::fail("the field count's failure is the cause");
            }
        }
        return std::nullopt;
    }
}

bool time_text_not_absolute(std::string_view input) {
    try {
        Time::of_string_abs(input);
    } catch (const Time::Time_of_string& e) {
        try {
            std::rethrow_exception(e.cause());
        } catch (const Time::Time_string_not_absolute& cause) {
            fuzz::require(cause.message() == input, "the cause names the input");
            return true;
        } catch (...) {
        }
    }
    return false;
}

// A printer's text reads back, through `reader`, to an instant that prints the same text.
template <typename Print, typename Read>
void time_text_reads_back(Time::t time, Print print, Read read, double within) {
    const std::string text = print(time);
    const Time::t again = read(text);
    fuzz::require(print(again) == text, "a printed time reads back to the same text");
    fuzz::require(std::fabs(again - time) <= within, "a printed time reads back close");
}

}  // namespace

CHOMPLET_FUZZ_TARGET(time_text) {
    const auto absolute = time_text_general(input, Time::of_string_abs);
    const auto plain = time_text_general(input, Time::of_string);
    if (absolute) {
        fuzz::require(plain.has_value() && *plain == *absolute,
                      "an absolute reading is a plain reading");
        if (std::fabs(*absolute) < 2147483648.0) {
            time_text_reads_back(
                *absolute, [](Time::t t) { return Time::to_string_abs(t, Zone::utc()); },
                Time::of_string_abs, 5e-7);
            time_text_reads_back(
                *absolute, [](Time::t t) { return Time::to_string_abs(t); }, Time::of_string_abs,
                5e-7);
            time_text_reads_back(
                *absolute,
                [](Time::t t) { return Time::to_string_fix_proto(Time::fix_zone::Utc, t); },
                [](std::string_view s) {
                    return Time::of_string_fix_proto(Time::fix_zone::Utc, s);
                },
                1e-3);
        }
    } else if (plain) {
        fuzz::require(time_text_not_absolute(input), "a plain reading only adds the local form");
    }

    const std::string text(input);
    try {
        Time::of_filename_string(input);
    } catch (const parenlib::Invalid_argument& e) {
        fuzz::require(e.message().starts_with("Time.of_filename_string (" + text + "): "),
                      "the file-name reader fails with its message");
    }
    try {
        Time::of_string_fix_proto(Time::fix_zone::Utc, input);
    } catch (const parenlib::Invalid_argument& e) {
        fuzz::require(e.message().starts_with("Time.of_string_fix_proto " + text + ": "),
                      "the FIX reader fails with its message");
    }
    try {
        Time::of_localized_string(Zone::utc(), input);
    } catch (const plinth::Exn::Reraised& e) {
        fuzz::require(e.text() == "Time.of_localstring", "the localized reader reraises");
    }
}
