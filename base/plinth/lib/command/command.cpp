/*
 * Builds commands and groups as shared nodes, refusing duplicate names while the flag and
 * subcommand maps are filled, and provides the printing and exit steps a run ends with. An action
 * that must stop prints its text and then throws exit_request; the status reaches the process-wide
 * hook separately, through call_exit_hook, once the stack has unwound. The default hook exits the
 * process, while a replacement may return.
 */
#include "base/plinth/lib/command/command.hpp"

#include <cstdio>
#include <set>

#include "base/plinth/lib/command/command_completion.hpp"
#include "base/plinth/lib/command/detail/command_internal.hpp"
#include "base/plinth/lib/os/files/plinth_sys.hpp"
#include "base/plinth/lib/system/version_util.hpp"

namespace plinth::Command {

namespace {

exit_hook& current_exit_hook() {
    // Built on first use, so a hook can be installed even during static initialization; the
    // reference lets set_exit_hook replace it in place.
    static exit_hook hook = [](int status) { Plinth_sys::exit(status); };
    return hook;
}

Command::t of_base(Base::t b) {
    return {std::make_shared<const node>(node{std::move(b)})};
}
Command::t of_group(Group::t g) {
    return {std::make_shared<const node>(node{std::move(g)})};
}

}  // namespace

node::~node() {
    std::vector<std::shared_ptr<const node>> alone;
    auto take_apart = [&alone](const std::variant<Base::t, Group::t>& v) {
        if (const auto* g = std::get_if<Group::t>(&v)) {
            for (const auto& kv : g->subcommands) {
                // A count of 1 means no other tree or caller holds the child, so it can be moved
                // out; shared children just lose one reference when the map goes.
                if (kv.second.node.use_count() == 1) {
                    alone.push_back(std::move(kv.second.node));
                }
            }
        }
    };
    take_apart(v);
    while (!alone.empty()) {
        std::shared_ptr<const node> n = std::move(alone.back());
        alone.pop_back();
        // Emptying n first means its own destructor, run at the end of this pass, finds these
        // children already gone and does not recurse into them.
        take_apart(n->v);
    }
}

exit_hook set_exit_hook(exit_hook h) {
    exit_hook old = std::move(current_exit_hook());
    current_exit_hook() = std::move(h);
    return old;
}

void detail::call_exit_hook(int status) {
    current_exit_hook()(status);
}

void detail::exit(int status) {
    throw exit_request{status};
}

void detail::print_stdout(const std::string& text) {
    // Not flushed here, unlike print_stderr; the default exit hook flushes it.
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void detail::print_stderr(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void detail::print_candidates_and_exit(const std::vector<std::string>& candidates) {
    for (const std::string& c : candidates) {
        print_stdout(c + "\n");
    }
    exit(0);
}

void detail::run_and_exit(const std::optional<completion>& c, const Env::t& env,
                          const std::string& word) {
    // Without a completion function the candidate list is empty and the status is still 0.
    print_candidates_and_exit(c ? (*c)(env, word) : std::vector<std::string>{});
}

Base::t detail::add(Base::t b, const std::string& name, const std::vector<std::string>& aliases,
                    std::function<std::string(const Env::t&)> action, const std::string& doc) {
    if (b.flags.count(name) != 0) {
        Plinth_printf::failwithf("there is already a %s named %s", "flag", name);
    }
    // The lambda needs no return value, since exit leaves it by throwing.
    Flag::No_arg a{[action](const Env::t& env) -> Env::t {
        print_stdout(action(env) + "\n");
        exit(0);
    }};
    b.flags.emplace(name, Flag::t{name, aliases, a, parenlib::format(" print %s and exit", doc),
                                  Flag::Optional{}});
    return b;
}

// Works on its own copy of the group: the map is copied but the subcommand nodes stay shared, so
// the caller's tree is unchanged.
Group::t detail::extend_map_exn(Group::t g, const std::string& name, const Command::t& c) {
    if (g.subcommands.count(name) != 0) {
        Plinth_printf::failwithf("there is already a %s named %s", "subcommand", name);
    }
    g.subcommands.emplace(name, c);
    return g;
}

Command::t detail::basic_of(const std::string& summary, const Command::readme& readme,
                            const std::vector<Flag::t>& flags,
                            std::function<Anons::Parser::t<staged>(const Env::t&)> anons,
                            const Anons::Grammar::t& usage) {
    Base::t b{summary, readme, {}, std::move(anons), usage};
    for (const Flag::t& f : flags) {
        if (!b.flags.emplace(f.name, f).second) {
            Plinth_printf::failwithf("multiple flags named %s", f.name);
        }
    }
    // The map only catches equal primary names. This set also catches a flag -a with alias -b next
    // to a flag -b, or an alias repeated within one flag.
    std::set<std::string> names;
    for (const auto& [name, f] : b.flags) {
        for (const std::string& n : [&] {
                 std::vector<std::string> all{name};
                 all.insert(all.end(), f.aliases.begin(), f.aliases.end());
                 return all;
             }()) {
            if (!names.insert(n).second) {
                Plinth_printf::failwithf("multiple flags or aliases named %s", n);
            }
        }
    }
    // Added after the checks above, so a caller's own -help flag fails in add, with its message.
    // The help text is looked up in the environment only when the flag is acted on.
    return of_base(add(
        std::move(b), "-help", {"-?"},
        [](const Env::t& env) { return Univ_map::find_exn(env, Keys::help())(); },
        "this help text"));
}

Command::t group(const std::string& summary,
                 const std::vector<std::pair<std::string, Command::t>>& subcommands,
                 const group_options& o) {
    Group::t g{summary, o.readme, {}};
    for (const auto& [name, c] : subcommands) {
        // The normalized name is both the key and what duplicates are judged on, so two spellings
        // that normalize alike collide.
        std::string n = normalize(Key_type::t::Subcommand, name);
        if (!g.subcommands.emplace(n, c).second) {
            Plinth_printf::failwithf("multiple subcommands named %s", n);
        }
    }
    return of_group(std::move(g));
}

std::string get_summary(const Command::t& c) {
    if (const auto* b = std::get_if<Base::t>(&c.node->v)) {
        return b->summary;
    }
    return std::get<Group::t>(c.node->v).summary;
}

}  // namespace plinth::Command
