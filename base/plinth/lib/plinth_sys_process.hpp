#pragma once

// The process's own arguments and its normal end.

#include <string>
#include <vector>

namespace plinth::Plinth_sys {

// The arguments the process was started with, the program path first; empty when the
// platform passed none.
const std::vector<std::string>& argv();
// Flushes standard output and standard error, then ends the process with `status`.
[[noreturn]] void exit(int status);

}  // namespace plinth::Plinth_sys
