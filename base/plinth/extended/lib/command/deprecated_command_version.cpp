/*
 * Prints the version or build info and ends the process with status 0. The same pair of flags
 * serves the group levels and the "version" subcommand, and `add` joins both to a tree by building
 * a new group. The flags' handlers print and exit themselves, so the subcommand's own body is left
 * with the case where neither was given.
 */
#include "base/plinth/extended/lib/command/deprecated_command_version.hpp"

#include <cstdio>

namespace plinth_extended::Deprecated_command::Version {

namespace {
void print_line(const std::string& s) {
    std::fputs((s + "\n").c_str(), stdout);
    std::fflush(stdout);
}
}  // namespace

void print_version(const std::optional<std::string>& text) {
    // The argument of `value_or` is evaluated in any case, so the build's text is fetched even
    // when `text` is set.
    print_line(text.value_or(plinth::Command::Deprecated::version()));
}

void print_build_info(const std::optional<std::string>& text) {
    print_line(text.value_or(plinth::Command::Deprecated::build_info()));
}

// The texts are captured by value, so the handlers stay valid after `x` is gone. The handlers have
// no return statement and rely on `exit` not coming back.
std::vector<Flag::t<unit>> flags(const texts& x) {
    return {Flag::noarg_acc<unit>(
                "-version",
                [v = x.version](unit) -> unit {
                    print_version(v);
                    Deprecated_command::exit(0);
                },
                " Print the version of this build and exit"),
            Flag::noarg_acc<unit>(
                "-build-info",
                [b = x.build_info](unit) -> unit {
                    print_build_info(b);
                    Deprecated_command::exit(0);
                },
                " Print build info as sexp and exit")};
}

t command(const texts& x) {
    return create<unit, unit>(
        "Print version information", "[-version | -build-info]", [] { return unit{}; }, flags(x),
        [](unit u, const std::vector<std::string>&) { return u; },
        [v = x.version](unit) {
            std::fputs("(no option given - printing version)\n", stderr);
            std::fflush(stderr);
            print_version(v);
            Deprecated_command::exit(0);
        });
}

std::pair<t, std::vector<Flag::t<unit>>> add(const t& c, const texts& x) {
    const auto* g = std::get_if<Group>(&c.node->v);
    if (g == nullptr) {
        detail::fail(
            "You have used a Plinth.Std.Command in a Command basic stub. Please convert fully to "
            "Plinth.Std.Command");
    }
    // Works on a copy, leaving the caller's group as it was; only this top group gains the
    // subcommand, not the groups below it.
    std::vector<std::pair<std::string, t>> subs(g->subcommands.begin(), g->subcommands.end());
    subs.emplace_back("version", command(x));
    return {group(g->summary, subs), flags(x)};
}

}  // namespace plinth_extended::Deprecated_command::Version
