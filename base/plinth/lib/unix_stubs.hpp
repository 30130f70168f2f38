#pragma once

// The platform-facing routines of the operating-system layer: each makes the platform call
// and raises `Unix_error` with the platform's code, the call name and the text given, without
// an argument record; the modules wrap them.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

#include "base/plinth/lib/file_descr.hpp"
#include "base/plinth/lib/unix_file_status.hpp"

namespace plinth::Plinth_unix::Stubs {

// The record of a platform status.
stats stats_of_platform(const struct ::stat& st);
// The status by path (following links or not) or by descriptor.
stats stat(const std::string& path, bool follow_links);
stats fstat(File_descr::t fd);

// The next entry of an open stream: its name and inode number; End_of_file after the last.
std::pair<std::string, int64_t> readdir(DIR* d, const char* call);
// The temporary file or directory of `prefix`; the prefix is the failure's argument text.
std::pair<std::string, File_descr::t> mkstemp(const std::string& prefix);
std::string mkdtemp(const std::string& prefix);

}  // namespace plinth::Plinth_unix::Stubs
