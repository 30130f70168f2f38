#pragma once

// The command path (the command words from the program name down to the current command,
// kept innermost first) and the framework's own keys of the parse environment.

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/plinth/lib/command/command_arg_type.hpp"
#include "base/plinth/lib/utility/fqueue.hpp"

namespace plinth::Command {

namespace Path {
// Innermost word first. A path shares the words above its innermost one, so a step down the
// tree costs a constant however deep it goes.
class t {
public:
    t() = default;
    // Innermost first.
    t(std::initializer_list<std::string> words);
    explicit t(const std::vector<std::string>& words);
    // Innermost first.
    std::vector<std::string> words() const;
    bool empty() const { return words_.is_empty(); }
    friend bool operator==(const t& a, const t& b) { return a.words() == b.words(); }

private:
    explicit t(Fqueue::detail::plist<std::string> words) : words_(std::move(words)) {}
    friend t add(const t& p, const std::string& word);
    friend t pop_help(const t& p);
    Fqueue::detail::plist<std::string> words_;
};
// The base name of the process's first argument.
t root();
// `p` with `word` as its innermost command.
t add(const t& p, const std::string& word);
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
