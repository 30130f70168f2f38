#pragma once

// Reading the command-line words, and bash completion: with COMMAND_OUTPUT_INSTALLATION_BASH
// set the program prints a bash function that installs completion for itself; with
// COMP_CWORD set it completes the word under the cursor. Both variables are removed from the
// environment once read, so that programs the command starts do not inherit them.

#include <optional>
#include <string>
#include <vector>

namespace plinth::Command::Cmdline {

// The words after the program name; when `complete`, the last one is the word under the
// cursor (completion mode).
struct t {
    std::vector<std::string> words;
    bool complete = false;
};

// The value when the variable is set, which is then removed from the environment.
std::optional<std::string> getenv_and_clear(const std::string& name);
// The bash function that installs completion for `program`. The program name is quoted for
// the shell when it holds anything beyond letters, digits and "%+,-./:=@_".
std::string autocomplete_function(const std::string& program, int64_t pid);
// Prints, and flushes, the bash function that installs completion for this process's program
// (its first argument as it received it).
void dump_autocomplete_function();
// The words of `argv` (program name first). Prints the bash function and exits with status 0
// when COMMAND_OUTPUT_INSTALLATION_BASH is set. Failure "missing executable name" for an
// empty list.
t args_of_list(const std::vector<std::string>& argv);
// `args_of_list` of the process's own arguments.
t get_args();

}  // namespace plinth::Command::Cmdline
