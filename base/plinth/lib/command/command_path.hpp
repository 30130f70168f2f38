#pragma once

// The command path (the command words from the program name down to the current command,
// kept outermost first, so a step down the tree appends) and the framework's own keys of the
// parse environment.

#include <functional>
#include <string>
#include <vector>

#include "base/plinth/lib/command/command_arg_type.hpp"

namespace plinth::Command {

namespace Path {
// Outermost word first.
using t = std::vector<std::string>;
// The base name of the process's first argument.
t root();
// `p` with `word` as its innermost command; give up `p` (std::move) to extend it in place.
t add(t p, const std::string& word);
// Outermost first.
std::vector<std::string> commands(const t& p);
std::string to_string(const t& p);
// Every word but the innermost replaced by ".".
std::string to_string_dots(const t& p);
// Removes an innermost "help"; any other innermost word is an assertion failure.
t pop_help(const t& p);
}  // namespace Path

// The command's help text, computed when first asked for.
using lazy_help = std::function<std::string()>;

namespace Keys {
const Env::key<Path::t>& path();
const Env::key<std::vector<std::string>>& args();
const Env::key<lazy_help>& help();
}  // namespace Keys

}  // namespace plinth::Command
