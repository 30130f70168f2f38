/*
 * Checks three nested views of how a process ended: Exit knows exit codes, Exit_or_signal adds
 * death by a signal, and Exit_or_signal_or_stop adds stops. Values enter as codes, as raw statuses
 * or as S-expressions, and leave as codes, S-expressions or readable text. A value that fits a
 * narrower view must look the same in the wider ones, and reading errors must name the view that
 * rejected the input. No process is started.
 */
#include "base/plinth/lib/os/process/unix_exit_status.hpp"

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"

namespace plinth::Plinth_unix {
namespace {

using parenlib::Sexp::of_string;
using parenlib::Sexp::to_string;
using test::raised;

// Success carries no data, so this one value converts to the type of each of the three views.
const auto ok = Result::Ok(std::monostate{});

TEST(ExitStatusTest, CodesRoundTripAndNegativeOnesAreRejected) {
    EXPECT_EQ(Exit::of_code(0), Exit::t(ok));
    EXPECT_EQ(Exit::of_code(1), Exit::t(Result::Error(Exit_non_zero{1})));
    EXPECT_EQ(Exit::of_code(300), Exit::t(Result::Error(Exit_non_zero{300})));
    // Codes above 255 survive too: nothing is cut to the eight bits that a real exit status has.
    for (int64_t n : {0, 1, 2, 127, 255, 256, 100000}) {
        EXPECT_EQ(Exit::code(Exit::of_code(n)), n);
    }
    EXPECT_EQ(raised([] { Exit::of_code(-1); }),
              "(plinth_unix.Exit.Exit_code_must_be_nonnegative -1)");
}

TEST(ExitStatusTest, RawStatusesInTheThreeViews) {
    // Raw statuses carry signals in the runtime's own numbering, not the system's: sigstop is -16
    // in the error text below, but 19 in the readable texts of the next test.
    const auto sig = [](Signal::t s) { return Signal::to_runtime_int(s); };
    EXPECT_EQ(Exit_or_signal::of_unix(WEXITED_{0}), Exit_or_signal::t(ok));
    EXPECT_EQ(Exit_or_signal_or_stop::of_unix(WEXITED_{0}), Exit_or_signal_or_stop::t(ok));
    EXPECT_EQ(to_string(Exit_or_signal::sexp_of_t(Exit_or_signal::of_unix(WEXITED_{4}))),
              "(Error(Exit_non_zero 4))");
    EXPECT_EQ(to_string(Exit_or_signal::sexp_of_t(
                  Exit_or_signal::of_unix(WSIGNALED_{sig(Signal::sigkill)}))),
              "(Error(Signal sigkill))");
    EXPECT_EQ(to_string(Exit_or_signal_or_stop::sexp_of_t(
                  Exit_or_signal_or_stop::of_unix(WSTOPPED_{sig(Signal::sigstop)}))),
              "(Error(Stop sigstop))");
    // This view has no case for a stop, so the conversion raises and puts the raw status in the
    // error.
    EXPECT_EQ(raised([&] { Exit_or_signal::of_unix(WSTOPPED_{sig(Signal::sigstop)}); }),
              "(plinth_unix.Exit_or_signal.Of_unix_got_invalid_status(WSTOPPED -16))");
}

TEST(ExitStatusTest, HumanTexts) {
    // Both inputs fit the narrowest view, whose text is the reference for the two wider ones.
    for (const char* s : {"(Ok())", "(Error(Exit_non_zero 2))"}) {
        const std::string expected = Exit::to_string_hum(Exit::t_of_sexp(of_string(s)));
        EXPECT_EQ(Exit_or_signal::to_string_hum(Exit_or_signal::t_of_sexp(of_string(s))), expected);
        EXPECT_EQ(
            Exit_or_signal_or_stop::to_string_hum(Exit_or_signal_or_stop::t_of_sexp(of_string(s))),
            expected);
    }
    EXPECT_EQ(Exit::to_string_hum(ok), "exited normally");
    EXPECT_EQ(Exit::to_string_hum(Exit::of_code(2)), "exited with code 2");
    // The number shown is the system's signal number, 9 for sigkill, and not the runtime's.
    EXPECT_EQ(Exit_or_signal::to_string_hum(
                  Exit_or_signal::t_of_sexp(of_string("(Error(Signal sigkill))"))),
              "died after receiving sigkill (signal number 9)");
    EXPECT_EQ(Exit_or_signal_or_stop::to_string_hum(
                  Exit_or_signal_or_stop::t_of_sexp(of_string("(Error(Stop sigstop))"))),
              "stopped by sigstop (signal number 19)");
}

TEST(ExitStatusTest, ReadersNameTheReaderThatFails) {
    struct row {
        // Selects the reader: 1 for Exit, 2 for Exit_or_signal, 3 for Exit_or_signal_or_stop.
        int breadth;
        const char* input;
        const char* message;
    };
    // The reader named is the one that knows the tag, not always the one called: a bad
    // Exit_non_zero read at breadth 3 is reported by Exit. A tag that no view knows is reported by
    // the widest reader called. Input that has no tag at all, such as an empty or nested list, is
    // reported by Exit even at breadth 2.
    const row rows[] = {
        {3, "(Error(exit_non_zero 3))",
         "plinth_unix.Exit_or_signal_or_stop.error_of_sexp: no matching variant found"},
        {1, "(Error Exit_non_zero)",
         "plinth_unix.Exit.error_of_sexp: polymorphic variant tag takes an argument"},
        {3, "(Error(Exit_non_zero 1 2))",
         "plinth_unix.Exit.error_of_sexp: polymorphic variant tag \"Exit_non_zero\" has "
         "incorrect number of arguments"},
        {1, "(Error(Signal sigkill))", "plinth_unix.Exit.error_of_sexp: no matching variant found"},
        {2, "(Error(Signal))",
         "plinth_unix.Exit_or_signal.error_of_sexp: polymorphic variant tag \"Signal\" has "
         "incorrect number of arguments"},
        {3, "(Error Stop)",
         "plinth_unix.Exit_or_signal_or_stop.error_of_sexp: polymorphic variant tag takes an "
         "argument"},
        {2, "(Error ())",
         "plinth_unix.Exit.error_of_sexp: the empty list is an invalid polymorphic variant"},
        {2, "(Error((Signal) x))",
         "plinth_unix.Exit.error_of_sexp: a nested list is an invalid polymorphic variant"},
    };
    for (const row& r : rows) {
        const parenlib::Sexp::t s = of_string(r.input);
        // The value read is dropped, since just the message of the raised error matters.
        const auto read = [&] {
            switch (r.breadth) {
            case 1:
                Exit::t_of_sexp(s);
                break;
            case 2:
                Exit_or_signal::t_of_sexp(s);
                break;
            default:
                Exit_or_signal_or_stop::t_of_sexp(s);
            }
        };
        EXPECT_EQ(test::of_sexp_message(read), r.message) << r.input;
    }
    // Signal is unknown to Exit, so both wider readers must get past the narrow one to accept
    // this, and must then print it back unchanged.
    const auto sigkill = of_string("(Error(Signal sigkill))");
    EXPECT_EQ(Exit_or_signal::sexp_of_t(Exit_or_signal::t_of_sexp(sigkill)), sigkill);
    EXPECT_EQ(Exit_or_signal_or_stop::sexp_of_t(Exit_or_signal_or_stop::t_of_sexp(sigkill)),
              sigkill);
}

TEST(ExitStatusTest, RawStatusForms) {
    EXPECT_EQ(to_string(sexp_of_process_status(WEXITED_{3})), "(WEXITED 3)");
    // The first letter of a tag may be lower case, and negative signal numbers are kept as they
    // are.
    EXPECT_EQ(process_status_of_sexp(of_string("(wSIGNALED -7)")), process_status(WSIGNALED_{-7}));
    EXPECT_EQ(process_status_of_sexp(of_string("(WSTOPPED -16)")), process_status(WSTOPPED_{-16}));
    // A bare tag is refused because the status needs its number.
    EXPECT_EQ(test::of_sexp_message([] { process_status_of_sexp(of_string("WEXITED")); }),
              "plinth_unix.process_status_of_sexp: sum tag must be a structured value");
}

}  // namespace
}  // namespace plinth::Plinth_unix
