#pragma once

// The time since the machine started, /proc/uptime, and the kernel's clock-tick rate estimated
// from it and the first processor's counters in /proc/stat.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "base/plinth/lib/time/span.hpp"

namespace plinth_extended::Procfs {

// The first blank-separated piece of /proc/uptime, read afresh as a float number of seconds.
// Sys_error when the file cannot be read; Invalid_argument "Float.of_string <piece>".
plinth::Span::t uptime();

// The first processor's ticks (its user, nice, system, idle and iowait columns) since the
// machine started over the seconds since then: one sample taken between two uptime readings
// at most 0.01 s apart, within 100 tries. Failures: those of `uptime`; Sys_error
// when /proc/stat cannot be read; Info.Exn "Option.value_exn None" when it has fewer than two
// lines; the scanner's when its second line does not begin "cpu0" and five counters; Failure
// "jiffies_per_second_exn: no steady sample in 100 tries" when no try was steady.
double jiffies_per_second_exn();
// The same, nothing for any failure.
std::optional<double> jiffies_per_second();

namespace detail {
inline constexpr int max_samples = 100;
// The uptime in seconds, read from the root's "uptime".
double get_uptime(const std::string& root);
// The tick sum (wrapping) and the midpoint of the two uptime readings around it.
std::pair<int64_t, double> sample(const std::string& root);
double jiffies_per_second_exn(const std::string& root);
std::optional<double> jiffies_per_second(const std::string& root);
}  // namespace detail

}  // namespace plinth_extended::Procfs
