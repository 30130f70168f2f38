/*
 * Adapters that give older callers a narrow way into the command tree and the flag kinds. The hook
 * wrappers build the ordinary kind and swap in an action that also calls the hook. The help and
 * flag-name functions read the tree's nodes directly, whereas run assembles a word list and hands
 * the tree to dispatch.
 */
#include "base/plinth/lib/command/command_deprecated.hpp"

#include <algorithm>

#include "base/plinth/lib/command/detail/command_internal.hpp"
#include "base/plinth/lib/system/version_util.hpp"
#include "base/plinth/lib/text/string.hpp"

namespace plinth::Command::Deprecated {

Flag::kind<bool> Spec::no_arg(std::function<void()> hook) {
    Flag::kind<bool> plain = Flag::no_arg();
    return [plain, hook](const std::string& name) {
        Flag::kind_result<bool> r = plain(name);
        // The new action must still call f: r.read is left as it was and reports what f recorded.
        // An exception from f skips the hook.
        auto f = std::get<Flag::No_arg>(r.action).f;
        r.action = Flag::No_arg{[f, hook](const Env::t& env) {
            Env::t next = f(env);
            hook();
            return next;
        }};
        return r;
    };
}

Flag::kind<std::optional<std::vector<std::string>>>
Spec::escape(std::function<void(const std::vector<std::string>&)> hook) {
    auto plain = Flag::escape();
    return [plain, hook](const std::string& name) {
        auto r = plain(name);
        auto f = std::get<Flag::Rest>(r.action).f;
        // If the hook throws, the words are not stored.
        r.action = Flag::Rest{[f, hook](const std::vector<std::string>& words) {
            hook(words);
            f(words);
        }};
        return r;
    };
}

Anons::t<std::vector<std::string>> Spec::ad_hoc(const std::string& usage) {
    // The sequence asks whether a word is available before it enters `one`, which then gets the
    // same answer, so the missing-argument error that would carry this name is not reached.
    return {Anons::Parser::sequence(Anons::Parser::one("WILL NEVER BE PRINTED", Command::string())),
            Anons::Grammar::ad_hoc(usage)};
}

std::string get_summary(const Command::t& c) {
    return Command::get_summary(c);
}

// Recurses on the depth of the program's own tree, never on outside input.
std::vector<std::pair<std::string, std::string>> help_recursive(const std::string& cmd,
                                                                bool with_flags, bool expand_dots,
                                                                const Command::t& c,
                                                                const std::string& s) {
    // With cmd "tool" and an empty s, a subcommand is listed as ". build" and one a level deeper
    // as ". . fast"; with expand_dots they read "tool build" and "tool build fast".
    const std::string below = s + (expand_dots ? cmd : ".") + " ";
    std::vector<std::pair<std::string, std::string>> out{{s + cmd, Command::get_summary(c)}};
    if (const auto* g = std::get_if<Group::t>(&c.node->v)) {
        std::vector<std::string> names;
        for (const auto& kv : g->subcommands) {
            names.push_back(kv.first);
        }
        std::stable_sort(names.begin(), names.end(), [](const auto& a, const auto& b) {
            return help_screen_compare(a, b) < 0;
        });
        for (const std::string& name : names) {
            for (auto& p :
                 help_recursive(name, with_flags, expand_dots, g->subcommands.at(name), below)) {
                out.push_back(std::move(p));
            }
        }
        return out;
    }
    if (with_flags) {
        auto rows = flags_help(std::get<Base::t>(c.node->v), false);
        std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
            return help_screen_compare(a.first, b.first) < 0;
        });
        for (auto& [left, right] : rows) {
            out.emplace_back(below + left, right);
        }
    }
    return out;
}

void run(const Command::t& c, const std::string& cmd, const std::vector<std::string>& args,
         bool is_help, bool is_help_rec, bool is_help_rec_flags, bool is_expand_dots) {
    std::vector<std::string> outer = String::split(cmd, ' ');
    // The path takes its words innermost first: "a b c" becomes c, b, a.
    Path::t path(std::vector<std::string>(outer.rbegin(), outer.rend()));
    Cmdline::t words;
    // `complete` keeps its default of false, so this is an ordinary run. The switches go ahead of
    // args, where a flag in args that takes every remaining word cannot swallow them.
    for (const auto& [on, word] :
         {std::pair(is_help, "-help"), std::pair(is_help_rec, "-r"),
          std::pair(is_help_rec_flags, "-flags"), std::pair(is_expand_dots, "-expand-dots")}) {
        if (on) {
            words.words.emplace_back(word);
        }
    }
    words.words.insert(words.words.end(), args.begin(), args.end());
    try {
        detail::dispatch(detail::add_help_subcommands(c), Univ_map::empty(), path, words);
    } catch (const detail::exit_request& e) {
        // An exit requested during dispatch arrives as an exception and ends here; run returns
        // normally if the hook does.
        detail::call_exit_hook(e.status);
    }
}

std::vector<std::string> get_flag_names(const Command::t& c) {
    const auto* b = std::get_if<Base::t>(&c.node->v);
    if (b == nullptr) {
        throw parenlib::Assert_failure("command", __LINE__, 0);
    }
    std::vector<std::string> names;
    for (const auto& kv : b->flags) {
        names.push_back(kv.first);
    }
    return names;
}

const std::string& version() {
    return Version_util::version();
}

const std::string& build_info() {
    return Version_util::build_info();
}

}  // namespace plinth::Command::Deprecated
