/*
 * Checks what the syslog wrapper hands to the C library, and its level tables. In a child process
 * the C calls are replaced by recorders that append one line each to a shared transcript. The
 * child prints that transcript after the body has run, and the parent compares the whole output.
 * The expected priorities are the sum of a facility code, a multiple of 8, and a level from 0
 * (EMERG) to 7 (DEBUG).
 */
#include "base/plinth/extended/lib/system/log/syslog.hpp"

#include <cstdio>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/system/syscalls/test/exit_child_support.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/os/files/plinth_sys.hpp"
#include "base/sexp/core/format.hpp"

namespace plinth_extended::Syslog {
namespace {

// What the replaced C calls received, one line per call.
std::string syslog_transcript;

// A recorder has the same shape as the C call it replaces. Format and message are recorded
// separately, which lets the tests see that a message travels as an argument of "%s" and is not
// itself used as the format.
const detail::calls syslog_recorder{
    [](const char* id, int options, int facility) {
        syslog_transcript += parenlib::format("openlog %s %#x %d\n", id, options, facility);
    },
    [](int priority, const char* format, const char* message) {
        syslog_transcript += parenlib::format("syslog %d %s [%s]\n", priority, format, message);
    },
    [](int mask) {
        // With %#x a zero mask prints as "0", without the 0x prefix, which is why one row of the
        // mask test expects a plain "0".
        syslog_transcript += parenlib::format("setlogmask %#x\n", mask);
        return 0;
    },
    [] { syslog_transcript += "closelog\n"; }};

// Runs `body` in a child with the C calls recorded; the child prints what it wrote on standard
// error, then the transcript.
std::string syslog_calls_in_child(const std::function<void()>& body) {
    const test::child_outcome o = test::run_in_child([&] {
        // The recorders are installed inside the child, so the parent keeps the real calls and
        // each run starts with an empty transcript.
        detail::set_calls_for_testing(syslog_recorder);
        body();
        // Printed last, so anything the body itself wrote on standard error comes before all
        // recorded calls, whatever order they happened in.
        std::fputs(syslog_transcript.c_str(), stderr);
    });
    EXPECT_TRUE(test::exited_with(o, 0));
    return o.output;
}

TEST(Syslog, LevelTables) {
    const std::array<lev, 8> in_order{lev::DEBUG, lev::INFO, lev::NOTICE, lev::WARNING,
                                      lev::ERR,   lev::CRIT, lev::ALERT,  lev::EMERG};
    EXPECT_EQ(levels(), in_order);
    const std::array<std::string, 8> names{"DEBUG", "INFO", "NOTICE", "WARNING",
                                           "ERR",   "CRIT", "ALERT",  "EMERG"};
    EXPECT_EQ(level_names(), names);
    // Both tables run from least to most severe and share their index, so each name must convert
    // to its level and back.
    for (size_t i = 0; i < in_order.size(); ++i) {
        EXPECT_EQ(string_of_lev(in_order[i]), names[i]);
        EXPECT_EQ(lev_of_string(names[i]), in_order[i]);
    }
    // The look-up wants the exact name: lower case, a shortened form and the empty string all
    // raise.
    for (const char* text : {"warning", "WARN", ""}) {
        EXPECT_EQ(plinth::test::raised([&] { lev_of_string(text); }),
                  "(Failure\"lev_of_string: unknown level\")")
            << text;
    }
    // The result is the distance between positions in the table: DEBUG is 0 and EMERG 7, giving
    // -7, while CRIT at 5 minus WARNING at 3 gives 2.
    EXPECT_EQ(compare_lev(lev::DEBUG, lev::EMERG), -7);
    EXPECT_EQ(compare_lev(lev::ERR, lev::ERR), 0);
    EXPECT_EQ(compare_lev(lev::CRIT, lev::WARNING), 2);
}

TEST(Syslog, FacilityCodesAndMessagesPassedAsData) {
    const std::string out = syslog_calls_in_child([] {
        // EMERG adds 0 to the priority, so the recorded number is the bare facility code. The
        // codes rise by 8 up to 88 for the twelfth facility, then continue from 128.
        for (int f = 0; f < 20; ++f) {
            syslog("m", {.facility = static_cast<fac>(f), .level = lev::EMERG});
        }
        // The default facility until openlog, with the default level.
        syslog("100%s %n done");
        syslog_printf({.level = lev::DEBUG}, "%d%%s", 5);
        // The facility given here becomes the default for later messages: "after open" names none
        // and is sent with LOCAL3.
        openlog({.id = "tool", .options = {opt::PID, opt::PERROR}, .facility = fac::LOCAL3});
        syslog("after open", {.level = lev::WARNING});
        // With no id the program's own argv[0] is passed, and with no facility the code is 8
        // (USER).
        openlog({.options = {opt::CONS, opt::ODELAY, opt::NDELAY, opt::NOWAIT}});
        closelog();
    });
    std::string expected;
    for (int code :
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 72, 80, 88, 128, 136, 144, 152, 160, 168, 176, 184}) {
        expected += parenlib::format("syslog %d %%s [m]\n", code);
    }
    // Worked out: 14 is USER 8 plus INFO 6, 15 is USER 8 plus DEBUG 7, and 156 is LOCAL3 152 plus
    // WARNING 4. The options 0x21 are PID 0x01 and PERROR 0x20; 0x1e joins CONS 0x02, ODELAY 0x04,
    // NDELAY 0x08 and NOWAIT 0x10.
    expected += "syslog 14 %s [100%s %n done]\n"
                "syslog 15 %s [5%s]\n"
                "openlog tool 0x21 152\n"
                "syslog 156 %s [after open]\n"
                "openlog " +
                plinth::Plinth_sys::argv().at(0) +
                " 0x1e 8\n"
                "closelog\n";
    EXPECT_EQ(out, expected);
}

TEST(Syslog, LogMasks) {
    struct row {
        setlogmask_options options;
        const char* mask;
    };
    // Level n owns bit n of the mask, so EMERG is 0x01 and DEBUG 0x80. From WARNING upwards sets
    // bits 0 to 4, 0x1f; up to NOTICE sets bits 5 to 7, 0xe0. The last row shows that listed
    // levels are added to the range: 0x80 for DEBUG, 0x08 for ERR and 0x01 for EMERG make 0x89.
    const row rows[] = {
        {{}, "0xff"},
        {{.from_lev = lev::WARNING}, "0x1f"},
        {{.to_lev = lev::NOTICE}, "0xe0"},
        // An empty range: 0 leaves the system's mask alone.
        {{.from_lev = lev::EMERG, .to_lev = lev::DEBUG}, "0"},
        {{.allowed_levels = {lev::DEBUG, lev::ERR}, .from_lev = lev::EMERG, .to_lev = lev::EMERG},
         "0x89"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(syslog_calls_in_child([&] { setlogmask(r.options); }),
                  std::string("setlogmask ") + r.mask + "\n");
    }
}

TEST(Syslog, EsyslogCopiesToStandardError) {
    const std::string out = syslog_calls_in_child([] {
        esyslog("hello");
        esyslog_printf({.facility = fac::LOCAL7, .level = lev::CRIT}, "%s%%n", "50");
    });
    // The copies name facility and level in words, the log calls as a number: 186 is LOCAL7 184
    // plus CRIT 2. The "%n" left after formatting stays plain text in both.
    EXPECT_EQ(out, "USER/INFO: hello\n"
                   "LOCAL7/CRIT: 50%n\n"
                   "syslog 14 %s [hello]\n"
                   "syslog 186 %s [50%n]\n");
}

TEST(Syslog, TextsHoldingANulAreRefusedBeforeAnythingActs) {
    using namespace std::string_literals;
    // Cut at the NUL, each would log or name something its caller never gave.
    const std::function<void()> calls[] = {
        [] { syslog("abc\0def"s); },
        [] { esyslog("abc\0def"s, {.level = lev::ERR}); },
        [] { syslog_printf({}, "%s", "abc\0def"s); },
        [] { esyslog_printf({}, "x%sy", "\0"s); },
        [] { openlog({.id = "tool\0evil"s, .facility = fac::LOCAL3}); },
    };
    // Each refusal is written into the transcript as exception text, so a C call made before the
    // refusal would show up as an extra line. A copy on standard error from esyslog would show up
    // as well, ahead of the transcript.
    const std::string out = syslog_calls_in_child([&] {
        for (const std::function<void()>& call : calls) {
            syslog_transcript += plinth::test::raised(call) + "\n";
        }
        // Still the default facility: the refused openlog changed nothing.
        syslog("after");
    });
    // For the printf forms the check sees the finished text: the NUL arrives through an argument,
    // and the error quotes the whole "x\000y".
    EXPECT_EQ(out, "(Unix.Unix_error\"Invalid argument\"syslog\"abc\\000def\")\n"
                   "(Unix.Unix_error\"Invalid argument\"syslog\"abc\\000def\")\n"
                   "(Unix.Unix_error\"Invalid argument\"syslog\"abc\\000def\")\n"
                   "(Unix.Unix_error\"Invalid argument\"syslog\"x\\000y\")\n"
                   "(Unix.Unix_error\"Invalid argument\"openlog\"tool\\000evil\")\n"
                   "syslog 14 %s [after]\n");
}

}  // namespace
}  // namespace plinth_extended::Syslog
