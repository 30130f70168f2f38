/*
 * Runs printf-style templates through format and compares the text or the error they give.
 * Arguments carry their own types, so a directive is checked against what was passed and a
 * mismatch raises Invalid_argument instead of being converted. The last test switches the process
 * locale to show that number formatting and parsing keep the decimal point.
 */
#include "base/sexp/core/format.hpp"

#include <clocale>
#include <cstdint>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"

namespace parenlib {
namespace {

TEST(Format, FillsDirectivesWithFlagsWidthAndPrecision) {
    struct row {
        std::string got;
        const char* expected;
    };
    // The texts are built while the array is initialised, so an unexpected throw ends the test
    // before any row is compared. Some rows pin down less common rules: %x shows a negative
    // int64_t as its 64-bit two's complement, %S adds quotes even to a plain word, %.2s cuts "abc"
    // to "ab", and %! prints nothing.
    const row rows[] = {
        {format("%d", int64_t{-42}), "-42"},
        {format("%i|%5d|%-5d|%05d|%+d", 7, 42, 42, 42, 42), "7|   42|42   |00042|+42"},
        {format("%d", INT64_MIN), "-9223372036854775808"},
        {format("%x %X %o %#x", 255, 255, 8, 255), "ff FF 10 0xff"},
        {format("%x", int64_t{-1}), "ffffffffffffffff"},
        {format("%u", uint64_t{18446744073709551615u}), "18446744073709551615"},
        {format("%f %.2f %8.3f", 1.5, 2.0, 3.14159), "1.500000 2.00    3.142"},
        {format("%e %E", 12345.678, 0.00012), "1.234568e+04 1.200000E-04"},
        {format("%g %G", 0.0001, 1e-5), "0.0001 1E-05"},
        {format("%.20G", 0.1), "0.10000000000000000555"},
        {format("%.12g", 1.0 / 3), "0.333333333333"},
        {format("%s|%5s|%-5s|%.2s", std::string("ab"), "ab", std::string_view("ab"), "abc"),
         "ab|   ab|ab   |ab"},
        {format("%S %S", "a b", "x\"\n"), "\"a b\" \"x\\\"\\n\""},
        {format("%S", "plain"), "\"plain\""},
        {format("%c%c", 'o', 'k'), "ok"},
        {format("100%% of %d", 3), "100% of 3"},
        {format("no directives"), "no directives"},
        {format("abc%!"), "abc"},
        {format("%!%d%!", 1), "1"},
        {format("%s\n%!", "line"), "line\n"},
        {format("%s_of_sexp: tuple of size %d expected", "m.t", 2),
         "m.t_of_sexp: tuple of size 2 expected"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(r.got, r.expected);
    }
    // format_to appends, so the text already in the buffer must survive.
    std::string out = "x=";
    format_to(out, "%d", 5);
    EXPECT_EQ(out, "x=5");
}

TEST(Format, MismatchedArgumentsRaiseInvalidArgument) {
    struct row {
        // The call is deferred so that it throws inside the try block below. Even an int given to
        // %f is refused rather than widened.
        std::function<void()> call;
        const char* message;
    };
    const row rows[] = {
        {[] { (void)format("%d", "x"); }, "format: %d expects an integer, got a string in \"%d\""},
        {[] { (void)format("%s", 1); }, "format: %s expects a string, got an integer in \"%s\""},
        {[] { (void)format("%f", 1); }, "format: %f expects a float, got an integer in \"%f\""},
        {[] { (void)format("%c", "c"); }, "format: %c expects a char, got a string in \"%c\""},
        {[] { (void)format("%d %d", 1); }, "format: missing argument in \"%d %d\""},
        {[] { (void)format("%d", 1, 2); }, "format: too many arguments in \"%d\""},
        {[] { (void)format("%q", 1); }, "format: unknown conversion %q in \"%q\""},
        {[] { (void)format("%5", 1); }, "format: incomplete directive in \"%5\""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.message);
        try {
            r.call();
            ADD_FAILURE() << "no exception";
        } catch (const Invalid_argument& e) {
            EXPECT_EQ(e.message(), r.message);
        }
    }
}

TEST(Format, NumbersIgnoreTheProcessLocale) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // A copy is needed because a later setlocale call may overwrite the string that the returned
    // pointer refers to.
    std::string saved = previous == nullptr ? "C" : previous;
    bool switched = false;
    // Locale names differ between systems, so several spellings are tried and the first one
    // installed is used.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
        if (std::setlocale(LC_ALL, name) != nullptr) {
            switched = true;
            break;
        }
    }
    if (!switched) {
        GTEST_SKIP() << "no comma-decimal locale installed";
    }
    // Under a comma-decimal locale the C library would print 1.5 with %.2f as 1,50 and would stop
    // reading "2.5" at the point. The results are collected first and compared after the locale is
    // restored.
    std::string f = format("%.2f %g %.20G", 1.5, 2.25, 0.5);
    std::string sexp = Conv::sexp_of_float(1.5).text();
    double back = Conv::float_of_sexp(Sexp::atom("2.5"));
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(f, "1.50 2.25 0.5");
    EXPECT_EQ(sexp, "1.5");
    EXPECT_EQ(back, 2.5);
}

}  // namespace
}  // namespace parenlib
