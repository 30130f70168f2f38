// How a command line is run: the tree gets its version and help entries, groups are walked by
// unique prefix, and the basic command's words are fed to its flags and anonymous-argument
// parser. Parse failures are reported with the command's help; help, version, completion and
// failures end the process by unwinding to `run` (see `detail::exit`).

#include <algorithm>

#include "base/plinth/lib/command/command.hpp"
#include "base/plinth/lib/command/command_completion.hpp"
#include "base/plinth/lib/command/detail/command_internal.hpp"
#include "base/plinth/lib/os/files/plinth_sys.hpp"
#include "base/plinth/lib/system/version_util.hpp"
#include "base/plinth/lib/text/string.hpp"

namespace plinth::Command {

namespace {

using detail::exit;
using detail::print_stderr;
using detail::print_stdout;

}  // namespace

Command::t Version_info::command(const std::string& version, const std::string& build_info) {
    using namespace Spec;
    auto spec = empty() + flag("-version", Flag::no_arg(), " print the version of this build") +
                flag("-build-info", Flag::no_arg(), " print build info for this build");
    return basic("print version information", spec,
                 [version, build_info](bool show_version, bool show_build_info) {
                     if (show_build_info) {
                         print_stdout(build_info + "\n");
                     } else {
                         if (!show_version) {
                             print_stderr("(no option given - printing version)\n");
                         }
                         std::vector<std::string> pieces;
                         for (const std::string& p : String::split(version, ' ')) {
                             for (const std::string& q : String::split(p, '\n')) {
                                 pieces.push_back(q);
                             }
                         }
                         std::sort(pieces.begin(), pieces.end());
                         for (const std::string& p : pieces) {
                             print_stdout(p + "\n");
                         }
                     }
                     exit(0);
                 });
}

Command::t Version_info::add(const Command::t& c, const add_options& o) {
    const std::string version = o.version.value_or(Version_util::version());
    const std::string build_info = o.build_info.value_or(Version_util::build_info());
    if (const auto* g = std::get_if<Group::t>(&c.node->v)) {
        return {std::make_shared<const node>(
            node{detail::extend_map_exn(*g, "version", command(version, build_info))})};
    }
    Base::t b = std::get<Base::t>(c.node->v);
    b = detail::add(
        std::move(b), "-version", {}, [version](const Env::t&) { return version; },
        "the version of this build");
    b = detail::add(
        std::move(b), "-build-info", {}, [build_info](const Env::t&) { return build_info; },
        "info about this build");
    return {std::make_shared<const node>(node{std::move(b)})};
}

// Rebuilds the groups below their subcommands with an explicit stack, so a tree may be deeper
// than the call stack.
Command::t detail::add_help_subcommands(const Command::t& c) {
    struct level {
        const Group::t* g;
        std::map<std::string, Command::t>::const_iterator next;
        Group::t out;
    };
    std::vector<level> stack;
    std::optional<Command::t> built = c;
    auto enter = [&](const Command::t& x) {
        if (const auto* g = std::get_if<Group::t>(&x.node->v)) {
            stack.push_back({g, g->subcommands.begin(), {g->summary, g->readme, {}}});
            built.reset();
        } else {
            built = x;
        }
    };
    enter(c);
    while (!stack.empty()) {
        level& l = stack.back();
        if (built) {
            l.out.subcommands.emplace(std::prev(l.next)->first, std::move(*built));
            built.reset();
        }
        if (l.next != l.g->subcommands.end()) {
            enter((l.next++)->second);
            continue;
        }
        Group::t out = detail::extend_map_exn(std::move(l.out), "help",
                                              help_subcommand(l.g->summary, l.g->readme));
        stack.pop_back();
        built = Command::t{std::make_shared<const node>(node{std::move(out)})};
    }
    return *built;
}

namespace {

// The words from `i` on are the rest of the command line.
bool at_completion(const Cmdline::t& words, size_t i) {
    return words.complete && i + 1 == words.words.size();
}

std::function<void()> parse_base(const Base::t& b, Env::t env, const Cmdline::t& words) {
    Anons::Parser::t<staged> parser = b.anons(env);
    size_t i = 0;
    while (i < words.words.size()) {
        const std::string& w = words.words[i];
        if (at_completion(words, i)) {
            if (String::is_prefix(w, "-")) {
                std::vector<std::string> names;
                for (const auto& kv : b.flags) {
                    names.push_back(kv.first);
                }
                detail::print_candidates_and_exit(detail::keys_with_prefix(names, w));
            }
            std::optional<std::optional<completion>> c = Anons::Parser::complete(parser);
            detail::run_and_exit(c ? *c : std::nullopt, env, w);
        }
        if (!String::is_prefix(w, "-")) {
            auto [update, next] = Anons::Parser::consume(parser, w);
            env = update(env);
            parser = std::move(next);
            ++i;
            continue;
        }
        auto found = lookup_expand_with_aliases(b.flags, w, Key_type::t::Flag);
        if (found.is_error()) {
            die("%s", found.error_value());
        }
        const auto& [key, f] = found.ok_value();
        if (const auto* a = std::get_if<Flag::No_arg>(&f.action)) {
            env = a->f(env);
            ++i;
        } else if (const auto* a = std::get_if<Flag::Arg>(&f.action)) {
            if (i + 1 >= words.words.size()) {
                die("missing argument for flag %s", key);
            }
            if (at_completion(words, i + 1)) {
                detail::run_and_exit(a->complete, env, words.words[i + 1]);
            }
            env = a->f(words.words[i + 1], env);
            i += 2;
        } else {
            if (words.complete) {
                exit(0);
            }
            std::get<Flag::Rest>(f.action).f({words.words.begin() + i + 1, words.words.end()});
            i = words.words.size();
        }
    }
    for (const auto& [name, f] : b.flags) {
        if (const auto* r = std::get_if<Flag::Required>(&f.check_available)) {
            r->check();
        }
    }
    return Anons::Parser::final_value(parser)();
}

void run_base(const Base::t& b, const Env::t& env, const Path::t& path, const Cmdline::t& words) {
    auto text = std::make_shared<std::optional<std::string>>();
    lazy_help help = [text, path, b] {
        if (!*text) {
            *text = help_text(path, b);
        }
        return **text;
    };
    Env::t env1 = Env::add(env, Keys::path(), path);
    env1 = Env::add(env1, Keys::args(), words.words);
    env1 = Env::add(env1, Keys::help(), help);
    std::function<void()> run_main;
    try {
        run_main = parse_base(b, env1, words);
    } catch (const detail::exit_request&) {
        throw;
    } catch (const Failed_to_parse_command_line& e) {
        if (words.complete) {
            exit(0);
        }
        print_stdout(help() + "\n");
        std::fflush(stdout);
        print_stderr(e.message() + "\n");
        exit(1);
    } catch (...) {
        print_stdout(help() + "\n");
        throw;
    }
    run_main();
}

}  // namespace

void detail::dispatch(const Command::t& top, Env::t env, Path::t path, Cmdline::t words) {
    // Each level moves `next` past its word and puts one word in front of the shared path: a
    // walk down a deep tree copies neither.
    Command::t c = top;
    size_t next = 0;
    for (;;) {
        if (const auto* b = std::get_if<Base::t>(&c.node->v)) {
            words.words.erase(words.words.begin(),
                              words.words.begin() + static_cast<std::ptrdiff_t>(next));
            run_base(*b, env, path, words);
            return;
        }
        const Group::t& g = std::get<Group::t>(c.node->v);
        env = Env::add(env, Keys::subcommands(), g.subcommands);
        auto show_help_and_die = [&](const std::string& message) {
            if (words.complete) {
                return;
            }
            print_stderr(group_help(path, g.summary, g.readme, g.subcommands) + "\n");
            die("%s", message);
        };
        const size_t left = words.words.size() - next;
        if (left == 0) {
            show_help_and_die(
                parenlib::format("missing subcommand for command %s", Path::to_string(path)));
            return;
        }
        if (at_completion(words, next)) {
            std::vector<std::string> names;
            for (const auto& kv : g.subcommands) {
                names.push_back(kv.first);
            }
            detail::print_candidates_and_exit(detail::keys_with_prefix(names, words.words[next]));
        }
        if (words.words[next] == "-help" && left == 1) {
            print_stdout(group_help(path, g.summary, g.readme, g.subcommands) + "\n");
            exit(0);
        }
        if (words.words[next] == "-help" && !at_completion(words, next + 1)) {
            std::swap(words.words[next], words.words[next + 1]);
        }
        auto found = lookup_expand(g.subcommands, words.words[next], Key_type::t::Subcommand);
        if (found.is_error()) {
            show_help_and_die(found.error_value());
            return;
        }
        path = Path::add(path, found.ok_value().first);
        ++next;
        c = found.ok_value().second;
    }
}

void run(const Command::t& c, const run_options& o) {
    try {
        Command::t tree = Version_info::add(c, {.version = o.version, .build_info = o.build_info});
        tree = detail::add_help_subcommands(tree);
        Cmdline::t words = o.argv ? Cmdline::args_of_list(*o.argv) : Cmdline::get_args();
        try {
            detail::dispatch(tree, Univ_map::empty(), Path::root(), words);
        } catch (const Failed_to_parse_command_line& e) {
            if (words.complete) {
                exit(0);
            }
            print_stderr(e.message() + "\n");
            exit(1);
        }
    } catch (const detail::exit_request& e) {
        detail::call_exit_hook(e.status);
    }
}

}  // namespace plinth::Command
