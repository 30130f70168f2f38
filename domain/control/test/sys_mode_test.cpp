/*
 * Checks that a system mode survives its text and binary forms, and that malformed text is refused
 * with a precise message. Valid modes are written and compared with a fixed atom and a fixed tag
 * byte, and the byte is then loaded back. Reading from text is tested on its own, with lower-case
 * spellings and with a table of inputs that must fail.
 */
#include "domain/control/sys_mode.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/reader.hpp"
#include "domain/control/sys_mode_bin.hpp"

namespace {

using Sys_mode_value = tolvar::Sys_mode::t;

TEST(Sys_mode, Forms) {
    struct row {
        Sys_mode_value mode;
        std::string atom;
        uint8_t byte;
    };
    for (const row& r : std::vector<row>{{Sys_mode_value::Production, "Production", 0},
                                         {Sys_mode_value::Test, "Test", 1}}) {
        EXPECT_EQ(tolvar::Sys_mode::sexp_of_t(r.mode), parenlib::Sexp::atom(r.atom));
        EXPECT_EQ(bin_test::dump<tolvar::Sys_mode::Bin_io>(r.mode), bin_test::Bytes{r.byte});
        EXPECT_EQ(bin_test::load<tolvar::Sys_mode::Bin_io>({r.byte}), r.mode);
    }
    EXPECT_EQ(tolvar::Sys_mode::t_of_sexp(parenlib::Sexp::atom("production")),
              Sys_mode_value::Production);
    EXPECT_EQ(tolvar::Sys_mode::t_of_sexp(parenlib::Sexp::atom("test")), Sys_mode_value::Test);
    // 0x02 is the first byte after the two used tags; position 1 means it was consumed before
    // being refused.
    EXPECT_EQ(bin_test::read_failure<tolvar::Sys_mode::Bin_io>({0x02}),
              "Sum_tag / sys_mode.t at 1");
}

TEST(Sys_mode, Refusals) {
    struct row {
        std::string input;
        std::string message;
    };
    // Only the first letter may change case, so TEST is unknown. In a list, the tag is looked up
    // before its arguments are judged, which gives (Test) and (Other) different messages.
    const std::vector<row> rows = {
        {"TEST", "sys_mode.t_of_sexp: unexpected sum tag"},
        {"(Test)", "sys_mode.t_of_sexp: sum tag does not take arguments"},
        {"()", "sys_mode.t_of_sexp: the empty list is an invalid sum"},
        {"((Test))", "sys_mode.t_of_sexp: a nested list is an invalid sum"},
        {"(Other)", "sys_mode.t_of_sexp: unexpected sum tag"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(plinth::test::of_sexp_message(
                      [&] { tolvar::Sys_mode::t_of_sexp(parenlib::Sexp::of_string(r.input)); }),
                  r.message)
            << r.input;
    }
}

}  // namespace
