#pragma once

// Helpers of the logging tests: the machine zone pinned to UTC, messages at fixed times, and
// the texts of failures.

#include <cstdlib>
#include <exception>
#include <string>

#include <gtest/gtest.h>

#include "base/plinth/lib/time/zone.hpp"
#include "base/sexp/core/exception.hpp"
#include "concurrency/extra/log/log_message.hpp"
#include "concurrency/kernel/core/monitor.hpp"

namespace nimbic::test {

// Every test of the logging library reads times in UTC.
inline void pin_utc() {
    setenv("TZ", "UTC", 1);
    (void)plinth::Zone::machine_zone({.refresh = true});
}

// 2026-12-12 23:00:00 UTC.
inline constexpr double log_time = 1797116400.0;

inline Log::Message::t message_at(double time, std::optional<Log::Level::t> level, std::string text,
                                  Log::Message::Tags tags = {}) {
    return Log::Message::detail::to_lazy({time, level, std::move(text), std::move(tags)});
}

// The message of a text exception, else the exception's S-expression.
inline std::string text_of(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(Monitor::extract_exn(e));
    } catch (const parenlib::Text_exception& x) {
        return x.message();
    } catch (const std::exception& x) {
        return x.what();
    }
}

// The text of what `f` raises ("none" when it raises nothing).
template <typename F>
std::string raised_by(F f) {
    try {
        f();
    } catch (...) {
        return text_of(std::current_exception());
    }
    return "none";
}

}  // namespace nimbic::test
