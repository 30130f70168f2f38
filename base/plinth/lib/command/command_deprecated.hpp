#pragma once

// What the older command-line frameworks use of this one: summaries, flag names, recursive
// help rows, a run over given words without completion or environment variables, and flag
// kinds with hooks.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/plinth/lib/command/command.hpp"

namespace plinth::Command::Deprecated {

namespace Spec {
// As `no_arg`, calling `hook` after the flag is recorded.
Flag::kind<bool> no_arg(std::function<void()> hook);
// As `escape`, calling `hook` with the words before they are stored.
Flag::kind<std::optional<std::vector<std::string>>>
escape(std::function<void(const std::vector<std::string>&)> hook);
// Every remaining anonymous word, with `usage` as the help's usage text.
Anons::t<std::vector<std::string>> ad_hoc(const std::string& usage);
}  // namespace Spec

std::string get_summary(const Command::t& c);
// The rows (left, right) of a recursive listing below `prefix`.
std::vector<std::pair<std::string, std::string>> help_recursive(const std::string& cmd,
                                                                bool with_flags, bool expand_dots,
                                                                const Command::t& c,
                                                                const std::string& prefix);
// Runs `c` on `args` as the command whose words are `cmd` (split at spaces); the switches go
// in front as "-help", "-r", "-flags" and "-expand-dots". Parse failures reach the caller.
void run(const Command::t& c, const std::string& cmd, const std::vector<std::string>& args,
         bool is_help, bool is_help_rec, bool is_help_rec_flags, bool is_expand_dots);
// The primary flag names of a basic command in ascending order, "-help" included; an
// assertion failure for a group.
std::vector<std::string> get_flag_names(const Command::t& c);
const std::string& version();
const std::string& build_info();

}  // namespace plinth::Command::Deprecated
