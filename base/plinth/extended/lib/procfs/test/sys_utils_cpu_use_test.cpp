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
    const plinth::Time::t before = plinth::Time::now();
    const Cpu_use::t first = Cpu_use::get({.pid = plinth::Pid::of_int(child.pid)});
    EXPECT_GT(first.jiffies_per_second, 0);
    // Sample from `first` until the child has had a tenth of a second of processor time: a
    // starved machine only makes the wait longer. The poll bound is a safety net, minutes long.
    const double hz = static_cast<double>(::sysconf(_SC_CLK_TCK));
    const auto wanted = static_cast<int64_t>(hz / 10);
    constexpr int max_polls = 20'000;
    Cpu_use::t r = first;
    for (int i = 0; i < max_polls && r.latest.ticks - first.latest.ticks < wanted; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        r = first;
        Cpu_use::update_exn(r);
    }
    const plinth_extended::Procfs::bigint advanced = r.latest.ticks - r.previous.ticks;
    ASSERT_GE(advanced, wanted);
    EXPECT_GT(Cpu_use::cpu_use(r), 0.0);
    // One processor at most: since `before` the child can have run no longer than the clock
    // has, and user and system time are each rounded down to a tick.
    const double since_before = plinth::Span::to_sec(plinth::Time::diff(r.latest.time, before));
    const double spanned = plinth::Span::to_sec(plinth::Time::diff(r.latest.time, r.previous.time));
    EXPECT_LE(Cpu_use::cpu_use(r), (since_before * hz + 2) / (spanned * r.jiffies_per_second));
    child.reap();
    EXPECT_ANY_THROW(Cpu_use::update_exn(r));
}

TEST(SysUtilsCpuUse, CallingProcessByDefault) {
    const Cpu_use::t r = Cpu_use::get();
    EXPECT_EQ(plinth::Pid::to_int(r.pid), ::getpid());
    EXPECT_GE(r.latest.ticks, r.previous.ticks);
}

}  // namespace
