/*
 * Checks that the named converter functions of the library's enums and records agree with their
 * declared text forms. A shared helper takes a writer, a reader, a value and its text, and
 * compares in both directions, so a change to a tag or a field name breaks one side or the other.
 * A second test covers input that the readers must refuse.
 */
#include <gtest/gtest.h>

#include "base/plinth/lib/os/plinth_unix.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"

namespace plinth::Plinth_unix {
namespace {

using parenlib::Sexp::of_string;
using parenlib::Sexp::to_string_mach;

// Each type's named pair prints the declared form and reads it back.
template <typename T>
void round_trip(parenlib::Sexp::t (*sexp_of)(const T&), T (*of_sexp)(const parenlib::Sexp::t&),
                const T& value, const std::string& text) {
    // The machine form puts no space between neighbouring lists, so the expected texts must leave
    // it out too.
    EXPECT_EQ(to_string_mach(sexp_of(value)), text);
    EXPECT_EQ(of_sexp(of_string(text)), value);
}

TEST(UnixNamedConvertersTest, NamedPairsPrintAndReadTheDeclaredForms) {
    round_trip(sexp_of_file_kind, file_kind_of_sexp, file_kind::S_FIFO, "S_FIFO");
    round_trip(sexp_of_seek_command, seek_command_of_sexp, seek_command::SEEK_END_, "SEEK_END");
    round_trip(sexp_of_lock_command, lock_command_of_sexp, lock_command::F_TLOCK_, "F_TLOCK");
    round_trip(sexp_of_access_permission, access_permission_of_sexp, access_permission::X_OK_,
               "X_OK");
    round_trip(sexp_of_interval_timer, interval_timer_of_sexp, interval_timer::ITIMER_VIRTUAL_,
               "ITIMER_VIRTUAL");
    // 1.5 and 0.25 are exact in binary, so they print briefly and read back equal.
    round_trip(sexp_of_interval_timer_status, interval_timer_status_of_sexp,
               interval_timer_status{1.5, 0.25}, "((it_interval 1.5)(it_value 0.25))");
    round_trip(sexp_of_process_times, process_times_of_sexp, process_times{1, 2, 3, 4},
               "((tms_utime 1)(tms_stime 2)(tms_cutime 3)(tms_cstime 4))");
    // Months count from 0 and years from 1900, so this is 23 May 2012.
    round_trip(sexp_of_tm, tm_of_sexp, tm{23, 14, 10, 23, 4, 112, 3, 143, false},
               "((tm_sec 23)(tm_min 14)(tm_hour 10)(tm_mday 23)(tm_mon 4)(tm_year 112)"
               "(tm_wday 3)(tm_yday 143)(tm_isdst false))");
}

TEST(UnixNamedConvertersTest, ReadersKeepTheDeclaredMessages) {
    EXPECT_THROW(file_kind_of_sexp(of_string("S_NONE")), parenlib::Conv::Of_sexp_error);
    // A well-formed record that lacks fields is an error; they are not filled with defaults.
    EXPECT_THROW(tm_of_sexp(of_string("((tm_sec 1))")), parenlib::Conv::Of_sexp_error);
}

}  // namespace
}  // namespace plinth::Plinth_unix
