#pragma once

// The command tree: basic commands (flags, anonymous arguments and a main function) and
// groups of named subcommands, and `run`, which parses the process's words against a tree,
// answers help, version and shell completion itself, and runs the chosen main function.
//
// Every end of the process that the framework decides goes through one exit hook, which
// tests replace to parse in-process: the framework unwinds to `run`, which calls the hook;
// when the hook returns, so does `run`.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "base/plinth/lib/command/command_spec.hpp"

namespace plinth::Command {

using readme = std::optional<std::function<std::string()>>;
// Applied at `Parse_args` (reads every flag), it gives the `Run_main` stage.
using staged = std::function<std::function<void()>()>;

struct node;
struct t {
    // Mutable so that a node's release can take its subcommands apart.
    mutable std::shared_ptr<const Command::node> node;
};

namespace Base {
struct t {
    std::string summary;
    Command::readme readme;
    // By primary name; aliases are not keys.
    std::map<std::string, Flag::t> flags;
    std::function<Anons::Parser::t<staged>(const Env::t&)> anons;
    Anons::Grammar::t usage;
};
}  // namespace Base

namespace Group {
struct t {
    std::string summary;
    Command::readme readme;
    std::map<std::string, Command::t> subcommands;
};
}  // namespace Group

struct node {
    std::variant<Base::t, Group::t> v;
    node(std::variant<Base::t, Group::t> v) : v(std::move(v)) {}
    node(node&&) = default;
    // Releases the groups this node alone holds in a loop: a tree may be deeper than the call
    // stack.
    ~node();
};

struct basic_options {
    Command::readme readme;
};
// Failures: "multiple flags named NAME", "multiple flags or aliases named NAME", and "there
// is already a flag named -help".
template <typename... Ts, typename Main>
t basic(const std::string& summary, const Spec::t<Ts...>& spec, Main main,
        const basic_options& o = {});
struct group_options {
    Command::readme readme;
};
// Failure "multiple subcommands named NAME"; underscores are refused.
t group(const std::string& summary, const std::vector<std::pair<std::string, t>>& subcommands,
        const group_options& o = {});
std::string get_summary(const t& c);

namespace Keys {
const Env::key<std::map<std::string, Command::t>>& subcommands();
}  // namespace Keys

struct run_options {
    // Default: the build's version on one line and its build information.
    std::optional<std::string> version;
    std::optional<std::string> build_info;
    // The program name first; default: the process's arguments.
    std::optional<std::vector<std::string>> argv;
};
// Parses the words against `c` and runs the chosen main function. Help, version, completion
// and parse failures end the process through the exit hook (status 0, or 1 for a failure).
void run(const t& c, const run_options& o = {});

namespace Version_info {
struct add_options {
    // Default: the build's version on one line and its build information.
    std::optional<std::string> version;
    std::optional<std::string> build_info;
};
// `c` with its version entry: a "version" subcommand for a group, the flags "-version" and
// "-build-info" for a basic command. Failure "there is already a KIND named NAME" when `c`
// has one.
t add(const t& c, const add_options& o = {});
// The "version" subcommand: prints the build information with -build-info, else each of the
// version's identifiers on its own line, sorted.
t command(const std::string& version, const std::string& build_info);
}  // namespace Version_info

// What ends the process; it gets the status and normally does not return.
using exit_hook = std::function<void(int status)>;
// Installs `h` and returns the hook it replaces. The default flushes the standard channels
// and exits.
exit_hook set_exit_hook(exit_hook h);

// Registers the S-expression form of Failed_to_parse_command_line; called by `init`.
void register_exceptions();

// ---- implementation ----

namespace detail {
t basic_of(const std::string& summary, const Command::readme& readme,
           const std::vector<Flag::t>& flags,
           std::function<Anons::Parser::t<staged>(const Env::t&)> anons,
           const Anons::Grammar::t& usage);
}  // namespace detail

template <typename... Ts, typename Main>
t basic(const std::string& summary, const Spec::t<Ts...>& spec, Main main, const basic_options& o) {
    auto f = spec.f;
    auto anons = [f, main](const Env::t& env) {
        return Anons::Parser::bind(f(env), [main](Spec::transformer<Ts...> tr) {
            staged s = [tr, main]() -> std::function<void()> {
                return tr([main](Ts... values) -> Spec::run_main {
                    return [main, ... v = std::move(values)] { main(v...); };
                });
            };
            return Anons::Parser::return_(std::move(s));
        });
    };
    return detail::basic_of(summary, o.readme, spec.flags, anons, spec.usage);
}

}  // namespace plinth::Command
