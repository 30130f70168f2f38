#pragma once

// The user and group ids of the process, its supplementary groups, and the host name.

#include <cstdint>
#include <string>
#include <vector>

namespace plinth::Plinth_unix {

int64_t getuid();
int64_t geteuid();
int64_t getgid();
int64_t getegid();
// `Unix_error` "getgroups".
std::vector<int64_t> getgroups();
// At most 63 bytes; what a failing call leaves is returned as is.
std::string gethostname();

}  // namespace plinth::Plinth_unix
