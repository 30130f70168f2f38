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

TEST(UnixErrorTest, ReaderAcceptsNamesAndRejectsMisshapenForms) {
    error w = error_of_sexp(atom("eWOULDBLOCK"));
    EXPECT_STREQ(w.name(), "EWOULDBLOCK");
    EXPECT_EQ(w.to_system_int(), EAGAIN);
    EXPECT_NE(w, Error::of_system_int(EAGAIN));
    EXPECT_EQ(error_of_sexp(sexp("(eUNKNOWNERR 135)")), error::unknown(135));
    EXPECT_EQ(error_of_sexp(atom("ENOENT")), Error::of_system_int(ENOENT));
    struct row {
        const char* text;
        const char* message;
    };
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

TEST(UnixErrorTest, CodesCompareByPositionUnknownLast) {
    EXPECT_LT(Error::of_system_int(E2BIG), Error::of_system_int(EACCES));
    EXPECT_LT(Error::of_system_int(EOVERFLOW), error::unknown(0));
    EXPECT_LT(error::unknown(3), error::unknown(135));
}

// A call that fails with `code` the first `failures` times, then returns 42.
struct flaky {
    int code;
    int failures;
    int calls = 0;
    int operator()() {
        if (calls++ < failures) {
            unix_error(code, "flaky", "raw");
        }
        return 42;
    }
};

TEST(UnixErrorTest, ImproveReplacesTheArgumentTextOnlyOnFailure) {
    int built = 0;
    auto make_args = [&] {
        ++built;
        return args{fd_r(File_descr::of_int(7))};
    };
    EXPECT_EQ(improve([] { return 1; }, make_args), 1);
    EXPECT_EQ(built, 0);
    EXPECT_EQ(test::unix_error_of([&] {
                  improve(flaky{EBADF, 1}, make_args);
              }),
              "(Unix.Unix_error\"Bad file descriptor\"flaky\"((fd 7))\")");
    EXPECT_EQ(built, 1);
}

TEST(UnixErrorTest, ArgumentTexts) {
    struct row {
        args fields;
        const char* text;
    };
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
    EXPECT_EQ(improve(std::ref(interrupted), [] { return args{}; }, {.restart = true}), 42);
    EXPECT_EQ(interrupted.calls, 4);
    flaky once{EINTR, 3};
    EXPECT_EQ(test::unix_error_of([&] { improve(std::ref(once), [] { return args{}; }); }),
              "(Unix.Unix_error\"Interrupted system call\"flaky\"()\")");
    EXPECT_EQ(once.calls, 1);
    flaky other{EIO, 3};
    EXPECT_EQ(test::unix_error_of([&] { retry_until_no_eintr(std::ref(other)); }),
              "(Unix.Unix_error\"Input/output error\"flaky raw)");
    EXPECT_EQ(other.calls, 1);
}

TEST(UnixErrorDeathTest, HandleUnixErrorReportsAndExitsWithTwo) {
    EXPECT_EXIT(
        handle_unix_error([] { unix_error(ENOENT, "open", "((filename /tmp/x))"); }),
        ::testing::ExitedWithCode(2),
        ": \"open\" failed on \"\\(\\(filename /tmp/x\\)\\)\": No such file or directory\n$");
    EXPECT_EXIT(handle_unix_error([] { unix_error(EPERM, "kill", ""); }),
                ::testing::ExitedWithCode(2), ": \"kill\" failed: Operation not permitted\n$");
    EXPECT_EQ(handle_unix_error([] { return 5; }), 5);
}

}  // namespace
}  // namespace plinth::Plinth_unix
