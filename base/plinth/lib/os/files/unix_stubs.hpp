#pragma once

// The platform-facing routines of the operating-system layer: each makes the platform call
// and raises `Unix_error` with the platform's code, the call name and the text given, without
// an argument record; the modules wrap them.

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

#include "base/plinth/lib/os/files/unix_file_status.hpp"
#include "base/plinth/lib/os/files/unix_resources.hpp"
#include "base/plinth/lib/os/files/unix_select.hpp"
#include "base/plinth/lib/os/files/unix_time.hpp"
#include "base/plinth/lib/os/io/file_descr.hpp"
#include "base/plinth/lib/os/io/system_value.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"

namespace plinth::Plinth_unix::Stubs {

// Whole units toward zero and the fraction in `per_second` units, as a timeval or timespec;
// nothing for NaN or a value whose whole units no time_t holds (no such value is cast).
template <typename T>
std::optional<T> split_seconds(double seconds, long per_second) {
    const std::optional<time_t> whole = System_value::of_float<time_t>(seconds);
    if (!whole) {
        return std::nullopt;
    }
    return T{*whole, static_cast<long>((seconds - static_cast<double>(*whole)) * per_second)};
}
// `split_seconds`, refusing what it gives nothing for with EINVAL named `call`, empty argument.
template <typename T>
T split_seconds_exn(double seconds, long per_second, const char* call) {
    if (std::optional<T> split = split_seconds<T>(seconds, per_second)) {
        return *split;
    }
    unix_error(EINVAL, call, "");
}

// The time of day as whole seconds and microseconds; `Unix_error` "gettimeofday".
std::pair<int64_t, int64_t> gettimeofday_parts();

// The record of a platform broken-down time and back; nothing for a record with a field the
// platform's `int` cannot hold (year 2^32 + 1970 would read as 1970).
tm of_platform_tm(const ::tm& c);
std::optional<::tm> to_platform_tm(const tm& t);

// The record of a platform status.
stats stats_of_platform(const struct ::stat& st);
// The status by path (following links or not) or by descriptor.
stats stat(const std::string& path, bool follow_links);
stats fstat(File_descr::t fd);

// The next entry of an open stream: its name and inode number; none after the last.
std::optional<std::pair<std::string, int64_t>> readdir(DIR* d, const char* call);
// The temporary file or directory of `prefix`; the prefix is the failure's argument text.
std::pair<std::string, File_descr::t> mkstemp(const std::string& prefix);
std::string mkdtemp(const std::string& prefix);

// select (with `signals` blocked, pselect) on the three lists; a negative time-out, or one
// beyond the system's range of seconds, waits without limit, and NaN raises EINVAL. A
// descriptor outside the system's sets raises EINVAL.
Select_result::t select(const std::vector<File_descr::t>& read,
                        const std::vector<File_descr::t>& write,
                        const std::vector<File_descr::t>& except, double timeout);
Select_result::t pselect(const std::vector<File_descr::t>& read,
                         const std::vector<File_descr::t>& write,
                         const std::vector<File_descr::t>& except, double timeout,
                         const std::vector<Signal::t>& signals);

// The resource usage of the process or of its waited-for children.
Resource_usage::t getrusage(bool children);
int64_t sysconf(sysconf_name name);

// The checked slice of a string of `size` bytes, for the operation `loc`.
std::pair<int64_t, int64_t> string_slice(const char* loc, size_t size, std::optional<int64_t> pos,
                                         std::optional<int64_t> len);

}  // namespace plinth::Plinth_unix::Stubs
