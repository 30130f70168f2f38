/*
 * Checks the loading of a process directory into one record, first from a directory built by hand
 * and then from the running test itself. The fixture writes a complete process 42, and its tests
 * remove or damage single files to find out which parts are optional, which are required and in
 * what order failures surface. Results are compared as record fields, in machine form, or as the
 * text of the exception. The live tests load the test's own pid, once while threads start and end
 * around it and once with a known open file.
 */
#include "base/plinth/extended/lib/procfs/procfs_process.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "base/plinth/extended/lib/procfs/test/procfs_test_util.hpp"
#include "base/plinth/lib/os/files/plinth_sys.hpp"
#include "base/sexp/core/reader.hpp"

namespace procfs_process_test {

namespace Process = plinth_extended::Procfs::Process;
namespace Fd = plinth_extended::Procfs::Process::Fd;
using procfs_test::mach;
using procfs_test::raised_text;

// A process directory 42 under a temporary root, with every file the loader reads.
class ProcfsProcessFixture : public testing::Test {
protected:
    void SetUp() override {
        // The pid in the name keeps test programs running at the same time out of each other's
        // directories. Whatever an earlier run left there is removed before the new tree is
        // written. RequiredParts also calls this method to rebuild the tree in the middle of a
        // test.
        root_ = testing::TempDir() + "procfs_process_" + std::to_string(::getpid());
        std::filesystem::remove_all(root_);
        procfs_test::write_process(root_ + "/42", 42);
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    std::string path(const std::string& name) const { return root_ + "/42/" + name; }
    void write(const std::string& name, const std::string& content) {
        procfs_test::write_file(path(name), content);
    }
    // remove_all handles files, links and whole directories alike, and a path that does not exist
    // is no error.
    void remove(const std::string& name) { std::filesystem::remove_all(path(name)); }
    Process::t load() const { return Process::detail::load_exn(root_, 42); }
    std::string load_failure() const {
        return raised_text([&] { load(); });
    }
    // The machine form of one field of the loaded process.
    std::string field(const std::string& name) const {
        // Each call loads the process again, so it sees files changed since the last one. The
        // s-expression form lets a test name the field and tells an absent part, "()", from an
        // empty one, "(())".
        const parenlib::Sexp::t form = Process::sexp_of_t(load());
        for (const parenlib::Sexp::t& p : form.items()) {
            if (p.items()[0].text() == name) {
                return mach(p.items()[1]);
            }
        }
        // A misspelt name gives a readable mismatch instead of an empty string.
        return "no field " + name;
    }

    std::string root_;
};

TEST_F(ProcfsProcessFixture, EveryPart) {
    const Process::t p = load();
    EXPECT_EQ(p.pid, 42);
    // The length is given because the arguments are separated by NUL bytes and a plain literal
    // would stop at the first. Three bytes for ls, three for -l and four for "a b", terminators
    // included, make 10.
    EXPECT_EQ(p.cmdline, std::string("ls\0-l\0a b\0", 10));
    // The same bytes with each NUL turned into a blank and the end stripped, so the boundaries
    // between arguments can no longer be seen.
    EXPECT_EQ(p.top_command, "ls -l a b");
    EXPECT_EQ(p.environ, std::string("A=1\0B=2\0", 8));
    EXPECT_EQ(p.cwd, "/tmp");
    EXPECT_EQ(p.exe, "/bin/ls");
    EXPECT_EQ(p.root, "/");
    // Guards the dereference in the next expectation.
    ASSERT_TRUE(p.limits.has_value());
    EXPECT_EQ(
        mach(plinth_extended::Procfs::Process::Limits::Rlimit::sexp_of_t(p.limits->vozu_file_size)),
        "((soft(limited 0))(hard unlimited))");
    EXPECT_EQ(p.oom_score, 0);
    EXPECT_EQ(p.oom_adj, -17);
    EXPECT_EQ(p.status.uid, 1000);
    EXPECT_EQ(p.statm.size, 2048);
    // The form is a list of pairs of thread id and stat, so the first 18 characters reach just
    // past the id and name of thread 42. The next check finds thread 43 as a later pair.
    EXPECT_EQ(field("task_stats").substr(0, 18), "((42((comm ls)(sta");
    EXPECT_NE(field("task_stats").find(")(43((comm worker)"), std::string::npos);
    // The descriptors in listing order; fd/2 is no link (EINVAL) and is left out.
    std::vector<std::string> expected;
    // A directory listing has no guaranteed order, so the expected list is built from the same
    // listing rather than written in number order.
    for (const std::string& name : plinth::Plinth_sys::readdir(path("fd"))) {
        if (name == "0") {
            expected.push_back("((fd 0)(fd_stat(Path /dev/null)))");
        } else if (name == "1") {
            expected.push_back("((fd 1)(fd_stat(Socket 123)))");
        }
    }
    ASSERT_TRUE(p.fds.has_value());
    std::vector<std::string> got;
    for (const Fd::t& fd : *p.fds) {
        got.push_back(mach(Fd::sexp_of_t(fd)));
    }
    EXPECT_EQ(got, expected);
}

TEST_F(ProcfsProcessFixture, OptionalPartsAbsent) {
    for (const char* name : {"limits", "environ", "cwd", "exe", "root", "fd"}) {
        remove(name);
    }
    // The directory is called fd but the field is fds, which is why this list differs from the one
    // above.
    for (const char* name : {"limits", "environ", "cwd", "exe", "root", "fds"}) {
        EXPECT_EQ(field(name), "()") << name;
    }
    // An unreadable layout of limits counts as an absent part and does not fail the load.
    write("limits", "Lonely\n");
    EXPECT_EQ(field("limits"), "()") << "a limits file that does not parse";
    // Writing a file and removing it again leaves behind the empty fd directory that was deleted
    // above. It gives a present but empty list, as opposed to no list.
    write("fd/.keep", "");
    remove("fd/.keep");
    EXPECT_EQ(field("fds"), "(())") << "an empty descriptor directory";
}

TEST_F(ProcfsProcessFixture, RefusedLinksLeftOut) {
    // As an unprivileged user, a descriptor directory that can be listed but not searched
    // refuses every link (EACCES); run in a child, which gives up its privileges.
    std::filesystem::permissions(path("fd"), std::filesystem::perms::owner_read |
                                                 std::filesystem::perms::group_read |
                                                 std::filesystem::perms::others_read);
    // The child exits with 0 for the expected result, 1 for a wrong one and 2 if it could not
    // change its ids, so the test has to start with the right to do so. The group is changed
    // first, because after setuid the process may no longer change it. The cwd check shows that
    // links outside fd are still readable.
    EXPECT_EXIT(
        {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
                std::_Exit(2);
            }
            const Process::t p = load();
            std::_Exit(p.fds.has_value() && p.fds->empty() && p.cwd == "/tmp" ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    // Gives the owner write and search rights back, so that TearDown can empty the directory even
    // when the test does not run as root.
    std::filesystem::permissions(path("fd"), std::filesystem::perms::owner_all);
}

TEST_F(ProcfsProcessFixture, RequiredParts) {
    // A required part that is missing raises this one text, which does not name the file, so the
    // loop below labels its expectations with the name.
    const std::string none = "\"Option.value_exn None\"";
    // A descriptor name that is no number fails the load once the listing is reached.
    write("fd/x", "");
    EXPECT_EQ(load_failure(), "(Failure\"Int.of_string: \\\"x\\\"\")");
    remove("fd/x");
    for (const char* name :
         {"cmdline", "stat", "task", "oom_score", "oom_adj", "status", "statm"}) {
        // Rebuilds the whole tree, because the previous round removed one of its files.
        SetUp();
        remove(name);
        write("fd/x", "");  // would fail differently if the listing were reached
        const std::string got = load_failure();
        // The two planted faults show the order of the load. Without cmdline, stat or task it
        // stops before the descriptors are listed; the other parts are forced later, so the bad
        // name x is reported first.
        const bool before_fd = std::string(name) == "cmdline" || std::string(name) == "stat" ||
                               std::string(name) == "task";
        EXPECT_EQ(got, before_fd ? none : "(Failure\"Int.of_string: \\\"x\\\"\")") << name;
        // With the bad name gone, the missing part is the sole fault left and must be reported in
        // every round. For oom_score the message thus changes from the x failure to the missing
        // value.
        remove("fd/x");
        EXPECT_EQ(load_failure(), none) << name;
    }
}

TEST_F(ProcfsProcessFixture, Threads) {
    // A thread that ended after the listing is left out.
    remove("task/43/stat");
    EXPECT_EQ(field("task_stats").find("(43("), std::string::npos);
    // So is one that has ended but whose stat the kernel still shows, with ppid 0 and pgrp and
    // session -1, whatever its state reads: the whole load used to fail with
    // Pid_must_be_positive.
    for (const char* state : {"X", "R", "Z"}) {
        SCOPED_TRACE(state);
        // The columns start after the pid and name, so index 0 is the state, 1 the parent, 2 the
        // process group and 3 the session. The other columns keep their ordinary values.
        std::vector<std::string> ended = procfs_test::stat_columns();
        for (const auto& [column, value] : {std::pair<size_t, const char*>{0, state},
                                            {1, "0"},
                                            {2, "-1"},
                                            {3, "-1"},
                                            {4, "0"},
                                            {5, "-1"}}) {
            ended[column] = value;
        }
        write("task/43/stat", procfs_test::stat_line(ended, "43 (rawstat)"));
        // Thread 42 must still be there, so dropping the ended thread has not cost the rest of the
        // map.
        EXPECT_EQ(field("task_stats").substr(0, 5), "((42(");
        EXPECT_EQ(field("task_stats").find("(43("), std::string::npos);
    }
    // Text that is no stat line at all does not count as an ended thread and fails the load.
    write("task/43/stat", "garbage\n");
    EXPECT_EQ(load_failure(), "Not_found");
    // The damaged entry has to go first, or its own failure could hide the one expected for the
    // name x.
    remove("task/43");
    write("task/x/stat", procfs_test::stat_line(procfs_test::stat_columns()));
    EXPECT_EQ(load_failure(), "(Failure\"Int.of_string: \\\"x\\\"\")");
}

TEST_F(ProcfsProcessFixture, CommandAndOomValues) {
    // Kernel threads have an empty cmdline, and the command then comes from the name in stat.
    write("cmdline", "");
    EXPECT_EQ(load().top_command, "ls");
    // The name between the parentheses is stripped of blanks and tabs at both ends.
    write("stat", procfs_test::stat_line(procfs_test::stat_columns(), "42 ( padded\t)"));
    EXPECT_EQ(load().top_command, "padded");
    // A single NUL is not an empty file, so the name in stat is not used. The NUL becomes a blank,
    // stripping removes it, and the command is empty.
    write("cmdline", std::string("\0", 1));
    EXPECT_EQ(load().top_command, "");
    // Eight bytes: the two NULs become blanks and go with the other blanks and the tab at the
    // ends, while the form feed in the middle stays.
    write("cmdline", std::string("\t a\fb \0\0", 8));
    EXPECT_EQ(load().top_command, "a\fb");
    // Form feed and vertical tab are not among the stripped characters, even at the ends.
    write("cmdline", std::string("\fx\v", 3));
    EXPECT_EQ(load().top_command, "\fx\v");
    write("oom_score", "abc");
    EXPECT_EQ(load_failure(), "(Failure\"Int.of_string: \\\"abc\\\"\")");
}

TEST_F(ProcfsProcessFixture, Forms) {
    const Process::t p = load();
    const parenlib::Sexp::t form = Process::sexp_of_t(p);
    EXPECT_EQ(Process::sexp_of_t(Process::t_of_sexp(form)), form);
    // A copy of the fields, so that form stays complete for the second half of the test.
    parenlib::Sexp::items_t items = form.items();
    // A repeated thread id, and a missing cwd.
    for (parenlib::Sexp::t& item : items) {
        if (item.items()[0].text() == "task_stats") {
            const parenlib::Sexp::t entry = item.items()[1].items()[0];
            // Listing the same pair twice repeats its key, which the map must refuse rather than
            // keep one of the two.
            item = parenlib::Sexp::list({item.items()[0], parenlib::Sexp::list({entry, entry})});
        }
    }
    const std::string duplicate =
        raised_text([&] { Process::t_of_sexp(parenlib::Sexp::list(items)); });
    EXPECT_NE(duplicate.find("Map.of_alist_exn: duplicate key"), std::string::npos) << duplicate;
    // Leaving the field out is not the same as giving it "()". An absent value is written as an
    // empty list, while a form without the field is refused.
    parenlib::Sexp::items_t without_cwd;
    for (const parenlib::Sexp::t& item : form.items()) {
        if (item.items()[0].text() != "cwd") {
            without_cwd.push_back(item);
        }
    }
    const parenlib::Sexp::t input = parenlib::Sexp::list(without_cwd);
    EXPECT_EQ(raised_text([&] { Process::t_of_sexp(input); }, input),
              "Of_sexp_error (Failure\"procfs.Process.t_of_sexp: the following record elements "
              "were undefined: cwd\") on <input>");
}

// Threads that come and go while the process loads: a thread's stat seen just as it ended
// used to fail the whole load about once in a thousand loads.
TEST(ProcfsProcessLive, ABusyProcessLoadsEveryTime) {
    // Atomic because the churning threads read it while the test thread writes it.
    std::atomic<bool> stop = false;
    std::vector<std::thread> churners;
    // Each churner starts a thread and joins it at once, so thread ids keep appearing in and
    // vanishing from the task directory of this process.
    for (int i = 0; i < 2; ++i) {
        churners.emplace_back([&] {
            while (!stop) {
                std::thread([] {}).join();
            }
        });
    }
    int failures = 0;
    std::string first_failure;
    // At a rate of one failure in a thousand loads, 2000 rounds would show about two, so a lower
    // count would make the test much weaker.
    for (int i = 0; i < 2000; ++i) {
        const std::string r = raised_text([] { Process::load_exn(::getpid()); });
        // The increment sits behind &&, so it runs for failed loads alone. They are all counted,
        // but only the first message is kept.
        if (r != "no exception" && failures++ == 0) {
            first_failure = r;
        }
    }
    // The churners have to be stopped and joined before the vector goes out of scope, as
    // destroying a joinable std::thread ends the program. That is why the expectation comes after
    // the joins.
    stop = true;
    for (std::thread& t : churners) {
        t.join();
    }
    EXPECT_EQ(failures, 0) << first_failure;
}

TEST(ProcfsProcessLive, TheTestProcess) {
    const std::string file =
        testing::TempDir() + "procfs_process_live_" + std::to_string(::getpid());
    // Gives this process a descriptor whose number and target are known in advance.
    const int fd = ::open(file.c_str(), O_CREAT | O_RDONLY | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // The load has to come before the close and the unlink. Once the file is unlinked, the kernel
    // appends " (deleted)" to the link's text and the path would no longer match.
    const Process::t p = plinth_extended::Procfs::with_pid_exn(::getpid());
    ::close(fd);
    ::unlink(file.c_str());
    EXPECT_EQ(p.pid, ::getpid());
    // Depends on the name of the test program, so renaming the binary breaks this line.
    EXPECT_NE(p.cmdline.find("plinth_extended_procfs_test"), std::string::npos);
    ASSERT_TRUE(p.fds.has_value());
    // The process has other descriptors as well, so one match is looked for. The kernel reports
    // the resolved path, so the temporary directory must not be reached through a symbolic link.
    EXPECT_TRUE(std::any_of(p.fds->begin(), p.fds->end(), [&](const Fd::t& d) {
        return d.fd == fd && d.fd_stat == Fd::fd_stat(Fd::Path{file});
    }));
    EXPECT_TRUE(p.limits.has_value()) << "the kernel's limits file, dump-file row included";
    // The pid is 2^62 - 1, far above what the kernel hands out, so its directory cannot exist. A
    // missing process therefore fails with the same text as a missing required file.
    EXPECT_EQ(raised_text([] { Process::detail::load_exn("/proc", 4611686018427387903); }),
              "\"Option.value_exn None\"");
}

}  // namespace procfs_process_test
