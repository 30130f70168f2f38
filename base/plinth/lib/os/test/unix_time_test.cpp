/*
 * Exercises the time functions of the library: broken-down times, clocks, timers, sleeps and file
 * times, and also the user, group and host identity calls. Many cases use 64-bit arguments that do
 * not fit the narrower system types and check that they are refused, or for sleeps treated as
 * endless, and not cut down to a small valid number. The tests that block install a harmless
 * SIGUSR1 handler first, let one thread signal another until it wakes, join the thread, and only
 * then restore the default action. Time zone, alarm and signal handling are shared by the process,
 * so tests that change them put them back.
 */
#include "base/plinth/lib/os/files/unix_time.hpp"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/os/io/test/unix_test_support.hpp"
#include "base/plinth/lib/os/plinth_unix.hpp"
#include "base/plinth/lib/os/process/signal.hpp"
#include "base/plinth/lib/os/test/thread_asleep.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth::Plinth_unix {
namespace {

TEST(UnixTimeTest, ParsingAndFormattingBrokenDownTimes) {
    tm t = strptime("%Y-%m-%d %H:%M:%S", "2012-05-23 10:14:23");
    // The text names neither weekday nor day of the year, yet both come out, worked out from the
    // date. The day of the year counts from 0: 31 + 29 + 31 + 30 + 22 = 143.
    EXPECT_EQ(t, (tm{23, 14, 10, 23, 4, 112, 3, 143, false}));
    EXPECT_EQ(strftime(t, "%Y-%m-%d %H:%M:%S"), "2012-05-23 10:14:23");
    // The C function returns 0 both for an empty result and for a buffer that is too small, so an
    // empty format needs care not to look like a failure.
    EXPECT_EQ(strftime(t, ""), "");
    EXPECT_EQ(test::message_of<parenlib::Failure>([] { strptime("%Y-%m-%d", "2012-05-"); }),
              "unix_strptime: match failed");
    // Text after the matched part is ignored, and fields the format does not set stay 0, even the
    // day of the month, which has no day 0.
    tm year = strptime("%Y", "2012 and the rest");
    EXPECT_EQ(year.tm_year, 112);
    EXPECT_EQ(year.tm_mday, 0);
    EXPECT_EQ(parenlib::Sexp::to_string_mach(parenlib::sexp_of(t)),
              "((tm_sec 23)(tm_min 14)(tm_hour 10)(tm_mday 23)(tm_mon 4)(tm_year 112)(tm_wday "
              "3)(tm_yday 143)(tm_isdst false))");
}

TEST(UnixTimeTest, MktimeNormalisesLocalTime) {
    const char* old = std::getenv("TZ");
    // Copied at once, because changing the variable may invalidate the pointer that getenv
    // returned.
    std::string saved = old == nullptr ? "" : old;
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // The start of 1970 in UTC is second 0. The weekday passed in is 0, but the result holds 4, a
    // Thursday, computed from the date.
    auto [seconds, normal] = mktime(tm{0, 0, 0, 1, 0, 70, 0, 0, false});
    EXPECT_EQ(seconds, 0.0);
    EXPECT_EQ(normal.tm_wday, 4);
    EXPECT_EQ(normal.tm_yday, 0);
    // Fields outside their usual range are carried over: 32 January becomes 1 February, which is
    // month 1.
    EXPECT_EQ(mktime(tm{0, 0, 0, 32, 0, 70, 0, 0, false}).second.tm_mon, 1);
    // An unset variable and an empty one are different states, so each is restored in its own way.
    if (old == nullptr) {
        ::unsetenv("TZ");
    } else {
        ::setenv("TZ", saved.c_str(), 1);
    }
    ::tzset();
}

TEST(UnixTimeTest, Clocks) {
    // Whole seconds of a coarser clock, which may lag the fine one by a tick.
    const double before = gettimeofday();
    const double whole = time();
    const double after = gettimeofday();
    EXPECT_GE(whole, std::floor(before) - 1) << before;
    EXPECT_LE(whole, after);
    EXPECT_NE(Clock::process_cpu, Clock::thread_cpu);
    EXPECT_GT(Clock::get_resolution(Clock::process_cpu), 0.0);
    // A thread's clock counts that thread alone: a new thread's time and the time this
    // thread had used before it started fit in the process's time.
    const int64_t mine = Clock::get_thread_clock();
    // Burns processor time on purpose: this clock advances only while the thread runs, so sleeping
    // here would hardly move it.
    while (Clock::get_time(mine) < 0.05) {
    }
    const double mine_before = Clock::get_time(mine);
    double used = -1;
    // The join orders the write of `used` before the reads below and ensures that the thread's
    // time is complete.
    std::thread([&] { used = Clock::get_time(Clock::get_thread_clock()); }).join();
    EXPECT_GE(used, 0.0);
    EXPECT_LE(used + mine_before, Clock::get_time(Clock::process_cpu));
    EXPECT_EQ(test::unix_error_of([] { Clock::get_time(-999); }),
              "(Unix.Unix_error\"Invalid argument\"clock_gettime\"\")");
    EXPECT_EQ(test::unix_error_of([] { Clock::set_time(Clock::thread_cpu, 1.0); }).substr(0, 16),
              "(Unix.Unix_error");
    EXPECT_EQ(test::unix_error_of([] { nanosleep(-1.0); }),
              "(Unix.Unix_error\"Invalid argument\"nanosleep\"\")");
}

class UnixTimesTest : public test::Scratch_dir {};

TEST_F(UnixTimesTest, TimersTimesAndPauses) {
    process_times t = times();
    EXPECT_GE(t.tms_utime, 0.0);
    EXPECT_GE(t.tms_cstime, 0.0);
    interval_timer_status none = getitimer(interval_timer::ITIMER_VIRTUAL_);
    EXPECT_EQ(none, interval_timer_status{});
    // This timer counts processor time spent in user code, so its 100 seconds stay almost
    // untouched. Setting an empty status stops it and returns what was left, just under 100.
    setitimer(interval_timer::ITIMER_VIRTUAL_, {.it_interval = 0, .it_value = 100});
    EXPECT_GT(setitimer(interval_timer::ITIMER_VIRTUAL_, {}).it_value, 99.0);
    EXPECT_EQ(parenlib::Sexp::to_string_mach(parenlib::sexp_of(interval_timer::ITIMER_PROF_)),
              "ITIMER_PROF");
    // Zero sets no alarm and returns the seconds left on a pending one, of which there is none.
    EXPECT_EQ(alarm(0), 0);
    Plinth_unix::close(Plinth_unix::openfile(
        path("f"), {Plinth_unix::open_flag::O_WRONLY_, Plinth_unix::open_flag::O_CREAT_}));
    // The reported time is in whole seconds, so 1.9 reads back as 1.
    utimes(path("f"), 1.9, 1.9);
    EXPECT_EQ(Plinth_unix::stat(path("f")).st_mtime_, 1.0);
    // Two zeros mean the current time, not the start of 1970. The bound of 1e9 seconds falls in
    // 2001, which any sensibly set clock has passed.
    utimes(path("f"), 0.0, 0.0);
    EXPECT_GT(Plinth_unix::stat(path("f")).st_mtime_, 1e9);
    EXPECT_EQ(test::unix_error_of([&] { utimes(path("no"), 1, 1); }),
              "(Unix.Unix_error\"No such file or directory\"utimes " + path("no") + ")");
    // The default action of SIGUSR1 ends the process, so a handler must be in place before the
    // other thread starts to send.
    Signal::handle(Signal::sigusr1, [](Signal::t) {});
    pthread_t me = pthread_self();
    std::atomic<bool> paused{false};
    // Only a signal ends the pause; one that came before the pause began is sent again.
    std::thread t2([me, &paused] {
        while (!paused) {
            pthread_kill(me, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    pause();
    paused = true;
    // The sender has to be finished before the default action returns, since a late signal would
    // then kill the test process.
    t2.join();
    Signal::handle_default(Signal::sigusr1);
}

// Its low 32 bits are all zero, so adding a small number gives a value that looks like that small
// number once it is cut to 32 bits.
constexpr int64_t two_32 = int64_t{1} << 32;

TEST(UnixTimeLimitsTest, BrokenDownFieldsBeyondAnIntAreRefused) {
    const tm valid{0, 0, 0, 1, 0, 70, 0, 0, false};
    // Each row puts one field outside the range of an int. Cut to 32 bits, the first year would
    // become 70 and the row would pass for a valid date. The fourth row holds a bad day of the
    // year, which is refused although the date does not depend on it.
    const std::vector<tm> rows = {
        {0, 0, 0, 1, 0, two_32 + 70, 0, 0, false},
        {0, 0, 0, two_32 + 1, 0, 70, 0, 0, false},
        {int64_t{INT32_MIN} - 1, 0, 0, 1, 0, 70, 0, 0, false},
        {0, 0, 0, 1, 0, 70, 0, two_32, false},
        {0, 0, 0, 1, INT64_MAX, 70, 0, 0, false},
    };
    for (const tm& t : rows) {
        EXPECT_EQ(test::unix_error_of([&] { mktime(t); }),
                  "(Unix.Unix_error\"Numerical result out of range\"mktime\"\")")
            << parenlib::Sexp::to_string_mach(parenlib::sexp_of(t));
        // The three functions refuse the same record in different ways: a range error, a plain
        // Failure, and an invalid argument.
        EXPECT_EQ(test::message_of<parenlib::Failure>([&] { timegm(t); }), "timegm");
        EXPECT_EQ(test::unix_error_of([&] { strftime(t, "%Y"); }),
                  "(Unix.Unix_error\"Invalid argument\"strftime\"\")");
    }
    // The valid record passes through the same functions, so the refusals above come from the
    // single bad field.
    EXPECT_EQ(strftime(valid, "%Y"), "1970");
    EXPECT_EQ(timegm(valid), 0.0);
}

TEST(UnixTimeLimitsTest, ClockIdsBeyondTheSystemsAreRefused) {
    // Cut to 32 bits, the first two would turn into identifiers of real clocks, and the calls
    // would quietly answer for the wrong one.
    for (const int64_t clock :
         {two_32 + 1, two_32 + Clock::process_cpu, int64_t{INT32_MIN} - 1, int64_t{INT64_MAX}}) {
        EXPECT_EQ(test::unix_error_of([&] { Clock::get_time(clock); }),
                  "(Unix.Unix_error\"Invalid argument\"clock_gettime\"\")")
            << clock;
        EXPECT_EQ(test::unix_error_of([&] { Clock::get_resolution(clock); }),
                  "(Unix.Unix_error\"Invalid argument\"clock_getres\"\")")
            << clock;
        EXPECT_EQ(test::unix_error_of([&] { Clock::set_time(clock, 1.0); }),
                  "(Unix.Unix_error\"Invalid argument\"clock_settime\"\")")
            << clock;
    }
}

TEST(UnixTimeLimitsTest, AlarmsBeyondTheSystemsRangeAreRefusedAndTheAlarmStays) {
    // The result 0 also shows that no alarm was pending before the test.
    EXPECT_EQ(alarm(1000), 0);
    // Cut to 32 bits, the first value would be 0 and cancel the alarm, and the second would set
    // one a second away.
    for (const int64_t seconds : {two_32, two_32 + 1, int64_t{-1}, int64_t{INT64_MAX}}) {
        EXPECT_EQ(test::unix_error_of([&] { alarm(seconds); }),
                  "(Unix.Unix_error\"Invalid argument\"alarm " + std::to_string(seconds) + ")");
    }
    // Still pending, not cancelled and not replaced by a short one.
    EXPECT_GT(alarm(0), 990);
}

TEST(UnixTimeLimitsTest, SleepsBeyondTheSystemsRangeHaveNoLimit) {
    EXPECT_EQ(test::unix_error_of([] { sleep(-1); }),
              "(Unix.Unix_error\"Invalid argument\"sleep -1)");
    Signal::handle(Signal::sigusr1, [](Signal::t) {});
    // Cut to 32 bits, the first two would sleep for 0 and 1 seconds.
    for (const int64_t seconds : {two_32, two_32 + 1, int64_t{INT64_MAX}}) {
        std::atomic<pid_t> tid{0};
        std::atomic<bool> done{false};
        std::thread sleeper([&] {
            // The thread publishes its kernel id just before sleeping, so that the main thread can
            // watch for it to fall asleep.
            tid = ::gettid();
            sleep(seconds);
            done = true;
        });
        test::await_asleep_or_done(tid, done);
        // Taken before any signal is sent: if the sleep had ended by itself, `done` would already
        // be set. The check waits until after the join, so the thread is always collected.
        const bool asleep = !done;
        // Only a signal ends it; one that came before the sleep began is sent again.
        while (!done) {
            pthread_kill(sleeper.native_handle(), SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        sleeper.join();
        EXPECT_TRUE(asleep) << seconds;
    }
    Signal::handle_default(Signal::sigusr1);
}

TEST(UnixTimeLimitsTest, NanosleepsBeyondTheSystemsRangeHaveNoLimit) {
    Signal::handle(Signal::sigusr1, [](Signal::t) {});
    // 2^63 is about 9.22e18, so none of these fits a signed 64-bit count of seconds; the last is
    // infinity.
    for (const double seconds : {9.3e18, 1e19, std::ldexp(1.0, 63), 1e300, HUGE_VAL}) {
        std::atomic<bool> done{false};
        double left = -1.0;
        std::thread sleeper([&] {
            try {
                // An interrupted sleep returns the time that was left, which tells a long sleep
                // from one that was cut short.
                left = nanosleep(seconds);
            } catch (const std::exception&) {
                // Refused: `left` stays negative.
            }
            done = true;
        });
        // Only a signal ends it; one that came before the sleep began is sent again.
        while (!done) {
            pthread_kill(sleeper.native_handle(), SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        sleeper.join();
        // What was left of a sleep longer than any run.
        EXPECT_GT(left, 1e9) << seconds;
    }
    Signal::handle_default(Signal::sigusr1);
    // NaN compares false with every number, so a test for negative values alone would not catch
    // it.
    EXPECT_EQ(test::unix_error_of([] { nanosleep(std::nan("")); }),
              "(Unix.Unix_error\"Invalid argument\"nanosleep\"\")");
    EXPECT_EQ(test::unix_error_of([] { nanosleep(-HUGE_VAL); }),
              "(Unix.Unix_error\"Invalid argument\"nanosleep\"\")");
}

TEST(UnixTimeLimitsTest, FormatsAndTextsHoldingANulAreRefused) {
    using namespace std::string_literals;
    const tm t = strptime("%Y-%m-%d", "2012-05-23");
    // The s suffix keeps the bytes after the NUL, where a plain literal would end. The C functions
    // would stop at the NUL and treat "%Y\0%m" as "%Y". The error names whichever string holds the
    // NUL: the format in the third row, the text in the fourth.
    const std::pair<std::function<void()>, std::string> rows[] = {
        {[&] { strftime(t, "%Y\0%m"s); }, "strftime\"%Y\\000%m\""},
        {[&] { strftime(t, "\0"s); }, "strftime\"\\000\""},
        {[] { strptime("%Y\0-%m"s, "2012-05"); }, "strptime\"%Y\\000-%m\""},
        {[] { strptime("%Y-%m"s, "2012\0-05"s); }, "strptime\"2012\\000-05\""},
    };
    for (const auto& [call, named] : rows) {
        EXPECT_EQ(test::unix_error_of(call), "(Unix.Unix_error\"Invalid argument\"" + named + ")");
    }
}

TEST(UnixIdentityTest, IdsAndHostName) {
    // Inside this namespace the plain names are the library's wrappers; the leading :: selects the
    // system's own calls to compare with.
    EXPECT_EQ(getuid(), static_cast<int64_t>(::getuid()));
    EXPECT_EQ(getegid(), static_cast<int64_t>(::getegid()));
    EXPECT_LE(getgroups().size(), 65'536u);
    EXPECT_FALSE(gethostname().empty());
    EXPECT_LE(gethostname().size(), 63u);
}

}  // namespace
}  // namespace plinth::Plinth_unix
