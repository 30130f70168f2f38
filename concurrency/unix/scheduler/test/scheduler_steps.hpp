#pragma once

// Steps run one after another under the process's scheduler, in a death-test child: each step
// gives a deferred text (what it saw), compared with the text expected. The child reports every
// difference on standard error and exits 0 only when there is none.

#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/os/io/unix_error.hpp"
#include "concurrency/kernel/core/deferred.hpp"
#include "concurrency/kernel/core/monitor.hpp"
#include "concurrency/unix/scheduler/sexp_failure.hpp"
#include "concurrency/unix/scheduler/unix_scheduler.hpp"

namespace nimbic::test {

struct Step {
    std::string name;
    std::function<Deferred::t<std::string>()> run;
    std::string expected;
};

// What a step raised: "Unix_error CODE call" for a failed system call, else the exception's
// S-expression on one line.
inline std::string describe_exn(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(Monitor::extract_exn(e));
    } catch (const plinth::Plinth_unix::Unix_error& u) {
        return std::string("Unix_error ") + plinth::Plinth_unix::error_of(u).name() + " " +
               u.function();
    } catch (...) {
        return parenlib::Sexp::to_string_mach(Sexp_failure::sexp_of_exn(std::current_exception()));
    }
}

// The text of a step's value, or "raised: " and what it raised.
template <typename T, typename F>
Deferred::t<std::string> shown(F f, std::function<std::string(const T&)> show) {
    return Deferred::map(Monitor::try_with(std::move(f)), [show](const auto& r) {
        return r.is_ok() ? show(r.ok_value()) : "raised: " + describe_exn(r.error_value());
    });
}
inline Deferred::t<std::string> shown_unit(std::function<Deferred::t<plinth::unit>()> f) {
    return shown<plinth::unit>(std::move(f), [](plinth::unit) { return std::string("ok"); });
}

namespace detail {
[[noreturn]] inline void end_child(int status) {
    std::fflush(stderr);
    std::_Exit(status);
}
inline void run_from(std::shared_ptr<const std::vector<Step>> steps, size_t i,
                     std::shared_ptr<int> differences) {
    if (i == steps->size()) {
        end_child(*differences == 0 ? 0 : 3);
    }
    const Step& s = (*steps)[i];
    Deferred::upon(Monitor::try_with(s.run), [steps, i, differences](const auto& r) {
        const Step& s = (*steps)[i];
        std::string got = r.is_ok() ? r.ok_value() : "raised: " + describe_exn(r.error_value());
        if (got != s.expected) {
            ++*differences;
            std::fprintf(stderr, "%s:\n  expected: %s\n  got:      %s\n", s.name.c_str(),
                         s.expected.c_str(), got.c_str());
        }
        run_from(steps, i + 1, differences);
    });
}
}  // namespace detail

inline void expect_steps(std::vector<Step> steps) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto all = std::make_shared<const std::vector<Step>>(std::move(steps));
    EXPECT_EXIT(
        Unix_scheduler::go_main([all] { detail::run_from(all, 0, std::make_shared<int>(0)); }),
        testing::ExitedWithCode(0), "");
}

}  // namespace nimbic::test
