/*
 * Reads the POSIX clocks and the time-stamp counter as signed 64-bit integers. The public
 * functions measure nothing themselves: they return `Ok` of a private function's pointer, and the
 * work happens when the caller invokes it. A reading goes from the enum through a table to a
 * system clock id, then from a `timespec` to nanoseconds. The two measurements pass these readers
 * to the templates in `detail`.
 */
#include "base/plinth/extended/lib/system/bench/posix_clock.hpp"

#include <array>
#include <cstddef>
#include <ctime>
#include <string_view>

#include <x86intrin.h>

#include "base/plinth/lib/os/io/unix_error.hpp"

namespace plinth_extended::Posix_clock {

namespace {

// The tables below are indexed by the clock's position in `t`.
template <typename A>
A of_clock(const std::array<A, 4>& table, t clock) {
    // A value cast from outside the enum, a negative one included, becomes an index of 4 or more
    // and raises.
    const auto i = static_cast<std::size_t>(clock);
    if (i >= table.size()) {
        throw parenlib::Failure("invalid Clock.t");
    }
    return table[i];
}

clockid_t clock_id(t clock) {
    static constexpr std::array<clockid_t, 4> ids = {
        CLOCK_REALTIME, CLOCK_MONOTONIC, CLOCK_PROCESS_CPUTIME_ID, CLOCK_THREAD_CPUTIME_ID};
    return of_clock(ids, clock);
}

int64_t nanoseconds(const timespec& ts) {
    // The seconds are widened before the multiplication: 2 s and 5 ns give 2,000,000,005.
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

int64_t read_res(t clock) {
    timespec ts{};
    if (::clock_getres(clock_id(clock), &ts) == -1) {
        plinth::Plinth_unix::raise_errno("clock_getres");
    }
    return nanoseconds(ts);
}

int64_t read_time(t clock) {
    timespec ts{};
    if (::clock_gettime(clock_id(clock), &ts) == -1) {
        plinth::Plinth_unix::raise_errno("clock_gettime");
    }
    return nanoseconds(ts);
}

int64_t measure_min_interval(t clock) {
    // The search starts from 1,000,000 ns as its "nothing found" mark, so a clock whose steps are
    // all that long raises.
    return detail::min_interval(read_time, clock);
}

int64_t measure_gettime_cost(t measure, t using_) {
    return detail::mean_gettime_cost(read_res, read_time, measure, using_);
}

}  // namespace

const std::vector<t>& all() {
    static const std::vector<t> clocks = {t::Realtime, t::Monotonic, t::Process_cpu,
                                          t::Process_thread};
    return clocks;
}

std::string to_string(t clock) {
    static constexpr std::array<std::string_view, 4> names = {"Realtime", "Monotonic",
                                                              "Process_cpu", "Process_thread"};
    return std::string(of_clock(names, clock));
}

plinth::Or_error::t<int64_t (*)(t)> getres() {
    return plinth::Result::Ok(&read_res);
}

plinth::Or_error::t<int64_t (*)(t)> gettime() {
    return plinth::Result::Ok(&read_time);
}

plinth::Or_error::t<int64_t (*)(t)> min_interval() {
    return plinth::Result::Ok(&measure_min_interval);
}

plinth::Or_error::t<int64_t (*)(t, t)> mean_gettime_cost() {
    return plinth::Result::Ok(&measure_gettime_cost);
}

namespace Cycle_counter {
// A counter of 2^62 comes back as -2^62, so intervals should be taken with `diff`, which wraps at
// the same width.
int64_t rdtsc() {
    // Shifting the top bit out and back in keeps 63 bits, sign-extended from bit 62.
    return static_cast<int64_t>(__rdtsc() << 1) >> 1;
}
}  // namespace Cycle_counter

}  // namespace plinth_extended::Posix_clock
