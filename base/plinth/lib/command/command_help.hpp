#pragma once

// The texts that explain a command: a two-column table of names and documentation wrapped at
// 80 columns (widths counted in bytes), the help of a basic command and of a group, and the
// "help" subcommand that `run` adds to every group. The framework's own entries (help,
// version and their flags) sort after every other entry.

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/plinth/lib/command/command.hpp"

namespace plinth::Command {

// The lines of `text` filled greedily to `width`; blank lines and runs of spaces vanish, and a
// word longer than `width` stands alone on its line.
std::vector<std::string> word_wrap(const std::string& text, size_t width);

namespace Format {
struct row {
    std::string name;
    std::string doc;
    // Each non-empty list adds a row "(alias: A)" or "(aliases: A, B)" under the doc.
    std::vector<std::string> aliases;
};
// The table, every line ending with "\n": names padded to the longest, docs wrapped beside
// them; a row without doc is its bare name.
std::string to_string(const std::vector<row>& rows);
// Stably sorted by `help_screen_compare` on the name.
std::vector<row> sort(std::vector<row> rows);
}  // namespace Format

// -1, 0 or 1: byte order, except that "version", "help", "[-build-info]", "[-version]" and
// "[-help]" come after every other entry, in that order.
int help_screen_compare(const std::string& a, const std::string& b);

namespace Flag {
// The flag's row: its name with the doc's first word when the doc begins with one (in
// brackets when the flag is optional), the rest of the doc, its aliases.
Format::row align(const t& f);
// The flag's (left, right) pairs for the older listings: its name with the doc's first word
// (in brackets when optional) and the rest of the doc, then one pair per alias saying
// same as "NAME".
std::vector<std::pair<std::string, std::string>> help(const t& f);
}  // namespace Flag

// The `Flag::help` pairs of every flag of `b` in name order; without "-help" when
// `display_help_flags` is false.
std::vector<std::pair<std::string, std::string>> flags_help(const Base::t& b,
                                                            bool display_help_flags = true);

// Summary, usage line, readme and the table of flags of a basic command.
std::string help_text(const Path::t& path, const Base::t& b);
// Summary, usage line, readme and the table of subcommands of a group.
std::string group_help(const Path::t& path, const std::string& summary, const readme& readme,
                       const std::map<std::string, Command::t>& subcommands);
// The "help" subcommand of a group: lists it (recursively, with flags, with dots expanded as
// its flags ask) or explains the subcommand named by its one optional word.
Command::t help_subcommand(const std::string& summary, const readme& readme);

}  // namespace plinth::Command
