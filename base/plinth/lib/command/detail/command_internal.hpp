#pragma once

// What the command framework's own modules share: the exit by unwinding to `run`, the
// output helpers, the tree's own help and version entries.

#include <map>
#include <string>
#include <vector>

#include "base/plinth/lib/command/command.hpp"
#include "base/plinth/lib/command/command_completion.hpp"
#include "base/plinth/lib/command/command_help.hpp"

namespace plinth::Command::detail {

// Unwinds to `run`, which hands the status to the exit hook.
struct exit_request {
    int status;
};
[[noreturn]] void exit(int status);
// Hands the status to the installed exit hook.
void call_exit_hook(int status);
void print_stdout(const std::string& text);
void print_stderr(const std::string& text);
// Prints each candidate on its own line and exits with status 0.
[[noreturn]] void print_candidates_and_exit(const std::vector<std::string>& candidates);
// The completion's candidates (file names are completed by the shell in place of this
// process), then exit with status 0.
[[noreturn]] void run_and_exit(const std::optional<completion>& c, const Env::t& env,
                               const std::string& word);

// Adds a flag that prints what `action` makes of the environment and exits; failure "there
// is already a flag named NAME".
Base::t add(Base::t b, const std::string& name, const std::vector<std::string>& aliases,
            std::function<std::string(const Env::t&)> action, const std::string& doc);
// Adds `c` under `name`; failure "there is already a subcommand named NAME".
Group::t extend_map_exn(Group::t g, const std::string& name, const Command::t& c);

// Every group of the tree gets its "help" subcommand; failure "there is already a subcommand
// named help".
Command::t add_help_subcommands(const Command::t& c);
// Walks the groups by unique prefix and runs the basic command reached. Returns normally only
// when a group's error is met in completion mode.
void dispatch(const Command::t& c, Env::t env, Path::t path, Cmdline::t words);

}  // namespace plinth::Command::detail
