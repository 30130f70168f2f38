/*
 * Checks how the NIMBIC_CONFIG environment variable becomes the settings that Config's accessors
 * return. Tests go through one helper that sets or unsets the variable and makes the library read
 * it again, and then look at the accessors. Those settings belong to the whole process, so the
 * fixture puts the defaults back after each test. A rejected value exits the process, so bad input
 * is loaded inside death tests. The last test covers the layout of a debug line.
 */
#include "concurrency/kernel/core/config.hpp"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "concurrency/kernel/core/debug.hpp"
#include "concurrency/kernel/core/test/kernel_test_util.hpp"

namespace {

using namespace nimbic;

// Compared as a whole with the library's text, so spacing, line breaks and the final newline
// count. A change to the help message or to a default it quotes has to be repeated here.
const char* const help =
    R"(The NIMBIC_CONFIG environment variable affects nimbic in various ways.  Its
value should be a sexp of the following form, where all fields are optional:

((check_invariants true) (detect_invalid_access_from_thread true)
 (epoll_max_ready_events 256) (file_descr_watcher Select)
 (max_num_open_file_descrs 1024) (max_num_threads 50)
 (print_debug_messages_for (Fd Scheduler)) (record_backtraces false))

Here is an explanation of each field.

check_invariants (default false)
  If true, causes nimbic to regularly check invariants of its internal data structures.
  This can substantially slow down your program.

detect_invalid_access_from_thread (default false)
  If true, causes nimbic routines to check if they are being accessed from some thread
  other than the thread currently holding the nimbic lock, which is not allowed and can
  lead to very confusing behavior.

epoll_max_ready_events (default 256)
  The maximum number of ready events that nimbic's call to [Epoll.wait] will handle.

file_descr_watcher (default Select)
  This determines what OS subsystem nimbic uses to watch file descriptors for being ready.
  Allowed values are: Epoll, Select.

max_num_open_file_descrs (default 1024)
  The maximum number of open file descriptors allowed at any one time.

max_num_threads (default 50)
  The maximum number of threads that nimbic will create to do blocking system calls
  and handle calls to [In_thread.run].

print_debug_messages_for (default ())
  A list of tags specifying which nimbic functions should print debug messages to stderr.
  Each tag identifies a group of related nimbic functions.  The tag 'all' means
  to print debug messages for all functions.  Allowed values are:
    All
    Clock
    Fd
    File_descr_watcher
    Interruptor
    Monitor
    Parallel
    Reader
    Run_job
    Scheduler
    Thread_pool
    Thread_safe
    Writer
  Turning on debug messages will substantially slow down most programs.

record_backtraces (default false)
  If true, this will cause nimbic to keep in the execution context the history of stack
  backtraces (obtained via [Backtrace.get]) that led to the current job.  If an nimbic job
  has an unhandled exception, this backtrace history will be recorded in the exception.
  In particular the history will appean in an unhandled exception that reaches the main
  monitor.  This can have a substantial performance impact, both in running time and
  space usage.
)";

// Loads the configuration from `value` (unset when null).
void load(const char* value) {
    // Null removes the variable, which is a different case from setting it to some text.
    if (value) {
        ::setenv(Config::environment_variable, value, 1);
    } else {
        ::unsetenv(Config::environment_variable);
    }
    // Runs after the environment has changed, so the accessors reflect `value` from here on.
    Config::detail::load();
}
// The order matters: the test of a single tag expects `fd` at index 1, and the expected vectors
// have 12 entries. A switch added here changes both.
std::vector<bool> switches() {
    namespace P = Config::Print_debug_messages_for;
    return {P::clock(),       P::fd(),          P::file_descr_watcher(),
            P::interruptor(), P::monitor(),     P::parallel(),
            P::reader(),      P::run_job(),     P::scheduler(),
            P::thread_pool(), P::thread_safe(), P::writer()};
}

class Config_test : public ::testing::Test {
protected:
    // Unsets the variable and reloads, so a setting made by one test does not reach the next one
    // in the same process.
    void TearDown() override { load(nullptr); }
};

TEST_F(Config_test, HelpText) {
    EXPECT_EQ(Config::detail::help_message(), help);
}

TEST_F(Config_test, DefaultsAndSwitches) {
    // An unset variable, an empty list and an empty list surrounded by whitespace all give the
    // same defaults.
    for (const char* value : {static_cast<const char*>(nullptr), "()", "  \n ()\n "}) {
        load(value);
        EXPECT_FALSE(Config::check_invariants());
        EXPECT_FALSE(Config::detect_invalid_access_from_thread());
        EXPECT_EQ(Config::epoll_max_ready_events(), 256);
        EXPECT_EQ(Config::file_descr_watcher(), Config::File_descr_watcher::t::Select);
        EXPECT_EQ(Config::max_num_open_file_descrs(), 1024);
        EXPECT_EQ(Config::max_num_threads(), 50);
        EXPECT_FALSE(Config::record_backtraces());
        EXPECT_EQ(switches(), std::vector<bool>(12, false));
    }
    // The lower-case tag `all` turns on the twelve switches together.
    load("((print_debug_messages_for (all)))");
    EXPECT_EQ(switches(), std::vector<bool>(12, true));
    // Tags match whatever the case of their first letter, and naming one twice is accepted: both
    // spellings set the one switch at index 1.
    load("((print_debug_messages_for (Fd fd)))");
    std::vector<bool> fd_only(12, false);
    fd_only[1] = true;
    EXPECT_EQ(switches(), fd_only);
    for (const char* v : {"((file_descr_watcher epoll))", "((file_descr_watcher Epoll))"}) {
        load(v);
        EXPECT_EQ(Config::file_descr_watcher(), Config::File_descr_watcher::t::Epoll);
    }
    // Numbers are not range-checked on loading: zero and a negative value come back as written.
    load("((max_num_threads 0) (epoll_max_ready_events -3))");
    EXPECT_EQ(Config::max_num_threads(), 0);
    EXPECT_EQ(Config::epoll_max_ready_events(), -3);
}

TEST_F(Config_test, BadValuesEndTheProcess) {
    // In this style the child process starts the test binary afresh and runs up to the death test,
    // instead of carrying on from a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Here stderr starts with the help text itself, unlike the cases below, which start with an
    // error expression. The exit code is 1 in both.
    EXPECT_EXIT(load(""), ::testing::ExitedWithCode(1), "^The NIMBIC_CONFIG environment");
    // In order: whitespace alone, a field given twice, an unknown field, a field without a value,
    // a value that is not a boolean, and two expressions where one is expected.
    for (const char* bad : {"   ", "((max_num_threads 10) (max_num_threads 20))", "((bogus 1))",
                            "((check_invariants))", "((check_invariants yes))", "() ()"}) {
        EXPECT_EXIT(load(bad), ::testing::ExitedWithCode(1),
                    "^\\(\"invalid value for NIMBIC_CONFIG environment variable\"")
            << bad;
    }
}

TEST_F(Config_test, DebugLine) {
    std::string line =
        nimbic::test::mach(Debug::line("creating scheduler", parenlib::Sexp::list({})));
    EXPECT_NE(line.find("(pid " + std::to_string(::getpid()) + ")(thread_id "), std::string::npos);
    // The quoted message takes 20 characters, the empty list given as argument prints as `()`, and
    // one more parenthesis closes the line: 23 in total.
    EXPECT_EQ(line.substr(line.size() - 23), "\"creating scheduler\"())");
}

}  // namespace
