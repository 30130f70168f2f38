/*
 * Checks which levels a logger lets through, how its messages are formatted, how a time is
 * written, and how repeated messages are folded. The first two tests do their work in a child
 * process and compare what it printed. The fixture tests call the channel writer directly, with a
 * clock they set by hand, so a script spanning seconds runs without waiting.
 */
#include "base/plinth/extended/lib/system/log/loggers.hpp"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/system/syscalls/test/exit_child_support.hpp"

namespace plinth_extended::Loggers {
namespace {

using Syslog::lev;

TEST(Loggers, ThresholdsAndFormattingInAChild) {
    // Emission blocks signals, so it runs in a child that prints what was emitted.
    const test::child_outcome o = test::run_in_child([] {
        std::string emitted;
        logger l([&](lev level, const std::string& text) {
            emitted += Syslog::string_of_lev(level) + " " + text + "\n";
        });
        // The number marks the round, so a line such as "NOTICE n1" in the expected text shows
        // which threshold was in force when it was emitted.
        const auto all_levels = [&](int n) {
            l.debug("d%d", n);
            l.info("i%d", n);
            l.notice("n%d", n);
            l.warning("w%d", n);
            l.err("e%d", n);
            l.crit("c%d", n);
            l.alert("a%d", n);
            l.emerg("%s%d", "m", n);
        };
        // No set_lev has run yet, so round 1 shows the starting threshold: d1 and i1 are missing
        // and n1 is the first line.
        all_levels(1);
        l.set_lev(lev::DEBUG);
        all_levels(2);
        l.set_lev(lev::EMERG);
        all_levels(3);
        std::fputs(emitted.c_str(), stdout);
        // Written without a newline, so the last expected line joins this level to the null
        // logger's verdict: "EMERG null ok".
        std::fputs(Syslog::string_of_lev(l.get_lev()).c_str(), stdout);
        // The ready-made ones start at NOTICE too.
        null_logger().emerg("dropped");
        std::fputs(null_logger().may_log(lev::NOTICE) && !null_logger().may_log(lev::INFO)
                       ? " null ok\n"
                       : " null wrong\n",
                   stdout);
    });
    EXPECT_TRUE(test::exited_with(o, 0));
    EXPECT_EQ(o.output,
              "NOTICE n1\nWARNING w1\nERR e1\nCRIT c1\nALERT a1\nEMERG m1\n"
              "DEBUG d2\nINFO i2\nNOTICE n2\nWARNING w2\nERR e2\nCRIT c2\nALERT a2\nEMERG m2\n"
              "EMERG m3\nEMERG null ok\n");
}

TEST(Loggers, TimeTextInUtcInAChild) {
    const test::child_outcome o = test::run_in_child([] {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        // 2012-03-04 05:06:07.89, and 0.004 s before a full minute.
        std::fputs(
            (detail::time_text(1330837567.89) + " " + detail::time_text(1330837619.996)).c_str(),
            stdout);
    });
    // The second time is 05:06:59.996. Rounding to hundredths gives 60.00 seconds, and the minute
    // is expected to stay at 06 instead of moving on to 07.
    EXPECT_EQ(o.output, "2012-03-04/05:06:07.89 2012-03-04/05:06:60.00");
}

// Runs the channel writer on a script of (time, level, text) with a fake clock.
class LoggersChannel : public ::testing::Test {
protected:
    // Both lambdas capture the fixture and use its clock and list when the writer calls them, so
    // changing `now` between messages is enough to move time.
    emit_fn writer = detail::channel_writer([this](const std::string& l) { lines.push_back(l); },
                                            [this] { return now; }, "/opt/app/bin/server");
    double now = 0;
    std::vector<std::string> lines;

    void at(double t, lev l, const std::string& text) {
        now = t;
        writer(l, text);
    }
    static std::string line(double t, const std::string& level_and_text) {
        // The caller supplies the padding after the level: "ERR:" plus five spaces is as wide as
        // "WARNING:" plus one.
        return detail::time_text(t) + "  /opt/app/bin/server-" + level_and_text + "\n";
    }
};

TEST_F(LoggersChannel, FoldsRepeatsIntoRepeatLines) {
    at(100.0, lev::WARNING, "disk low");
    // These fifty repeats fall between 100.01 and 100.50, too soon after the first line to be
    // written. The one at 102.0 is the 51st and brings out the count. Those at 102.5 and 102.9
    // wait until the ERR message forces them out, and their line carries 102.0, the time of the
    // line before it.
    for (int i = 1; i <= 50; ++i) {
        at(100.0 + i * 0.01, lev::WARNING, "disk low");
    }
    at(102.0, lev::WARNING, "disk low");
    at(102.5, lev::WARNING, "disk low");
    at(102.9, lev::WARNING, "disk low");
    at(103.0, lev::ERR, "disk ok");
    // The same text at another level is a new message.
    at(103.1, lev::WARNING, "disk ok");
    const std::vector<std::string> expected{
        line(100.0, "WARNING: disk low"),
        line(102.0, "WARNING: last message repeated 51 times"),
        line(102.0, "WARNING: last message repeated 2 times"),
        line(103.0, "ERR:     disk ok"),
        line(103.1, "WARNING: disk ok"),
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(LoggersChannel, ThirdRepeatAfterASecondCountsTwo) {
    at(10.0, lev::INFO, "x");
    // Half a second after the first line the repeat is only counted; at 11.25 enough time has
    // passed, and the line reports both.
    at(10.5, lev::INFO, "x");
    at(11.25, lev::INFO, "x");
    const std::vector<std::string> expected{
        line(10.0, "INFO:    x"),
        line(11.25, "INFO:    last message repeated 2 times"),
    };
    EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace plinth_extended::Loggers
