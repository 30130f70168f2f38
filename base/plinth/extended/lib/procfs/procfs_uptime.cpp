/*
 * Estimates the kernel's tick rate by dividing the first processor's tick counters by the seconds
 * since boot. A sample reads the uptime, then the counters, then the uptime again, and counts only
 * if the two uptimes are close, so that ticks and seconds describe nearly the same moment. The
 * functions that take a root directory do the work, and the public ones pass "/proc" to them.
 */
#include "base/plinth/extended/lib/procfs/procfs_uptime.hpp"

#include <array>
#include <vector>

#include "base/plinth/extended/lib/procfs/procfs_common.hpp"
#include "base/plinth/lib/core/option.hpp"
#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/plinth/lib/core/plinth_scanf.hpp"
#include "base/plinth/lib/lists/plinth_list.hpp"
#include "base/plinth/lib/numbers/float.hpp"
#include "base/plinth/lib/os/io/in_channel.hpp"
#include "base/plinth/lib/text/string.hpp"

namespace plinth_extended::Procfs {

double detail::get_uptime(const std::string& root) {
    const std::string text = Procfs::detail::string_of_file(root + "/uptime");
    return plinth::Float::of_string(plinth::String::split(text, ' ')[0]);
}

std::pair<int64_t, double> detail::sample(const std::string& root) {
    for (int tries = 0; tries < max_samples; ++tries) {
        const double t0 = get_uptime(root);
        const std::vector<std::string> lines = plinth::In_channel::read_lines(root + "/stat");
        std::array<int64_t, 5> ticks{};
        // Index 1 is the second line: the first line of /proc/stat adds up all the processors.
        plinth::Plinth_scanf::sscanf(plinth::Option::value_exn(plinth::Plinth_list::nth(lines, 1)),
                                     "cpu0 %Lu %Lu %Lu %Lu %Lu", ticks[0], ticks[1], ticks[2],
                                     ticks[3], ticks[4]);
        const double t1 = get_uptime(root);
        // Readings of 250.00 and 250.00 pass; 250.00 and 250.02 start a new try with fresh
        // readings.
        if (t1 - t0 <= 0.01) {
            uint64_t sum = 0;  // wraps like the kernel's counters
            for (const int64_t n : ticks) {
                sum += static_cast<uint64_t>(n);
            }
            // The counters were read somewhere between t0 and t1, so the midpoint is off by at
            // most half the gap.
            return {static_cast<int64_t>(sum), (t0 + t1) / 2};
        }
    }
    plinth::Plinth_printf::failwithf("jiffies_per_second_exn: no steady sample in %d tries",
                                     max_samples);
}

double detail::jiffies_per_second_exn(const std::string& root) {
    const auto [ticks, seconds] = sample(root);
    return static_cast<double>(ticks) / seconds;
}
std::optional<double> detail::jiffies_per_second(const std::string& root) {
    return plinth::Option::try_with([&] { return jiffies_per_second_exn(root); });
}

plinth::Span::t uptime() {
    return plinth::Span::of_float(detail::get_uptime("/proc"));
}
double jiffies_per_second_exn() {
    return detail::jiffies_per_second_exn("/proc");
}
std::optional<double> jiffies_per_second() {
    return detail::jiffies_per_second("/proc");
}

}  // namespace plinth_extended::Procfs
