/*
 * Checks the mapping between errno numbers, named error codes and their S-expressions, then the
 * wrappers that run a call and treat its failure. The mapping is followed in both directions, from
 * number to code to text and back. The wrappers are driven by a callable that fails a set number
 * of times and counts its calls, so a test sees both the outcome and the number of attempts. The
 * handler that exits the process is tested in child processes.
 */
#include "base/plinth/lib/os/io/unix_error.hpp"

#include <cerrno>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/os/io/file_descr.hpp"
#include "base/plinth/lib/os/io/test/unix_test_support.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"

namespace plinth::Plinth_unix {
namespace {

using parenlib::Sexp::atom;

parenlib::Sexp::t sexp(const std::string& text) {
    return parenlib::Sexp::of_string(text);
}

// The numbers are Linux's. EAGAIN and EWOULDBLOCK share 11 there, and the earlier name wins. 135
// and 0 match no listed code, so they are kept as EUNKNOWNERR with their value instead of being
// refused.
TEST(UnixErrorTest, RawValuesMapToTheFirstMatchingCode) {
    struct row {
        int raw;
        const char* printed;
    };
    for (const row& r : std::initializer_list<row>{{11, "EAGAIN"},
                                                   {4, "EINTR"},
                                                   {2, "ENOENT"},
                                                   {7, "E2BIG"},
                                                   {75, "EOVERFLOW"},
                                                   {135, "(EUNKNOWNERR 135)"},
                                                   {0, "(EUNKNOWNERR 0)"}}) {
        EXPECT_EQ(parenlib::Sexp::to_string_mach(sexp_of_error(Error::of_system_int(r.raw))),
                  r.printed)
            << r.raw;
    }
    EXPECT_EQ(error_message(Error::of_system_int(ENOENT)), "No such file or directory");
}

TEST(UnixErrorTest, NamesStandForThePlatformCodesInListOrder) {
    struct row {
        // The trailing underscore keeps the constant apart from the platform's macro, which the
        // preprocessor would replace with a number.
        error code;
        const char* name;
        // Taken from the macro, so the expectation follows the platform the test is built on.
        int value;
    };
    // The order of the rows is part of the test: each code must compare below the next, and a
    // number with two names must come back as the earlier one. On Linux the EWOULDBLOCK row, index
    // 37, therefore comes back as EAGAIN, index 2.
    const row rows[] = {
        {error::E2BIG_, "E2BIG", E2BIG},
        {error::EACCES_, "EACCES", EACCES},
        {error::EAGAIN_, "EAGAIN", EAGAIN},
        {error::EBADF_, "EBADF", EBADF},
        {error::EBUSY_, "EBUSY", EBUSY},
        {error::ECHILD_, "ECHILD", ECHILD},
        {error::EDEADLK_, "EDEADLK", EDEADLK},
        {error::EDOM_, "EDOM", EDOM},
        {error::EEXIST_, "EEXIST", EEXIST},
        {error::EFAULT_, "EFAULT", EFAULT},
        {error::EFBIG_, "EFBIG", EFBIG},
        {error::EINTR_, "EINTR", EINTR},
        {error::EINVAL_, "EINVAL", EINVAL},
        {error::EIO_, "EIO", EIO},
        {error::EISDIR_, "EISDIR", EISDIR},
        {error::EMFILE_, "EMFILE", EMFILE},
        {error::EMLINK_, "EMLINK", EMLINK},
        {error::ENAMETOOLONG_, "ENAMETOOLONG", ENAMETOOLONG},
        {error::ENFILE_, "ENFILE", ENFILE},
        {error::ENODEV_, "ENODEV", ENODEV},
        {error::ENOENT_, "ENOENT", ENOENT},
        {error::ENOEXEC_, "ENOEXEC", ENOEXEC},
        {error::ENOLCK_, "ENOLCK", ENOLCK},
        {error::ENOMEM_, "ENOMEM", ENOMEM},
        {error::ENOSPC_, "ENOSPC", ENOSPC},
        {error::ENOSYS_, "ENOSYS", ENOSYS},
        {error::ENOTDIR_, "ENOTDIR", ENOTDIR},
        {error::ENOTEMPTY_, "ENOTEMPTY", ENOTEMPTY},
        {error::ENOTTY_, "ENOTTY", ENOTTY},
        {error::ENXIO_, "ENXIO", ENXIO},
        {error::EPERM_, "EPERM", EPERM},
        {error::EPIPE_, "EPIPE", EPIPE},
        {error::ERANGE_, "ERANGE", ERANGE},
        {error::EROFS_, "EROFS", EROFS},
        {error::ESPIPE_, "ESPIPE", ESPIPE},
        {error::ESRCH_, "ESRCH", ESRCH},
        {error::EXDEV_, "EXDEV", EXDEV},
        {error::EWOULDBLOCK_, "EWOULDBLOCK", EWOULDBLOCK},
        {error::EINPROGRESS_, "EINPROGRESS", EINPROGRESS},
        {error::EALREADY_, "EALREADY", EALREADY},
        {error::ENOTSOCK_, "ENOTSOCK", ENOTSOCK},
        {error::EDESTADDRREQ_, "EDESTADDRREQ", EDESTADDRREQ},
        {error::EMSGSIZE_, "EMSGSIZE", EMSGSIZE},
        {error::EPROTOTYPE_, "EPROTOTYPE", EPROTOTYPE},
        {error::ENOPROTOOPT_, "ENOPROTOOPT", ENOPROTOOPT},
        {error::EPROTONOSUPPORT_, "EPROTONOSUPPORT", EPROTONOSUPPORT},
        {error::ESOCKTNOSUPPORT_, "ESOCKTNOSUPPORT", ESOCKTNOSUPPORT},
        {error::EOPNOTSUPP_, "EOPNOTSUPP", EOPNOTSUPP},
        {error::EPFNOSUPPORT_, "EPFNOSUPPORT", EPFNOSUPPORT},
        {error::EAFNOSUPPORT_, "EAFNOSUPPORT", EAFNOSUPPORT},
        {error::EADDRINUSE_, "EADDRINUSE", EADDRINUSE},
        {error::EADDRNOTAVAIL_, "EADDRNOTAVAIL", EADDRNOTAVAIL},
        {error::ENETDOWN_, "ENETDOWN", ENETDOWN},
        {error::ENETUNREACH_, "ENETUNREACH", ENETUNREACH},
        {error::ENETRESET_, "ENETRESET", ENETRESET},
        {error::ECONNABORTED_, "ECONNABORTED", ECONNABORTED},
        {error::ECONNRESET_, "ECONNRESET", ECONNRESET},
        {error::ENOBUFS_, "ENOBUFS", ENOBUFS},
        {error::EISCONN_, "EISCONN", EISCONN},
        {error::ENOTCONN_, "ENOTCONN", ENOTCONN},
        {error::ESHUTDOWN_, "ESHUTDOWN", ESHUTDOWN},
        {error::ETOOMANYREFS_, "ETOOMANYREFS", ETOOMANYREFS},
        {error::ETIMEDOUT_, "ETIMEDOUT", ETIMEDOUT},
        {error::ECONNREFUSED_, "ECONNREFUSED", ECONNREFUSED},
        {error::EHOSTDOWN_, "EHOSTDOWN", EHOSTDOWN},
        {error::EHOSTUNREACH_, "EHOSTUNREACH", EHOSTUNREACH},
        {error::ELOOP_, "ELOOP", ELOOP},
        {error::EOVERFLOW_, "EOVERFLOW", EOVERFLOW},
    };
    // The loop checks only the rows it is given, so a dropped row would go unnoticed without this
    // count.
    ASSERT_EQ(std::size(rows), 68u);
    for (size_t i = 0; i < std::size(rows); ++i) {
        const row& r = rows[i];
        // Adds the name to a failure message, since the checks below share their lines across all
        // rows.
        SCOPED_TRACE(r.name);
        EXPECT_STREQ(r.code.name(), r.name);
        EXPECT_EQ(r.code.to_system_int(), r.value);
        EXPECT_EQ(sexp_of_error(r.code), atom(r.name));
        EXPECT_EQ(error_of_sexp(atom(r.name)), r.code);
        // A raw value comes back as the first name that has it.
        const row* first = rows;
        // Needs no bound: it stops at `r` itself at the latest.
        while (first->value != r.value) {
            ++first;
        }
        EXPECT_EQ(Error::of_system_int(r.value), first->code);
        // Comparing neighbours is enough to pin the whole order; the first row has none before it.
        if (i > 0) {
            EXPECT_LT(rows[i - 1].code, r.code);
        }
    }
}

TEST(UnixErrorTest, ReaderAcceptsNamesAndRejectsMisshapenForms) {
    // The first letter may be lower case. The rest must match exactly, so "Enoent" is refused
    // below.
    EXPECT_EQ(error_of_sexp(atom("eWOULDBLOCK")), error::EWOULDBLOCK_);
    EXPECT_EQ(error_of_sexp(sexp("(eUNKNOWNERR 135)")), error::EUNKNOWNERR(135));
    struct row {
        const char* text;
        const char* message;
    };
    // The shape is judged along with the name: a plain code in a list is refused for taking no
    // arguments, while EUNKNOWNERR needs a list with exactly one. The message quotes the tag as it
    // was written, as the lower-case row shows.
    for (const row& r : std::initializer_list<row>{
             {"(ENOENT)", "plinth_unix.error_of_sexp: sum tag does not take arguments"},
             {"(EUNKNOWNERR 1 2)",
              "plinth_unix.error_of_sexp: sum tag \"EUNKNOWNERR\" has incorrect number of "
              "arguments"},
             {"(eUNKNOWNERR)",
              "plinth_unix.error_of_sexp: sum tag \"eUNKNOWNERR\" has incorrect number of "
              "arguments"},
             {"EUNKNOWNERR", "plinth_unix.error_of_sexp: sum tag must be a structured value"},
             {"ENOPE", "plinth_unix.error_of_sexp: unexpected sum tag"},
             {"Enoent", "plinth_unix.error_of_sexp: unexpected sum tag"},
             {"()", "plinth_unix.error_of_sexp: the empty list is an invalid sum"},
             {"((ENOENT))", "plinth_unix.error_of_sexp: a nested list is an invalid sum"},
         }) {
        EXPECT_EQ(test::of_sexp_message([&] { error_of_sexp(sexp(r.text)); }), r.message) << r.text;
    }
}

TEST(UnixErrorTest, UnknownCodesCarryTheirValueAndComeLast) {
    // Sharing a number on Linux does not make two codes equal: they stay distinct and keep their
    // list order.
    static_assert(error::EAGAIN_ < error::EWOULDBLOCK_ && error::EAGAIN_ != error::EWOULDBLOCK_);
    // Even the value 0 sorts after the last named code, so the position in the list decides first
    // and the carried value only between two unknown codes.
    static_assert(error::EOVERFLOW_ < error::EUNKNOWNERR(0));
    static_assert(error::EUNKNOWNERR(3) < error::EUNKNOWNERR(135));
    static_assert(error::EUNKNOWNERR(135).unknown_value() == 135);
    const error unknown = Error::of_system_int(135);
    EXPECT_EQ(unknown, error::EUNKNOWNERR(135));
    EXPECT_EQ(unknown.to_system_int(), 135);
    EXPECT_EQ(parenlib::Sexp::to_string_mach(sexp_of_error(unknown)), "(EUNKNOWNERR 135)");
    EXPECT_EQ(error_of_sexp(sexp("(EUNKNOWNERR 135)")), unknown);
}

// A call that fails with `code` the first `failures` times, then returns 42.
struct flaky {
    int code;
    int failures;
    // Counts every attempt, the successful one included. A test that reads it must pass the object
    // through std::ref, or the count would be kept in a copy.
    int calls = 0;
    int operator()() {
        // Compares the number of earlier calls: with `failures` at 3, the calls that see 0, 1 and
        // 2 raise, and the fourth returns 42 and leaves `calls` at 4.
        if (calls++ < failures) {
            unix_error(code, "flaky", "raw");
        }
        return 42;
    }
};

TEST(UnixErrorTest, ImproveReplacesTheArgumentTextOnlyOnFailure) {
    int built = 0;
    // Counts its own runs, because the argument text must not be built when the call succeeds.
    auto make_args = [&] {
        ++built;
        // Descriptor 7 need not be open; it is only printed.
        return args{fd_r(File_descr::of_int(7))};
    };
    EXPECT_EQ(detail::improve([] { return 1; }, make_args), 1);
    EXPECT_EQ(built, 0);
    // The code and the call name of the raised error survive, while its argument "raw" gives way
    // to the text built here.
    EXPECT_EQ(test::unix_error_of([&] {
                  detail::improve(flaky{EBADF, 1}, make_args);
              }),
              "(Unix.Unix_error\"Bad file descriptor\"flaky\"((fd 7))\")");
    EXPECT_EQ(built, 1);
}

TEST(UnixErrorTest, ArgumentTexts) {
    struct row {
        args fields;
        const char* text;
    };
    // Permissions print in octal without padding, 07 as 0o7, unlike `sexp_of_file_perm`, which
    // pads to three digits. A value with a space is quoted, a negative length is printed as it
    // stands, and a record without fields gives "()", not an empty text.
    for (const row& r : std::initializer_list<row>{
             {{file_perm_r(0600)}, "((perm 0o600))"},
             {{file_perm_r(07)}, "((perm 0o7))"},
             {{file_perm_r(0)}, "((perm 0o0))"},
             {{filename_r("my file")}, "((filename \"my file\"))"},
             {{dirname_r("/a"), len_r(-3), uid_r(0), gid_r(5)},
              "((dirname /a) (len -3) (uid 0) (gid 5))"},
             {{}, "()"},
         }) {
        EXPECT_EQ(render_args(r.fields), r.text);
    }
}

TEST(UnixErrorTest, RestartRepeatsOnlyInterruptedCalls) {
    flaky interrupted{EINTR, 3};
    // Three interrupted attempts and one success make the four calls counted below.
    EXPECT_EQ(detail::improve(std::ref(interrupted), [] { return args{}; }, {.restart = true}), 42);
    EXPECT_EQ(interrupted.calls, 4);
    flaky once{EINTR, 3};
    // Restarting is off by default, so the first EINTR is final. Its argument is still replaced,
    // here by the empty record.
    EXPECT_EQ(test::unix_error_of([&] { detail::improve(std::ref(once), [] { return args{}; }); }),
              "(Unix.Unix_error\"Interrupted system call\"flaky\"()\")");
    EXPECT_EQ(once.calls, 1);
    flaky other{EIO, 3};
    // An error other than EINTR ends the retries at once. This wrapper adds no argument text, so
    // "raw" stays.
    EXPECT_EQ(test::unix_error_of([&] { retry_until_no_eintr(std::ref(other)); }),
              "(Unix.Unix_error\"Input/output error\"flaky raw)");
    EXPECT_EQ(other.calls, 1);
}

TEST(UnixErrorDeathTest, HandleUnixErrorReportsAndExitsWithTwo) {
    // The handler ends the process, so the statement runs in a child whose exit code and standard
    // error are matched. The pattern is a regular expression, hence the escaped parentheses; it
    // starts at the colon and leaves the text before it unchecked.
    EXPECT_EXIT(
        handle_unix_error([] { unix_error(ENOENT, "open", "((filename /tmp/x))"); }),
        ::testing::ExitedWithCode(2),
        ": \"open\" failed on \"\\(\\(filename /tmp/x\\)\\)\": No such file or directory\n$");
    // With an empty argument the `on "..."` part of the message is left out.
    EXPECT_EXIT(handle_unix_error([] { unix_error(EPERM, "kill", ""); }),
                ::testing::ExitedWithCode(2), ": \"kill\" failed: Operation not permitted\n$");
    // Without an error the result passes through and the process goes on, so no child is needed.
    EXPECT_EQ(handle_unix_error([] { return 5; }), 5);
}

}  // namespace
}  // namespace plinth::Plinth_unix
