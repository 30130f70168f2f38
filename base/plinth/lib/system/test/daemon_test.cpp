#include "base/plinth/lib/system/daemon.hpp"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/system/plinth_thread.hpp"

namespace plinth {
namespace {

// Each scenario runs in a fresh copy of the test program (the threadsafe death-test style
// starts one), so no thread of other tests has been created there.
class DaemonTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    void TearDown() override {
        for (const char* name : {"out", "log", "report"}) {
            ::unlink(path(name, ::getpid()).c_str());
        }
    }
    // A file named after the test process: the copy running a scenario is its child.
    static std::string path(const std::string& name, pid_t test_process) {
        return ::testing::TempDir() + "daemon_test_" + std::to_string(test_process) + "_" + name;
    }
};

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The daemons run detached, as late as a loaded machine runs them: the waits below end at
// what they wait for, and their minute only ends a hung test.

// Waits for a file to appear.
bool appears(const std::string& path) {
    for (int i = 0; i < 6000; ++i) {
        struct stat st;
        if (::stat(path.c_str(), &st) == 0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The file's contents once it ends a line.
std::string once_a_line_ends(const std::string& path) {
    std::string text = slurp(path);
    for (int i = 0; i < 6000 && !text.ends_with('\n'); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        text = slurp(path);
    }
    return text;
}

TEST_F(DaemonTest, WaitPassesTheDaemonsEarlyExitStatus) {
    EXPECT_EXIT(
        {
            Daemon::daemonize_wait();
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(3), "");
}

TEST_F(DaemonTest, WaitEndsWhenTheDaemonReleases) {
    std::string out = path("out", ::getpid());
    std::string log = path("log", ::getpid());
    EXPECT_EXIT(
        {
            std::string out = path("out", ::getppid());
            std::string log = path("log", ::getppid());
            // Standard output and error on something other than regular files, which the
            // release would keep.
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            auto release = Daemon::daemonize_wait({.stdout_redirect = Daemon::File_truncate{out},
                                                   .stderr_redirect = Daemon::File_append{log}});
            release();
            Plinth_printf::printf("to out\n");
            std::fflush(stdout);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    ASSERT_TRUE(appears(out));
    for (const std::string& file : {out, log}) {
        struct stat st;
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0644u) << file;
    }
    EXPECT_EQ(once_a_line_ends(out), "to out\n");
}

// Output still buffered when the program daemonises is written once; a second release leaves
// alone the files opened since the first, one of which has the pipe's old number.
TEST_F(DaemonTest, ReleaseActsOnceAndBufferedOutputIsWrittenOnce) {
    std::string out = path("out", ::getpid());
    std::string report = path("report", ::getpid());
    EXPECT_EXIT(
        {
            std::string out = path("out", ::getppid());
            std::string report = path("report", ::getppid());
            // A regular file: fully buffered, and kept by the release.
            int file = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(file, 1);
            ::close(file);
            Plinth_printf::printf("pending\n");
            auto release = Daemon::daemonize_wait({.stdout_redirect = Daemon::Do_not_redirect{}});
            release();
            // The pipe's two numbers, lowest first, come back to the next two opens.
            int first = ::open("/dev/null", O_WRONLY);
            int second = ::open(report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            release();
            const bool open = ::fcntl(first, F_GETFD) != -1 && ::fcntl(second, F_GETFD) != -1;
            const std::string text = open ? "mine\n" : "closed\n";
            (void)::write(second, text.data(), text.size());
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(slurp(out), "pending\n");
    ASSERT_TRUE(appears(report));
    EXPECT_EQ(once_a_line_ends(report), "mine\n");
}

// A daemon that closes the start-up pipe without releasing leaves the middle process waiting
// for its end, asleep in the wait rather than asking the pipe again; its status passes through.
TEST_F(DaemonTest, WaitSleepsAfterThePipeIsClosedUnreleased) {
    EXPECT_EXIT(
        {
            Daemon::daemonize_wait();
            for (int fd = 3; fd < 1024; ++fd) {
                ::close(fd);
            }
            const std::string wchan = "/proc/" + std::to_string(::getppid()) + "/wchan";
            for (int i = 0; i < 6000; ++i) {
                if (slurp(wchan) == "do_wait") {
                    std::_Exit(5);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            std::_Exit(6);
        },
        ::testing::ExitedWithCode(5), "");
}

TEST_F(DaemonTest, DaemonizeDetachesIntoRootWithDevNull) {
    std::string report = path("report", ::getpid());
    EXPECT_EXIT(
        {
            std::string report = path("report", ::getppid());
            pid_t old_session = ::getsid(0);
            Daemon::daemonize();
            char cwd[256];
            char in[256] = {};
            (void)::readlink("/proc/self/fd/0", in, sizeof in - 1);
            std::ofstream f(report);
            f << (::getcwd(cwd, sizeof cwd) ? cwd : "?") << " " << (::getsid(0) != old_session)
              << " " << ::umask(0) << " " << in << "\n";
            f.close();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    ASSERT_TRUE(appears(report));
    EXPECT_EQ(once_a_line_ends(report), "/ 1 0 /dev/null\n");
}

TEST(Daemon, RefusesAfterAThreadWasCreated) {
    Plinth_thread::join(Plinth_thread::create([](int) {}, 0));
    EXPECT_EQ(test::message_of<parenlib::Failure>([] { Daemon::daemonize(); }),
              "Daemon.check_threads: may not be called if any threads have ever been created");
    EXPECT_EQ(test::message_of<parenlib::Failure>([] { Daemon::daemonize_wait(); }),
              "Daemon.check_threads: may not be called if any threads have ever been created");
}

}  // namespace
}  // namespace plinth
