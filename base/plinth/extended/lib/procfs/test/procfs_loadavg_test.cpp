/*
 * Checks the readers of load average, uptime and clock ticks per second against files in a scratch
 * root, never the live /proc. Plain files are enough for most tests. The tick rate is harder, as
 * its reader takes the uptime more than once and compares the readings, so uptime_server puts a
 * named pipe in place of the file and a child process feeds each reading its own value. The
 * throwing readers are compared by result or failure text, and the optional ones must be empty
 * where those throw.
 */
#include "base/plinth/extended/lib/procfs/procfs_loadavg.hpp"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/plinth/extended/lib/procfs/procfs_uptime.hpp"
#include "base/plinth/extended/lib/procfs/test/procfs_kernel_files.hpp"
#include "base/plinth/lib/numbers/float.hpp"

namespace procfs_loadavg_test {

namespace Procfs = plinth_extended::Procfs;
using procfs_kernel_files::scratch_root;
using procfs_test::raised_text;

// The three averages, or the failure.
std::string loadavg_outcome(const std::string& text) {
    // A new root for each call, so nothing is left over from the case before.
    const scratch_root root("loadavg");
    root.with("loadavg", text);
    std::string out;
    const std::string failure = raised_text([&] {
        const Procfs::Loadavg::t l = Procfs::detail::loadavg_exn(root.path());
        out = plinth::Float::to_string(l.one) + " " + plinth::Float::to_string(l.ten) + " " +
              plinth::Float::to_string(l.fifteen);
    });
    // The optional reader must have a value exactly when the throwing one succeeds, which is
    // checked here for every case in the table.
    EXPECT_EQ(Procfs::detail::loadavg(root.path()).has_value(), failure == "no exception") << text;
    return failure == "no exception" ? out : failure;
}

TEST(ProcfsLoadavg, FirstLine) {
    struct loadavg_case {
        std::string text;
        std::string expected;
    };
    // Only the first line counts, and words after the third are ignored. The line is cut at every
    // single blank, so a leading or doubled blank makes an empty word, hence the failures on an
    // empty number. "a b c" fails on c, which shows that the third word is converted first.
    const std::vector<loadavg_case> cases = {
        {"0.50 0.25 0.10 1/123 4567\n2.0 2.0 2.0\n", "0.5 0.25 0.1"},
        {"0.50 0.25 0.10", "0.5 0.25 0.1"},
        {"0.50 0.25\n", "(Failure\"couldn't parse load average from line: 0.50 0.25\")"},
        {"", "(Failure\"no lines read from <root>/loadavg!\")"},
        {" 0.50 0.25 0.10\n", "(Invalid_argument\"Float.of_string \")"},
        {"0.50  0.25 0.10\n", "(Invalid_argument\"Float.of_string \")"},
        {"a b c\n", "(Invalid_argument\"Float.of_string c\")"},
    };
    for (const loadavg_case& c : cases) {
        std::string got = loadavg_outcome(c.text);
        // The root's path differs from run to run, so it is replaced by <root> before comparing.
        // The search for "/loadavg" finds the file name and not the directory, where "loadavg"
        // follows an underscore.
        const std::size_t at = got.find(testing::TempDir());
        if (at != std::string::npos) {
            got.replace(at, got.find("/loadavg") - at, "<root>");
        }
        EXPECT_EQ(got, c.expected) << c.text;
    }
}

TEST(ProcfsLoadavg, Fields) {
    EXPECT_EQ(Procfs::Loadavg::Fields::field_names(),
              (std::vector<std::string>{"one", "ten", "fifteen"}));
}

TEST(ProcfsUptime, FirstNumber) {
    const scratch_root root("uptime");
    root.with("uptime", "12345.67 54321.00\n");
    EXPECT_EQ(Procfs::detail::get_uptime(root.path()), 12345.67);
    // Replaces the earlier content; only the first word is converted, so the failure names "up"
    // alone.
    root.with("uptime", "up 1\n");
    EXPECT_EQ(raised_text([&] { Procfs::detail::get_uptime(root.path()); }),
              "(Invalid_argument\"Float.of_string up\")");
}

// Serves the root's "uptime" from a child process: the i-th reading gives values[i], the last
// value once they run out. Each reading is its own pipe, the name switched to the other pipe
// before the writer closes, so one reading never sees two values.
class uptime_server {
public:
    // `values` must not be empty, since the last one is repeated without end. When the constructor
    // returns, the pipes and the link exist, so a reader may open "uptime" at once; it simply
    // waits until the child opens the other end.
    uptime_server(const scratch_root& root, std::vector<std::string> values) {
        const std::string dir = root.path() + "/";
        ::mkfifo((dir + "uptime_0").c_str(), 0600);
        ::mkfifo((dir + "uptime_1").c_str(), 0600);
        ::symlink("uptime_0", (dir + "uptime").c_str());
        child_ = ::fork();
        // Only the parent leaves the constructor. The child stays in the loop below and so never
        // runs test code or destroys the parent's objects.
        if (child_ != 0) {
            return;
        }
        // Has no end of its own: with nobody reading, the child rests in open() until it is
        // killed.
        for (std::size_t i = 0;; ++i) {
            // Opening a pipe for writing blocks until a reader opens it, and this is what ties
            // step i to the i-th reading. Readings 0, 2, 4 use uptime_0 and the odd ones uptime_1.
            const int fd = ::open((dir + "uptime_" + std::to_string(i % 2)).c_str(), O_WRONLY);
            const std::string text = values[std::min(i, values.size() - 1)] + " 0.00\n";
            ::unlink((dir + "uptime_next").c_str());
            // The new link is made under another name and renamed over "uptime", so the name
            // exists at every moment. The reader sees the end of its input only at the close that
            // follows, and by then the name already leads to the other pipe.
            if (fd < 0 || ::write(fd, text.data(), text.size()) < 0 ||
                ::symlink(("uptime_" + std::to_string((i + 1) % 2)).c_str(),
                          (dir + "uptime_next").c_str()) != 0 ||
                ::rename((dir + "uptime_next").c_str(), (dir + "uptime").c_str()) != 0) {
                // Leaves without running exit handlers or destructors, which in this copy of the
                // process would act on the parent's scratch files.
                std::_Exit(1);
            }
            ::close(fd);
        }
    }
    uptime_server(const uptime_server&) = delete;
    uptime_server& operator=(const uptime_server&) = delete;
    ~uptime_server() {
        ::kill(child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
    }

private:
    pid_t child_ = -1;
};

// The estimate over readings `uptimes` with the first processor's counters summing to 1000.
std::string jiffies_outcome(const std::vector<std::string>& uptimes) {
    const scratch_root root("jiffies");
    // Only the first five counters of cpu0 are summed: 100 + 0 + 50 + 850 + 0 = 1000. The 7s after
    // them and the 9s of the total line would spoil the result if they were read.
    root.with("stat", "cpu  9 9 9 9 9\ncpu0 100 0 50 850 0 7 7 7\n");
    // Declared after `root`, so the child is gone before its directory is removed.
    const uptime_server server(root, uptimes);
    std::string out;
    const std::string failure = raised_text([&] {
        out = plinth::Float::to_string(Procfs::detail::jiffies_per_second_exn(root.path()));
    });
    return failure == "no exception" ? out : failure;
}

// `n` unsteady pairs of readings.
std::vector<std::string> unsteady(int n) {
    // The two readings of a pair are ten seconds apart, far beyond what counts as steady, so each
    // pair uses up one try.
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i) {
        v.push_back("10.00");
        v.push_back("20.00");
    }
    return v;
}

TEST(ProcfsJiffies, SteadySamples) {
    const std::string exhausted =
        "(Failure\"jiffies_per_second_exn: no steady sample in 100 tries\")";
    struct jiffies_case {
        std::string name;
        std::vector<std::string> uptimes;
        std::string expected;
    };
    // 99 pairs fail 99 tries, and the 100th reads 30.00 twice and succeeds. With 100 pairs the
    // steady value comes one try too late.
    std::vector<std::string> late = unsteady(99);
    late.push_back("30.00");
    std::vector<std::string> too_late = unsteady(100);
    too_late.push_back("30.00");
    // A try takes the uptime twice and divides 1000 by the midpoint. 10.00 and 10.01 are close
    // enough and give 1000 / 10.005. 10.00 and 10.02 are not, so the next try reads 40.00 twice,
    // the last value being repeated, and gives 25.
    const std::vector<jiffies_case> cases = {
        {"steady", {"10.00"}, "100."},
        {"0.01 apart stands, at the midpoint",
         {"10.00", "10.01"},
         plinth::Float::to_string(1000 / 10.005)},
        {"0.02 apart is taken again", {"10.00", "10.02", "40.00"}, "25."},
        {"steady at the last try", late, plinth::Float::to_string(1000 / 30.0)},
        {"steady after the last try", too_late, exhausted},
    };
    for (const jiffies_case& c : cases) {
        EXPECT_EQ(jiffies_outcome(c.uptimes), c.expected) << c.name;
    }
}

TEST(ProcfsJiffies, Failures) {
    struct stat_case {
        std::string name;
        std::string stat;
        std::string expected;
    };
    // The total line is skipped unread, so "cpu  1" does no harm, and the second line must be cpu0
    // with at least five counters. The last value is one above the largest signed 64-bit integer;
    // its 19 digits after the 13 characters "cpu0 1 2 3 4 " explain the character number 32.
    const std::vector<stat_case> cases = {
        {"one line", "cpu  1 2 3 4 5\n", "\"Option.value_exn None\""},
        {"another processor", "cpu  1 2 3 4 5\ncpu1 1 2 3 4 5\n",
         "(Scanf.Scan_failure\"scanf: bad input at char number 3: looking for 0, found 1\")"},
        {"four counters", "cpu  1 2 3 4 5\ncpu0 1 2 3 4\n", "End_of_file"},
        {"beyond 64 bits", "cpu  1\ncpu0 1 2 3 4 9223372036854775808\n",
         "(Scanf.Scan_failure\"scanf: bad input at char number 32: integer "
         "9223372036854775808 out of range\")"},
    };
    for (const stat_case& c : cases) {
        const scratch_root root("jiffies_failures");
        // A plain file gives the same uptime at every reading, so the sample is steady and the
        // failure can only come from the stat text.
        root.with("uptime", "10.00 0.00\n").with("stat", c.stat);
        EXPECT_EQ(raised_text([&] { Procfs::detail::jiffies_per_second_exn(root.path()); }),
                  c.expected)
            << c.name;
        EXPECT_EQ(Procfs::detail::jiffies_per_second(root.path()), std::nullopt) << c.name;
    }
}

TEST(ProcfsSystemFiles, NoneWithoutTheFiles) {
    const scratch_root root("no_files");
    EXPECT_EQ(Procfs::detail::loadavg(root.path()), std::nullopt);
    EXPECT_EQ(Procfs::detail::jiffies_per_second(root.path()), std::nullopt);
    // The failures carry the full path, so the expected text is built from this root's own.
    const std::string missing = "(Sys_error\"" + root.path();
    EXPECT_EQ(raised_text([&] { Procfs::detail::loadavg_exn(root.path()); }),
              missing + "/loadavg: No such file or directory\")");
    // With both files missing, the failure names uptime, which shows that it is read before stat.
    EXPECT_EQ(raised_text([&] { Procfs::detail::jiffies_per_second_exn(root.path()); }),
              missing + "/uptime: No such file or directory\")");
    EXPECT_EQ(raised_text([&] { Procfs::detail::get_uptime(root.path()); }),
              missing + "/uptime: No such file or directory\")");
    // With the uptime in place the reader gets further, and the failure now names stat.
    root.with("uptime", "10.00 0.00\n");
    EXPECT_EQ(raised_text([&] { Procfs::detail::jiffies_per_second_exn(root.path()); }),
              missing + "/stat: No such file or directory\")");
}

}  // namespace procfs_loadavg_test
