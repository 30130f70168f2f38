/*
 * Tests the descriptor count and the emergency report in child processes, whose exit status and
 * output the parent then checks. Two of the three tests follow the same order inside the child:
 * set the lsof path, lower the descriptor limit, use up descriptors, and then trigger the check or
 * the report. The child is needed because the low limit, the leaked descriptors and the exit would
 * otherwise strike the test binary itself.
 */
#include "base/plinth/extended/lib/system/process/fd_leak_check.hpp"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/plinth/extended/lib/system/syscalls/test/exit_child_support.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/os/process/unix_rlimit.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth_extended::Fd_leak_check {
namespace {

namespace RLimit = plinth::Plinth_unix::RLimit;

// Debian installs lsof here; the default path is another system's.
constexpr const char* fd_leak_check_lsof = "/usr/bin/lsof";

void fd_leak_check_limit_files(int64_t n) {
    // Just the current limit changes. Setting takes both values, so the maximum is read and handed
    // back as it was.
    RLimit::set(RLimit::resource::Num_file_descriptors,
                {RLimit::Limit{n}, RLimit::get(RLimit::resource::Num_file_descriptors).max});
}

// Opens descriptors until `n` are counted.
void fd_leak_check_open_until(int64_t n) {
    // Counting includes the descriptors the child already had. If n lies above the limit, dup
    // fails and the child leaves with 3, which the parent sees as a wrong exit status; _exit also
    // skips the exit handlers, so no report is mixed in.
    while (get_num_open_fds() < n) {
        if (::dup(0) < 0) {
            ::_exit(3);
        }
    }
}

TEST(FdLeakCheck, ExitCheckAboveTheCriticalShareInAChild) {
    struct row {
        bool enabled;
        int64_t open;
        const char* starts;
    };
    // With a maximum of 100 the critical count is 90, so 95 open descriptors give a report and 90
    // give none.
    const row rows[] = {
        {true, 95,
         "at_exit: too many open files: have 95, critical 90, maximum 100\n"
         "Running emergency file descriptor dump:\nfd 0 -> "},
        // The comparison is strictly greater.
        {true, 90, ""},
        // Off by default.
        {false, 95, ""},
    };
    for (const row& r : rows) {
        const test::child_outcome o = test::run_in_child([&] {
            // With no program at this path the lsof part is left out, and the output holds the
            // library's own listing alone.
            detail::set_lsof_path_for_testing("/nonexistent/lsof");
            fd_leak_check_limit_files(100);
            fd_leak_check_open_until(r.open);
            run_check_at_exit = r.enabled;
            // std::exit runs the exit handlers, which the check depends on; _exit would pass them
            // by.
            std::exit(0);
        });
        EXPECT_TRUE(test::exited_with(o, 0)) << r.open;
        EXPECT_EQ(o.output.substr(0, std::string(r.starts).size()), r.starts)
            << r.enabled << r.open;
        // An empty prefix matches any output, so the silent rows need this exact comparison as
        // well.
        if (std::string(r.starts).empty()) {
            EXPECT_EQ(o.output, "") << r.enabled << r.open;
        } else {
            EXPECT_NE(o.output.find("\nfd 1 -> pipe:"), std::string::npos) << o.output;
            EXPECT_EQ(o.output.find("lsof"), std::string::npos);
        }
    }
}

TEST(FdLeakCheck, ReportOnExnWithEveryDescriptorInUseInAChild) {
    if (!std::filesystem::exists(fd_leak_check_lsof)) {
        GTEST_SKIP() << "no lsof";
    }
    const test::child_outcome o = test::run_in_child([] {
        detail::set_lsof_path_for_testing(fd_leak_check_lsof);
        fd_leak_check_limit_files(64);
        [[maybe_unused]] int last = -1;
        // Duplicates until the system refuses, so that the report has to work without a free
        // descriptor.
        for (int fd; (fd = ::dup(0)) >= 0;) {
            last = fd;
        }
        // Saved at once, since the calls that follow may overwrite errno.
        const int err = errno;
        // Compared again at the end, to show that the code after the reports still runs in the
        // same process.
        const pid_t before = ::getpid();
        // Counted at the limit, since the directory cannot be opened.
        const bool at_limit = get_num_open_fds() == 64 && percent_fds_in_use() == 1.0;
#if defined(PLINTH_TEST_ASAN)
        // The sanitizer's type checks of the calls below read memory through a pipe of their
        // own.
        ::close(last);
        ::close(last - 1);
#endif
        // An unrelated system error and a plain failure come first; the third exception carries
        // the code that dup has just given, EMFILE.
        report_on_exn(std::make_exception_ptr(parenlib::Unix::Unix_error(EACCES, "open", "x")));
        report_on_exn(std::make_exception_ptr(parenlib::Failure("other")));
        report_on_exn(std::make_exception_ptr(parenlib::Unix::Unix_error(err, "dup", "")));
        ::_exit(err == EMFILE && at_limit && ::getpid() == before ? 0 : 1);
    });
    EXPECT_TRUE(test::exited_with(o, 0)) << o.output;
    EXPECT_TRUE(o.output.starts_with("Running emergency file descriptor dump:\nfd 0 -> "))
        << o.output;
    // With a limit of 64 the numbers go up to 63. The sanitizer build closes the last two it
    // opened, so a slightly lower one is looked for.
    EXPECT_NE(o.output.find("fd 60 -> "), std::string::npos);
    EXPECT_NE(o.output.find("Also running lsof file descriptor dump:\n"), std::string::npos);
}

TEST(FdLeakCheck, LsofListsTheSameProcessOnStandardErrorInAChild) {
    if (!std::filesystem::exists(fd_leak_check_lsof)) {
        GTEST_SKIP() << "no lsof";
    }
    const test::child_outcome o = test::run_in_child([] {
        detail::set_lsof_path_for_testing(fd_leak_check_lsof);
        const pid_t before = ::getpid();
        report_open_files();
        ::_exit(::getpid() == before ? 0 : 1);
    });
    EXPECT_TRUE(test::exited_with(o, 0));
    const std::string::size_type lsof = o.output.find("Also running lsof file descriptor dump:\n");
    // Stops the test here if the heading is absent, because substr would throw on npos.
    ASSERT_NE(lsof, std::string::npos) << o.output;
    // lsof's header line, and a line of the child's own listing.
    EXPECT_TRUE(std::regex_search(o.output.substr(lsof), std::regex("\nCOMMAND +PID"))) << o.output;
}

}  // namespace
}  // namespace plinth_extended::Fd_leak_check
