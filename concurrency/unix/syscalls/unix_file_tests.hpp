#pragma once

// The base library's file tests and file-system calls, each run on a helper thread, and a wait
// until a path exists. Symbolic links are always followed. The process values that need no
// system call are the base library's own.

#include <cstdint>
#include <string>
#include <vector>

#include "base/plinth/lib/os/files/plinth_sys.hpp"
#include "base/plinth/lib/time/span.hpp"
#include "concurrency/kernel/core/deferred.hpp"

namespace nimbic::Nimbic_sys {

using plinth::unit;
using plinth::Plinth_sys::answer;
using plinth::Plinth_sys::argv;
using plinth::Plinth_sys::executable_name;
using plinth::Plinth_sys::interactive;
using plinth::Plinth_sys::os_type;
using plinth::Plinth_sys::word_size;

Deferred::t<answer> file_exists(const std::string& path);
Deferred::t<bool> file_exists_exn(const std::string& path);
struct when_file_exists_options {
    plinth::Span::t poll_delay = 0.5;
};
// Checks at once, then again `poll_delay` after each answer, until the path exists. A path
// the process cannot check fails with "when_file_exists can not check file" and the path.
Deferred::t<unit> when_file_exists(const std::string& path, when_file_exists_options o = {});
Deferred::t<answer> is_directory(const std::string& path);
Deferred::t<answer> is_file(const std::string& path);
Deferred::t<unit> remove(const std::string& path);
Deferred::t<unit> rename(const std::string& old_path, const std::string& new_path);
// The command's exit code.
Deferred::t<int64_t> command(const std::string& text);
// Changes the directory of the whole process.
Deferred::t<unit> chdir(const std::string& path);
Deferred::t<std::string> getcwd();
Deferred::t<std::vector<std::string>> readdir(const std::string& path);

}  // namespace nimbic::Nimbic_sys
