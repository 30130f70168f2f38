#pragma once

// The four POSIX clocks read as whole nanoseconds, the smallest step a clock shows, the cost
// of one reading, and the processor's time-stamp counter. The clock operations are published
// as availability values, `Ok` of the function on this platform; a failing clock_gettime or
// clock_getres raises `Unix_error` under that call's name.

#include <cstdint>
#include <string>
#include <vector>

#include "base/plinth/lib/core/or_error.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/format.hpp"

namespace plinth_extended::Posix_clock {

// CLOCK_REALTIME, CLOCK_MONOTONIC, CLOCK_PROCESS_CPUTIME_ID, CLOCK_THREAD_CPUTIME_ID.
enum class t { Realtime, Monotonic, Process_cpu, Process_thread };

// The four clocks in the order above.
const std::vector<t>& all();
// The case name: "Realtime", "Monotonic", "Process_cpu" or "Process_thread".
std::string to_string(t clock);

// The clock's resolution in nanoseconds.
plinth::Or_error::t<int64_t (*)(t)> getres();
// The clock's current value in nanoseconds: one system call, no allocation.
plinth::Or_error::t<int64_t (*)(t)> gettime();
// The smallest positive step between two consecutive readings, below one millisecond;
// otherwise `Failure` "unable to calculate min_interval for <clock>".
plinth::Or_error::t<int64_t (*)(t)> min_interval();
// The average time of one reading of `measure`, timed with `using_` over 10,000,000 readings.
// Raises `Assert_failure` before reading any clock when the process CPU clock's resolution
// is not one nanosecond.
plinth::Or_error::t<int64_t (*)(t measure, t using_)> mean_gettime_cost();

namespace Cycle_counter {
// The time-stamp counter with its top bit dropped: a 63-bit count, negative after 2^62 cycles.
int64_t rdtsc();
// a - b, wrapping at 63 bits.
inline int64_t diff(int64_t a, int64_t b) {
    return plinth::Int::sub(a, b);
}
}  // namespace Cycle_counter

namespace detail {

// The measurements over any reader of clocks (tests hand in coarse or counting ones).
template <typename Gettime>
int64_t min_interval(Gettime gettime, t clock) {
    constexpr int64_t one_ms = 1'000'000;
    int64_t best = one_ms;
    for (int i = 0; i < 10'000; ++i) {
        int64_t t1 = gettime(clock);
        int64_t t2 = gettime(clock);
        if (t2 > t1 && t2 - t1 < best) {
            best = t2 - t1;
        }
    }
    if (best == one_ms) {
        throw parenlib::Failure(
            parenlib::format("unable to calculate min_interval for %s", to_string(clock)));
    }
    return best;
}

template <typename Getres, typename Gettime>
int64_t mean_gettime_cost(Getres getres, Gettime gettime, t measure, t using_) {
    // The figure is only meaningful on a clock that counts single nanoseconds.
    if (getres(t::Process_cpu) != 1) {
        throw parenlib::Assert_failure("posix_clock", __LINE__, 0);
    }
    constexpr int64_t readings = 10'000'000;
    int64_t start = gettime(using_);
    for (int64_t i = 0; i < readings; ++i) {
        gettime(measure);
    }
    int64_t stop = gettime(using_);
    return (stop - start) / readings;
}

}  // namespace detail

}  // namespace plinth_extended::Posix_clock
