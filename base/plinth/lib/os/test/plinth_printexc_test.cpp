/*
 * Checks that the backtrace text kept by the printing module follows the latest exception raised
 * while recording is on, and is empty after one raised with recording off. Both tests go through a
 * single helper that throws and catches, then compare what it returned with what the module
 * reports. Recording outlives a test body, so the fixture switches it off after each test.
 */
#include "base/plinth/lib/os/plinth_printexc.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/os/io/in_channel.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth {
namespace {

class PlinthPrintexc : public ::testing::Test {
protected:
    void TearDown() override { Plinth_printexc::record_backtrace(false); }
};

// Raises and catches an exception of this system; returns the backtrace it recorded.
[[gnu::noinline]] std::string raise_and_catch() {
    try {
        throw parenlib::Exception();
    } catch (const parenlib::Exception& e) {
        // No recorded backtrace becomes an empty string, so the recording-off case can compare
        // with "".
        return e.backtrace() ? *e.backtrace() : std::string();
    }
}

TEST_F(PlinthPrintexc, ReportsTheBacktraceOfTheLatestException) {
    Plinth_printexc::record_backtrace(true);
    const std::string recorded = raise_and_catch();
    const std::string text = Plinth_printexc::get_backtrace();
    EXPECT_EQ(text, recorded);
    ASSERT_FALSE(text.empty());
    ASSERT_EQ(text.back(), '\n');
    std::vector<std::string> lines = String::split(text, '\n');
    // The text ends in a newline, so the split leaves an empty last piece that would fail the
    // prefix check.
    lines.pop_back();
    for (const std::string& l : lines) {
        // Searching backwards from position 0 can match only at the start.
        EXPECT_EQ(l.rfind("sp 0x", 0), 0u) << l;
        EXPECT_NE(l.find(" ip 0x"), std::string::npos) << l;
    }

    const std::string path = ::testing::TempDir() + "plinth_printexc_test.txt";
    Out_channel::with_file(path,
                           [](const Out_channel::t& c) { Plinth_printexc::print_backtrace(c); });
    EXPECT_EQ(In_channel::read_all(path), text);
}

TEST_F(PlinthPrintexc, AnExceptionCreatedWithRecordingOffLeavesNoBacktrace) {
    Plinth_printexc::record_backtrace(true);
    // Leaves a backtrace behind, so the empty result below shows it was replaced.
    raise_and_catch();
    Plinth_printexc::record_backtrace(false);
    EXPECT_EQ(raise_and_catch(), "");
    EXPECT_EQ(Plinth_printexc::get_backtrace(), "");
}

}  // namespace
}  // namespace plinth
