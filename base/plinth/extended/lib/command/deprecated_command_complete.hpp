#pragma once

// Bash completion of a command tree. The program prints a shell function; bash calls it on
// each completion request, and it runs the program again with the typed words in environment
// variables (COMMAND_COMP_WORDS_<n>, COMMAND_COMP_CWORD, COMMAND_COMP_POINT). The program then
// prints assignments to bash's COMPREPLY array, each candidate single-quoted, so no candidate
// and no typed word is ever run as shell code.

#include <cstdint>
#include <string>
#include <vector>

#include "base/plinth/extended/lib/command/deprecated_command.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"

namespace plinth_extended::Deprecated_command::Autocomplete_ {

namespace Bash_action {
enum class t {
    Alias,
    Arrayvar,
    Binding,
    Builtin,
    Command,
    Directory,
    Disabled,
    Enabled,
    Export,
    File,
    Function,
    Group,
    Helptopic,
    Hostname,
    Job,
    Keyword,
    Running,
    Service,
    Setopt,
    Shopt,
    Signal,
    Stopped,
    User,
    Variable
};
parenlib::Sexp::t sexp_of_t(t a);
// The names, or the names with a lower-case first letter; otherwise Of_sexp_error with
// "deprecated_command.Autocomplete_.Bash_action.t_of_sexp: ..." as for any enumeration.
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
// The generator's action name: the name in lower case, e.g. "directory".
std::string to_string(t a);
}  // namespace Bash_action

// Completion of the last word (the empty word when none) by bash's generator; a directory
// search goes in front of a file search. A failing generator run gives nothing.
std::vector<std::string> bash(std::vector<Bash_action::t> actions,
                              const std::vector<std::string>& words);

}  // namespace plinth_extended::Deprecated_command::Autocomplete_

namespace plinth_extended::Deprecated_command::Completion {

// Blank, tab, '&', '(', ')', ';', '<', '>' and '|' get a backslash in front.
std::string escape_for_bash(const std::string& s);
// "COMPREPLY[n]='text'; " for each non-empty candidate, numbered from 1, each quote written
// as '\''.
std::string print_list(const std::vector<std::string>& candidates);
// The words cut at the cursor: word `index` (from 1) is cut at `offset` and is the last.
std::vector<std::string> truncate_command_line(int64_t index, int64_t offset,
                                               std::vector<std::string> words);
// The shell function that completes `program` (the word the user types), named after `pid`.
std::string bash_function(const std::string& pid, const std::string& program);
// Prints the shell function for `program`, named after this process, and a newline.
void output_bash_function(const std::string& program);
// The index of the word under the cursor and the cursor's offset in the whole line, as the
// shell function passed them (COMMAND_COMP_CWORD, COMMAND_COMP_POINT); a missing or empty
// variable counts as 0, any other text is read by the integer reader, with its failure.
int64_t current_word();
int64_t current_point();

namespace detail {
// The candidates for `words` below `c`, as `print_list` prints them.
std::string autocomplete(const t& c, const std::vector<std::string>& words);
}  // namespace detail

}  // namespace plinth_extended::Deprecated_command::Completion
