/*
 * Runs the logger against real files in scratch directories: a test offers lines, polls until the
 * writer thread's output appears, then checks contents, names and permission bits. Size limits of
 * 1 Kb make rolls cheap to provoke, and a FIFO without a reader holds the writer still while the
 * queue fills. The exit drain is tested in child processes, because it runs when a process ends
 * and its result is read from what the child leaves behind.
 */
#include "base/plinth/extended/lib/system/log/logger.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/plinth/extended/lib/core/test/scratch_dir.hpp"
#include "base/plinth/extended/lib/system/process/at_exit.hpp"
#include "base/plinth/extended/lib/system/syscalls/test/exit_child_support.hpp"

namespace plinth_extended::Logger {
namespace {

// A file that does not exist yet reads as empty, so the polling conditions can call this before
// the writer has created it.
std::string logger_read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Waits until `done` holds, for at most a minute (a stuck writer fails the test, not the run).
bool logger_wait_for(const std::function<bool()>& done) {
    for (int i = 0; i < 60'000; ++i) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One more look after the last sleep, so a result that arrived during it still counts.
    return done();
}

// Adds no newline, so the tests put it in the messages themselves.
std::string logger_identity(const std::string& line) {
    return line;
}

t<std::string> logger_of_lines(const std::string& path, options o = {}) {
    return create<std::string>(logger_identity, path, std::move(o));
}

TEST(LoggerThreads, FirstLineCreatesTheFileWithItsMode) {
    test::Temp_tree dir;
    const std::string path = dir.path("app.log");
    const t<std::string> logger = logger_of_lines(path, {.mode = 0600});
    // Nothing has been offered yet, so this check does not race with the writer: creating the
    // logger must not create the file.
    EXPECT_FALSE(std::filesystem::exists(path));
    log(logger, "first\n");
    ASSERT_TRUE(logger_wait_for([&] { return logger_read_file(path) == "first\n"; }));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask strips the file type bits. 0600 differs from the default 0644, so a logger that
    // ignored the option would fail here.
    EXPECT_EQ(st.st_mode & 0777, 0600U);
    EXPECT_FALSE(std::filesystem::exists(path + ".0"));
}

// The sizes sit on both sides of the truncating division: 1024 / 1024 is 1 and reaches `Kb{1}`,
// while 1023 / 1024 is 0 and does not. The second line shows the outcome, landing either in a
// fresh file or after the first.
TEST(LoggerThreads, RollsOnceTheSizeReachesTheLimit) {
    struct row {
        size_t first_line_bytes;
        bool rolled;
    };
    for (const row r : {row{1024, true}, row{1023, false}}) {
        test::Temp_tree dir;
        const std::string path = dir.path("app.log");
        const t<std::string> logger = logger_of_lines(path, {.size = Kb{1}});
        // One byte less than the row's size leaves room for the newline, which counts towards the
        // limit.
        const std::string first(r.first_line_bytes - 1, 'a');
        log(logger, first + "\n");
        log(logger, "next\n");
        const std::string expected_live = r.rolled ? "next\n" : first + "\nnext\n";
        ASSERT_TRUE(logger_wait_for([&] { return logger_read_file(path) == expected_live; }))
            << r.first_line_bytes;
        EXPECT_EQ(std::filesystem::exists(path + ".0"), r.rolled) << r.first_line_bytes;
    }
}

// Each row seeds a directory with archives, forces one roll and compares the whole directory with
// the expected result. The rules under test: archive n becomes n + 1, the live file becomes
// archive 0, gaps are kept, numbers past the limit are deleted, and leading zeros are dropped from
// the name.
TEST(LoggerThreads, ArchiveTables) {
    struct row {
        const char* name;
        max_archives archives;
        // Suffixes after "app.log."; each archive holds "archive SUFFIX".
        std::vector<std::string> before;
        // Archive number -> what it held before ("live" for the rolled file).
        std::vector<std::pair<int64_t, std::string>> after;
    };
    // In the first row 0 moves to 1, and 5 is deleted because `Max{4}` keeps numbers up to 3. In
    // the row ending at the largest int, the highest number kept is that int minus one,
    // 4611686018427387902, so only the archive ending in 901 can still move up by one.
    const row rows[] = {
        {"Max 4 with gaps", Max{4}, {"0", "5"}, {{0, "live"}, {1, "archive 0"}}},
        {"Max 4 full",
         Max{4},
         {"0", "1", "2", "3"},
         {{0, "live"}, {1, "archive 0"}, {2, "archive 1"}, {3, "archive 2"}}},
        {"Max 0", Max{0}, {"0", "1", "2"}, {{0, "live"}}},
        {"Max 1", Max{1}, {"0", "1", "2"}, {{0, "live"}}},
        {"Unlimited",
         Unlimited{},
         {"0", "1", "3"},
         {{0, "live"}, {1, "archive 0"}, {2, "archive 1"}, {4, "archive 3"}}},
        // Used to stop the logger for good: the roll deleted app.log.7, which did not exist.
        {"Leading zeros deleted", Max{4}, {"007", "0"}, {{0, "live"}, {1, "archive 0"}}},
        {"Leading zeros moved",
         Unlimited{},
         {"007", "0", "00000000000000000000000000002"},
         {{0, "live"},
          {1, "archive 0"},
          {3, "archive 00000000000000000000000000002"},
          {8, "archive 007"}}},
        {"19 digits", Max{4}, {"0", "1000000000000000000"}, {{0, "live"}, {1, "archive 0"}}},
        {"19 digits moved",
         Unlimited{},
         {"1000000000000000000"},
         {{0, "live"}, {1000000000000000001, "archive 1000000000000000000"}}},
        // Unlimited counts as the largest native int, so the top two numbers are deleted.
        {"Unlimited ends at the largest int",
         Unlimited{},
         {"4611686018427387901", "4611686018427387902", "4611686018427387903"},
         {{0, "live"}, {4611686018427387902, "archive 4611686018427387901"}}},
        {"One number under several names keeps the shortest",
         Unlimited{},
         {"7", "007", "07", "0", "00"},
         {{0, "live"}, {1, "archive 0"}, {8, "archive 7"}}},
        {"One number under several names deleted",
         Max{4},
         {"7", "007", "0", "00"},
         {{0, "live"}, {1, "archive 0"}}},
    };
    // Not archives: never touched (the last one is 2^62, beyond the native int).
    const std::vector<std::string> foreign{"app.log.old", "app.log.1x", "app.log.", "app.log.+1",
                                           "app.log.4611686018427387904"};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        test::Temp_tree dir;
        const std::string path = dir.path("app.log");
        // Four letters and 1020 blanks make exactly 1024 bytes, so the first line logged finds the
        // file at its limit and rolls it.
        std::ofstream(path) << "live" << std::string(1020, ' ');
        for (const std::string& suffix : r.before) {
            std::ofstream(path + "." + suffix) << "archive " << suffix;
        }
        for (const std::string& name : foreign) {
            std::ofstream(dir.path(name)) << name;
        }
        const t<std::string> logger =
            logger_of_lines(path, {.size = Kb{1}, .archives = r.archives});
        log(logger, "first\n");
        // The second line finds just the few bytes of the first, so both must end in the live
        // file; a second roll would shift the archives once more.
        log(logger, "second\n");
        ASSERT_TRUE(logger_wait_for([&] { return logger_read_file(path) == "first\nsecond\n"; }));
        // Comparing complete sets of names also catches an archive that should have been deleted
        // and a stray file that should not exist.
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.dir())) {
            names.insert(e.path().filename().string());
        }
        std::set<std::string> expected_names(foreign.begin(), foreign.end());
        expected_names.insert("app.log");
        for (const auto& [n, held] : r.after) {
            const std::string archive = path + "." + std::to_string(n);
            expected_names.insert("app.log." + std::to_string(n));
            std::string content = logger_read_file(archive);
            // Takes the padding off the rolled live file, leaving "live"; the seeded archives have
            // no trailing blanks and stay as they are.
            content.erase(content.find_last_not_of(' ') + 1);
            EXPECT_EQ(content, held) << n;
        }
        EXPECT_EQ(names, expected_names);
        for (const std::string& name : foreign) {
            EXPECT_EQ(logger_read_file(dir.path(name)), name);
        }
    }
}

// The filter runs inside `log`, in the calling thread, so a change applies to the very next
// message without waiting for the writer. Of the five messages, "hidden" meets the default filter
// and "refused" the replacement, which leaves three lines.
TEST(LoggerThreads, DefaultFilterAndFormat) {
    test::Temp_tree dir;
    const std::string path = dir.path("app.log");
    const t<default_message> logger = create_default(path);
    log(logger, {level::Debug, "hidden"});
    log(logger, {level::Warn, "disk low"});
    clear_filter(logger);
    log(logger, {level::Debug, "shown"});
    filter(logger, [](const default_message& m) { return m.first != level::Info; });
    log(logger, {level::Info, "refused"});
    log(logger, {level::Error, "kept"});
    ASSERT_TRUE(logger_wait_for([&] {
        const std::string text = logger_read_file(path);
        // At least three, not exactly three: a line wrongly let through ends the wait too, and the
        // match below then reports it.
        return std::count(text.begin(), text.end(), '\n') >= 3;
    }));
    const std::string text = logger_read_file(path);
    const std::string stamp = "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:.]+[^ ]*";
    // `regex_match` must cover the entire text, so an extra line or a changed order fails.
    EXPECT_TRUE(std::regex_match(text, std::regex(stamp + " \\[warn \\]: disk low\n" + stamp +
                                                  " \\[debug\\]: shown\n" + stamp +
                                                  " \\[ERROR\\]: kept\n")))
        << text;
    const std::vector<std::pair<level, std::string>> labels{{level::Debug, "debug"},
                                                            {level::Info, "info "},
                                                            {level::Warn, "warn "},
                                                            {level::Error, "ERROR"},
                                                            {level::Fatal, "FATAL"}};
    for (const auto& [l, label] : labels) {
        EXPECT_EQ(level_label(l), label);
        EXPECT_EQ(default_filter({l, ""}), l != level::Debug);
    }
}

// Opening a FIFO for writing blocks until a reader opens it, which stops the writer at a known
// point. It holds "l1", three more lines fill the queue, and the fifth is dropped. The logger is
// built from `detail::start` because `create` does not take a capacity.
TEST(LoggerThreads, FullQueueDropsAndTheWriterSaysSo) {
    test::Temp_tree dir;
    const std::string path = dir.path("fifo");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    int full_calls = 0;
    const int64_t capacity = 3;
    const t<std::string> logger(detail::start(path,
                                              {.on_queue_full =
                                                   [&](const line_queue& q) {
                                                       // The callback sees the queue still full. It runs
                                                       // within the caller's `log`, so the plain counter
                                                       // needs no synchronisation.
                                                       EXPECT_EQ(plinth::Squeue::length(q),
                                                                 capacity);
                                                       ++full_calls;
                                                   }},
                                              capacity),
                                logger_identity, nullptr);
    log(logger, "l1\n");
    // The writer takes it and waits in the open of the FIFO, which has no reader yet.
    ASSERT_TRUE(logger_wait_for([&] { return plinth::Squeue::length(queue(logger)) == 0; }));
    for (const char* line : {"l2\n", "l3\n", "l4\n"}) {
        log(logger, line);
    }
    // Exactly `capacity` lines fit without a drop, so the next one is the first to be refused.
    EXPECT_EQ(full_calls, 0);
    log(logger, "dropped\n");
    EXPECT_EQ(full_calls, 1);
    // Opening the read end releases the writer from its own open.
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // The notice stands between "l1", which the writer already held when the drop happened, and
    // "l2", the next line it takes.
    const std::string expected =
        "l1\nLogging queue was full - some logs potentially lost\nl2\nl3\nl4\n";
    std::string got;
    char buf[256];
    // A read may return just part of the text, so pieces are gathered up to the expected length;
    // an end of file before that fails the assertion instead of looping.
    while (got.size() < expected.size()) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        ASSERT_GT(n, 0);
        got.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    EXPECT_EQ(got, expected);
}

// A suite of its own: its process forks before any writer thread exists, which the thread
// sanitizer needs of a child that starts threads.
TEST(LoggerExitDrainThreads, GivesUpOnAFailingDeviceInAChild) {
    // Writes to this Linux device fail with "no space left", which gives a file that opens but
    // takes no line.
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    const test::child_outcome o = test::run_in_child([] {
        const t<std::string> logger = logger_of_lines("/dev/full");
        // Each failed line holds the writer 0.1 s, so lines are left when the exit comes.
        for (int i = 0; i < 50; ++i) {
            log(logger, "line\n");
        }
        // `std::exit` runs the exit functions, the drain among them. At 0.1 seconds a line the 50
        // lines would need about 5 seconds, far longer than the loop that offers them.
        std::exit(0);
    });
    EXPECT_TRUE(test::exited_with(o, 0));
    // The number of lines left depends on timing, so the pattern accepts 1 to 99 and refuses 0.
    EXPECT_TRUE(std::regex_match(
        o.output,
        std::regex("logger: giving up at exit with [1-9][0-9]? lines not written to /dev/full\n")))
        << o.output;
}

// The writer takes a line off the queue before it writes it; an exit in between must still
// find the line in the file. The child ends right after its exit functions, so nothing after
// the drain gives the writer time.
TEST(LoggerExitDrainThreads, TheLastLineReachesTheFileAtExit) {
    test::Temp_tree dir;
    const std::string path = dir.path("app.log");
    int lost = 0;
    // The outcome depends on how the threads are scheduled, so one good run would prove little; 40
    // runs give a lost line more chances to show.
    for (int run = 0; run < 40; ++run) {
        // Without this, the line from the previous run would hide a loss in the present one.
        std::filesystem::remove(path);
        const test::child_outcome o = test::run_in_child([&] {
            // The logger is a temporary, gone before the exit functions run, so the drain must
            // manage without a logger held by the caller.
            log(logger_of_lines(path), "last\n");
            At_exit::run();
            ::_exit(0);
        });
        ASSERT_TRUE(test::exited_with(o, 0)) << o.output;
        // Losses are counted and not asserted one by one, so a failure tells how many of the runs
        // lost the line.
        lost += logger_read_file(path) == "last\n" ? 0 : 1;
    }
    EXPECT_EQ(lost, 0);
}

}  // namespace
}  // namespace plinth_extended::Logger
