/*
 * Parses every process and thread stat file below a root and checks that each record survives
 * conversion to a sexp and back. scan first gathers the file names, then reads and parses them,
 * tolerating files that vanish in between. It runs once on the real /proc, where the contents
 * cannot be foreseen, and once on a small fixture holding cases a given machine may not show.
 */
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/plinth/extended/lib/procfs/procfs_common.hpp"
#include "base/plinth/extended/lib/procfs/procfs_stat.hpp"
#include "base/plinth/lib/os/files/plinth_sys.hpp"
#include "base/sexp/core/exception.hpp"

namespace procfs_stat_scan_test {

namespace Procfs = plinth_extended::Procfs;
namespace Stat = plinth_extended::Procfs::Process::Stat;

bool all_digits(const std::string& name) {
    // The test for emptiness is needed because find_first_not_of finds nothing in an empty string
    // either, which would make it count as a number. Names such as self or net are left out this
    // way.
    return !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
}

// The entries of `dir` that are numbers; nothing when the directory is gone.
std::vector<std::string> numbered_entries(const std::string& dir) {
    std::vector<std::string> out;
    try {
        for (const std::string& name : plinth::Plinth_sys::readdir(dir)) {
            if (all_digits(name)) {
                out.push_back(name);
            }
        }
    } catch (const parenlib::Sys_error&) {
        // The process ended while it was being listed.
    }
    return out;
}

// Every stat and task/*/stat file under `root` that can still be read, parsed.
std::vector<Stat::t> scan(const std::string& root) {
    std::vector<std::string> files;
    for (const std::string& pid : numbered_entries(root)) {
        files.push_back(root + "/" + pid + "/stat");
        // The main thread has the same number as its process, so it is read twice: for pid 1, as
        // 1/stat and as 1/task/1/stat.
        for (const std::string& tid : numbered_entries(root + "/" + pid + "/task")) {
            files.push_back(root + "/" + pid + "/task/" + tid + "/stat");
        }
    }
    std::vector<Stat::t> records;
    for (const std::string& file : files) {
        std::string text;
        try {
            text = Procfs::detail::string_of_file(file);
        } catch (const parenlib::Sys_error&) {
            continue;  // the process or thread ended during the scan
        }
        // Parsing stays outside the try block, so a line the parser refuses fails the test rather
        // than being skipped like a process that has ended.
        records.push_back(Stat::of_string(text));
    }
    return records;
}

TEST(ProcfsStatScan, EveryStatFileOfTheMachine) {
    const std::vector<Stat::t> records = scan("/proc");
    const Stat::t own = Stat::of_string(Procfs::detail::string_of_file("/proc/self/stat"));
    bool found_self = false;
    for (const Stat::t& r : records) {
        // Comparing whole records shows that no field is lost or altered by the conversion, for
        // whatever values the machine happens to have.
        EXPECT_EQ(Stat::t_of_sexp(Stat::sexp_of_t(r)), r) << r.comm;
        // Name and start time stay put between the two reads, whereas counters such as utime may
        // have moved on, so comparing whole records could miss the process.
        found_self = found_self || (r.comm == own.comm && r.starttime == own.starttime);
    }
    EXPECT_TRUE(found_self) << "the test process itself is among them";
}

// Gives each test an empty directory of its own. The pid in the name keeps runs at the same time
// apart, and the removal in SetUp clears what an interrupted run with the same pid may have left
// behind.
class ProcfsStatScanFixture : public testing::Test {
protected:
    void SetUp() override {
        root_ = testing::TempDir() + "procfs_stat_scan_" + std::to_string(::getpid());
        std::filesystem::remove_all(root_);
    }
    void TearDown() override { std::filesystem::remove_all(root_); }
    void write(const std::string& relative, const std::string& content) {
        const std::filesystem::path p = root_ + "/" + relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
    }
    std::string root_;
};

TEST_F(ProcfsStatScanFixture, KernelThreadAndContainerInit) {
    // A kernel thread and the first process of a container: no parent, process group 0.
    write("2/stat",
          "2 (kthreadd) S 0 0 0 0 -1 2129984 0 0 0 0 0 0 0 0 20 0 1 0 7 0 0 18446744073709551615 "
          "0 0 0 0 0 0 0 2147483647 0 0 0 0 17 1 0 0 0 0 0 0 0 0 0 0 0 0 0\n");
    write("1/stat",
          "1 (sh) S 0 0 0 34816 1 4194560 1201 8837 0 2 4 3 120 55 20 0 1 0 20871 4665344 243 "
          "18446744073709551615 94436391497728 94436392039601 140729089413664 0 0 0 0 0 65538 1 0 "
          "0 17 5 0 0 0 0 0 94436392109360 94436392135136 94436401467392 140729089417083 "
          "140729089417093 140729089417093 140729089417198 0\n");
    // The same line again as a thread's file, so scan has to descend into task to reach the three
    // records expected below. Process 2 has no task directory, which must count as having no
    // threads.
    write("1/task/1/stat",
          "1 (sh) S 0 0 0 34816 1 4194560 1201 8837 0 2 4 3 120 55 20 0 1 0 20871 4665344 243 "
          "18446744073709551615 94436391497728 94436392039601 140729089413664 0 0 0 0 0 65538 1 0 "
          "0 17 5 0 0 0 0 0 94436392109360 94436392135136 94436401467392 140729089417083 "
          "140729089417093 140729089417093 140729089417198 0\n");
    const std::vector<Stat::t> records = scan(root_);
    ASSERT_EQ(records.size(), 3U);
    for (const Stat::t& r : records) {
        // Both columns hold 0 in the files, yet they are read differently: a parent of 0 means
        // none, while a process group of 0 is kept as a value.
        EXPECT_EQ(r.ppid, std::nullopt) << r.comm;
        EXPECT_EQ(r.pgrp, 0) << r.comm;
        EXPECT_EQ(Stat::t_of_sexp(Stat::sexp_of_t(r)), r) << r.comm;
        EXPECT_NE(parenlib::Sexp::to_string_mach(Stat::sexp_of_t(r)).find("(ppid())(pgrp 0)"),
                  std::string::npos);
    }
    std::vector<std::string> commands;
    for (const Stat::t& r : records) {
        // The limit is 2^64 - 1, too large for a signed 64-bit integer, so it is compared as the
        // text of the big integer.
        commands.push_back(r.comm + " " + r.rlim.get_str());
    }
    // Directory listings come in no fixed order, so the entries are sorted before they are
    // compared.
    std::sort(commands.begin(), commands.end());
    EXPECT_EQ(commands,
              (std::vector<std::string>{"kthreadd 18446744073709551615", "sh 18446744073709551615",
                                        "sh 18446744073709551615"}));
}

}  // namespace procfs_stat_scan_test
