#pragma once

// The help texts of command groups: the plain help listing a group's subcommands, the
// recursive help listing the tree below it, and the help about the help words.

#include <string>
#include <utility>
#include <vector>

#include "base/plinth/extended/lib/command/deprecated_command.hpp"

namespace plinth_extended::Deprecated_command::Help {

// (name, documentation)
using row = std::pair<std::string, std::string>;

std::string render(const std::string& summary, const std::string& usage,
                   const plinth::Command::readme& readme, const std::string& choice_type,
                   const std::vector<std::string>& choice_lines);
// Names left-justified, documentation broken to the terminal's width (80 when standard
// output is not a terminal), never narrower than 30.
std::vector<std::string> align(const std::vector<row>& rows);
std::vector<std::string> sort_align(std::vector<row> rows);
// Names starting with "help" sort after all others; otherwise byte order.
int subcommand_cmp(const std::string& a, const std::string& b);
// `subcommand_cmp` of the rows' names.
int subcommand_cmp_fst(const row& a, const row& b);

std::string help(const std::string& path, const Group& g);
std::string help_help(const std::string& path, const std::vector<std::string>& subcommands);
std::string help_recursive(const std::string& path, bool show_flags, bool expand_dots,
                           const Group& g);

}  // namespace plinth_extended::Deprecated_command::Help
