#pragma once

// Replacing the process with another program.

#include <string>
#include <vector>

namespace plinth::Plinth_unix {

struct exec_options {
    // Look `prog` up in the directories of PATH when it has no slash.
    bool search_path = false;
};
// Runs `prog` with `args` (the program name first) in place of this process; returns only by
// raising `Unix_error` "execv" or "execvp" with the program name.
[[noreturn]] void exec(const std::string& prog, const std::vector<std::string>& args,
                       exec_options o = {});

}  // namespace plinth::Plinth_unix
