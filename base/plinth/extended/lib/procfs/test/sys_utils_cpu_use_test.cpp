#include "base/plinth/extended/lib/procfs/sys_utils_cpu_use.hpp"

#include <chrono>
#include <csignal>
#include <thread>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace Cpu_use = plinth_extended::Sys_utils::Cpu_use;

// A child spinning on a processor until the fixture kills and reaps it.
struct CpuUseBusyChild {
    pid_t pid = ::fork();
    CpuUseBusyChild() {
        if (pid == 0) {
            volatile unsigned n = 0;
            for (;;) {
                n = n + 1;
            }
        }
    }
    void reap() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
    ~CpuUseBusyChild() { reap(); }
};

TEST(SysUtilsCpuUse, BusyChildAndGoneChild) {
    CpuUseBusyChild child;
    ASSERT_GT(child.pid, 0);
    Cpu_use::t r = Cpu_use::get({.pid = plinth::Pid::of_int(child.pid)});
    EXPECT_GT(r.jiffies_per_second, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Cpu_use::update_exn(r);
    // A busy machine may leave the spinner a small share, but never none and never more than
    // the one processor it can use (plus a jiffy's rounding).
    EXPECT_GT(Cpu_use::cpu_use(r), 0.0);
    EXPECT_LE(Cpu_use::cpu_use(r), 1.1);
    child.reap();
    EXPECT_ANY_THROW(Cpu_use::update_exn(r));
}

TEST(SysUtilsCpuUse, CallingProcessByDefault) {
    const Cpu_use::t r = Cpu_use::get();
    EXPECT_EQ(plinth::Pid::to_int(r.pid), ::getpid());
    EXPECT_GE(r.latest.ticks, r.previous.ticks);
}

}  // namespace
