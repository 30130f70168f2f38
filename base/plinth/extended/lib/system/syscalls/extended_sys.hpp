#pragma once

// Queries about the running process and the file system that the base library's system
// module lacks: home directory, group names, host name, a directory listing in natural order,
// a file's kind, size and time stamps, and the terminal's XON/XOFF flow control.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/plinth/lib/os/files/plinth_sys.hpp"
#include "base/plinth/lib/os/files/unix_file_status.hpp"
#include "base/plinth/lib/time/time.hpp"

namespace plinth_extended::Extended_sys {

// Always false: the program is native code.
bool running_byte_code();
// The home directory of the effective user's password entry; `Getbyuid` when there is none.
std::string home();
// The names of the process's supplementary groups, in the system's order. Computed on the
// first call and kept for the life of the process.
const std::vector<std::string>& group_names();
std::string host_name();
// The entries without "." and "..", in natural order ("a2" before "a10").
std::vector<std::string> ls(const std::string& dir);
// From lstat: a symbolic link is a link, not its target.
plinth::Plinth_unix::file_kind file_kind(const std::string& path);

// The base's record, so that one value serves both modules' file queries.
using ::plinth::Plinth_sys::stat_options;
// From stat, or lstat without following links; the `_exn` forms raise the system error, the
// others answer none on any failure.
int64_t file_size_exn(const std::string& path, stat_options o = {});
std::optional<int64_t> file_size(const std::string& path, stat_options o = {});
plinth::Time::t accessed_at_exn(const std::string& path, stat_options o = {});
std::optional<plinth::Time::t> accessed_at(const std::string& path, stat_options o = {});
plinth::Time::t modified_at_exn(const std::string& path, stat_options o = {});
std::optional<plinth::Time::t> modified_at(const std::string& path, stat_options o = {});
plinth::Time::t changed_at_exn(const std::string& path, stat_options o = {});
std::optional<plinth::Time::t> changed_at(const std::string& path, stat_options o = {});

// Sets XON/XOFF output flow control of the terminal on standard input (on: Ctrl-S stops and
// Ctrl-Q resumes output; off: both keys reach the program) at once, every other setting kept.
// The system error when standard input is not a terminal.
void scroll_lock(bool on);

}  // namespace plinth_extended::Extended_sys
