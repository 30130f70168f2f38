#pragma once

// Running a command tree: the environment decides whether the process prints its completion
// function, completes, or runs; a normal run walks the groups word by word (unique prefixes,
// help words, the group-level version flags) and hands the chosen basic command and its words
// to the base framework. Every end of the process goes through the base framework's exit hook
// (`plinth::Command::set_exit_hook`): when the hook returns, so does `run`.

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/plinth/extended/lib/command/deprecated_command.hpp"

namespace plinth_extended::Deprecated_command {

enum class parse_status { Ok, Error, Help };

struct run_options {
    // Default: the build's texts.
    std::optional<std::string> version;
    std::optional<std::string> build_info;
    // The program name first; default: the process's arguments.
    std::optional<std::vector<std::string>> argv;
    // '_' after the first character of a group-level word is read as '-'.
    bool dashify = true;
    // A first word starting with "-" is split at blanks.
    bool hash_bang_expand = false;
    // Told the outcome of group-level parsing (Error or Help) with the expanded command line.
    std::function<void(parse_status, const std::vector<std::string>&)> post_parse;
};

// Reads and removes the completion variables from the environment: call it before any thread
// starts. Failure "no command name passed in" for an empty command line in a normal run.
void run(const t& c, const run_options& o = {});

class Expanded_argv_not_yet_initialized : public parenlib::Exception {};
// The words of the last normal run with every abbreviation written out: those consumed, then
// those left.
std::vector<std::string> get_expanded_argv();
std::string get_expanded_cmdline();

std::vector<std::string> hash_bang_expand_arg(std::vector<std::string> words);
bool is_help_flag(const std::string& w);

// How the environment says the process was started: to print the completion function, to
// complete the words typed so far (the program's name left out), or to run.
struct Print_function {
    bool operator==(const Print_function&) const = default;
};
struct Complete {
    std::vector<std::string> words;
    bool operator==(const Complete&) const = default;
};
struct Normal {
    bool operator==(const Normal&) const = default;
};
using mode = std::variant<Print_function, Complete, Normal>;
// Reads and removes "COMMAND_OUTPUT_INSTALLATION_BASH", then "COMMAND_COMP_WORDS_0", "..._1",
// and so on up to the first one not set, which stays as it is.
mode execution_mode();
// The variable's value, removed from the environment when it was set.
std::optional<std::string> getenv_and_clear(const std::string& name);

}  // namespace plinth_extended::Deprecated_command
