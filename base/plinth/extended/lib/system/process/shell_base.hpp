#pragma once

// Which file a program name stands for, and who the current user is. Programs are searched
// in the directories of `PATH`, then in a process-wide list of extra directories that is
// searched even when `PATH` is incomplete.

#include <optional>
#include <string>
#include <vector>

namespace plinth_extended::Shell_base {

// The extra directories, initially "/bin", "/usr/bin", "/usr/local/bin". Guarded by a mutex:
// every search reads the list as it stands when the search starts.
std::vector<std::string> extra_path();
void set_extra_path(std::vector<std::string> dirs);

struct path_options {
    bool use_extra_path = true;
};
// The non-empty entries of `PATH` (unset counts as empty), then the extra directories when
// asked, each directory once, at its first place.
std::vector<std::string> get_path(path_options o = {});
// Whether `path` (links followed) is a regular file with an execute bit set for anyone;
// whether this user may run it is not checked. ENOENT and ENOTDIR answer false; other system
// errors raise.
bool is_executable(const std::string& path);
// The first directory of `get_path` holding `prog` as an executable; a candidate whose test
// raises is passed over. `prog` is not checked for a "/".
std::optional<std::string> path_lookup(const std::string& prog, path_options o = {});
// A `prog` holding a "/" is itself the answer when it is executable; others are looked up.
std::optional<std::string> which(const std::string& prog, path_options o = {});
// A `prog` holding a "/" made absolute against the working directory, untested; others
// looked up, Failure "executable PROG not found in $PATH (DIRS)" when missing, DIRS the whole
// default search list joined by ":".
std::string path_expand(const std::string& prog, path_options o = {});

struct whoami_options {
    // The real user id rather than the effective one.
    bool real = false;
};
// The user's name from the password database; Failure "unable to determine username" when
// the id has no entry.
std::string whoami(whoami_options o = {});

}  // namespace plinth_extended::Shell_base
