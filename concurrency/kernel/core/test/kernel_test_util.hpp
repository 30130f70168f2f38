#pragma once

// Helpers of the kernel's tests: a fresh scheduler per test, a fake wall clock, and running
// the queued jobs.

#include <gtest/gtest.h>

#include "base/sexp/core/printer.hpp"
#include "concurrency/kernel/core/scheduler.hpp"

namespace nimbic::test {

inline double& fake_time() {
    static double now = 1000.0;
    return now;
}

// A fresh global scheduler and a fake clock at 1000 s.
class kernel : public ::testing::Test {
protected:
    void SetUp() override {
        Scheduler::reset_in_forked_process();
        fake_time() = 1000.0;
        Wall_clock::set([] { return fake_time(); });
    }
    void TearDown() override { Wall_clock::set(nullptr); }
    static Scheduler::t& sched() { return Scheduler::t_(); }
    // Cycles until no job is queued.
    static void drain() { Scheduler::run_cycles_until_no_jobs_remain(); }
    static void cycle() { Scheduler::run_cycle(sched()); }
    static void advance(double seconds) {
        fake_time() += seconds;
        cycle();
    }
};

inline std::string mach(const parenlib::Sexp::t& s) {
    return parenlib::Sexp::to_string_mach(s);
}

// The message of the Invalid_argument that `f` raises ("none" when it raises nothing).
template <typename F>
std::string message_of_invalid(F f) {
    try {
        f();
    } catch (const parenlib::Invalid_argument& e) {
        return e.message();
    }
    return "none";
}

}  // namespace nimbic::test
