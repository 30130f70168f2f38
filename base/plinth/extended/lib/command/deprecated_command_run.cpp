/*
 * Runs a command tree from an argument list. `run` wraps `run_tree`, which hands a lone basic
 * command straight to the base framework; for a group it adds the version parts, asks
 * `execution_mode` why the process was started, and then prints completion text or calls `walk`.
 * `walk` goes down the tree word by word, keeping the words read and the words left in two
 * function-local statics, from which `get_expanded_argv` rebuilds the command line. Exits travel
 * as an `exit_request` up to `run`, which calls the exit hook.
 */
#include "base/plinth/extended/lib/command/deprecated_command_run.hpp"

#include <cstdio>

#include "base/plinth/extended/lib/command/deprecated_command_complete.hpp"
#include "base/plinth/extended/lib/command/deprecated_command_help.hpp"
#include "base/plinth/extended/lib/command/deprecated_command_version.hpp"
#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/plinth/lib/os/files/plinth_filename.hpp"
#include "base/plinth/lib/os/files/plinth_sys.hpp"
#include "base/plinth/lib/os/process/unix_environment.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/conv/exn_magic.hpp"
#include "base/sexp/core/conv.hpp"

namespace plinth_extended::Deprecated_command {

namespace {

// Newest first, and the words not yet consumed.
std::vector<std::string>& consumed() {
    static std::vector<std::string> words;
    return words;
}
std::vector<std::string>& remaining() {
    static std::vector<std::string> words;
    return words;
}

void print_out(const std::string& s) {
    std::fputs(s.c_str(), stdout);
    std::fflush(stdout);
}
void print_err(const std::string& s) {
    std::fputs(s.c_str(), stderr);
    std::fflush(stderr);
}

// What the help words read so far have asked for. It is kept while `walk` goes down, so in `prog
// help show` the request made at the top is answered at `show`.
struct help_state {
    bool help = false;
    bool recursive = false;
    bool flags = false;
    bool expand_dots = false;
};

// Puts each word in front, so the last one ends up newest: "-help", "-recursive" over {"prog"}
// gives {"-recursive", "-help", "prog"}. Callers pass the long forms, whatever shorthand was
// typed.
void record(std::initializer_list<const char*> words, const std::vector<std::string>& rest) {
    for (const char* w : words) {
        consumed().insert(consumed().begin(), w);
    }
    remaining() = rest;
}

// Walks the groups; returns only after the chosen basic command has run.
void walk(t c, std::string path, std::vector<std::string> words, const run_options& o,
          const std::vector<Flag::t<unit>>& group_flags) {
    auto lookup = detail::flag_lookup(group_flags);
    auto dashify = maybe_dashify(o.dashify);
    help_state h;
    // Called before the help or error text is printed. A word that fails has not been recorded, so
    // the callback finds it as typed among the words left.
    auto post = [&o](parse_status s) {
        if (o.post_parse) {
            o.post_parse(s, get_expanded_argv());
        }
    };
    for (;;) {
        if (const auto* b = std::get_if<Basic>(&c.node->v)) {
            plinth::Command::Deprecated::run(b->command, path, words, h.help, h.recursive, h.flags,
                                             h.expand_dots);
            return;
        }
        const Group& g = std::get<Group>(c.node->v);
        if (words.empty()) {
            post(h.help ? parse_status::Help : parse_status::Error);
            if (!h.help) {
                print_err(Help::help(path, g) + "\n\nA subcommand for " + path + " is required\n");
                Deprecated_command::exit(1);
            }
            print_out(h.recursive ? Help::help_recursive(path, h.flags, h.expand_dots, g)
                                  : Help::help(path, g));
            Deprecated_command::exit(0);
        }
        const std::string w = words.front();
        std::vector<std::string> rest(words.begin() + 1, words.end());
        // The dashified form serves only the flag and subcommand lookups; help words are compared,
        // and errors quoted, as typed.
        const std::string wd = dashify(w);
        if (auto a = lookup(wd)) {
            // The group-level flags are the version flags, which end the process.
            if (const auto* noarg = std::get_if<Flag::Noarg<unit>>(&*a)) {
                noarg->f(unit{});
            }
        }
        // Help words are tested before subcommands, so a subcommand named "help" or "h" is not
        // reached by that name here.
        if (w == "-??" || w == "??") {
            record({"-help", "-recursive"}, rest);
            h.help = h.recursive = true;
        } else if (w == "-???" || w == "???") {
            record({"-help", "-recursive", "-flags"}, rest);
            h.help = h.recursive = h.flags = true;
        } else if (is_help_flag(w)) {
            record({"-help"}, rest);
            if (h.help) {
                post(parse_status::Help);
                std::vector<std::string> names;
                for (const auto& kv : g.subcommands) {
                    names.push_back(kv.first);
                }
                print_out(Help::help_help(path, names));
                Deprecated_command::exit(0);
            }
            h.help = true;
        } else if (h.help && w == "-expand-dots") {
            // Special only after a help word; without one, the word goes on to the subcommand
            // lookup.
            record({"-expand-dots"}, rest);
            h.expand_dots = true;
        } else if (h.help && w == "-flags") {
            record({"-flags"}, rest);
            h.flags = true;
        } else if (h.help && (w == "-r" || w == "-recursive")) {
            record({"-recursive"}, rest);
            h.recursive = true;
        } else {
            using K = match<t>::kind;
            match<t> m = partial_match(g.subcommands, wd);
            if (m.k == K::Exact || m.k == K::Partial) {
                // The full name replaces the abbreviation: if "sh" and "li" match only show and
                // its subcommand list, `prog sh li` gives the path "prog show list" and the
                // consumed words {"list", "show", "prog"}.
                const auto& [name, sub] = m.entries[0];
                consumed().insert(consumed().begin(), name);
                remaining() = rest;
                path += " " + name;
                // `g` refers into the node that `c` held, so `c` moves on only after the last use
                // of `g` in this pass.
                c = sub;
            } else {
                post(parse_status::Error);
                std::string message;
                if (m.k == K::None) {
                    message = "unknown subcommand " + w + " for command " + path;
                } else {
                    std::string names;
                    for (const auto& e : m.entries) {
                        names += (names.empty() ? "" : ", ") + e.first;
                    }
                    message = "subcommand " + w + " is an ambiguous prefix: " + names;
                }
                print_err(message + "\n" + Help::help(path, g));
                Deprecated_command::exit(1);
            }
        }
        words = std::move(rest);
    }
}

void call_exit_hook(int status) {
    // The base framework keeps its hook to itself: take it out, put it back, then call it.
    plinth::Command::exit_hook h = plinth::Command::set_exit_hook(nullptr);
    // Restored before the call, so the hook is in place again even if it does not return.
    plinth::Command::set_exit_hook(h);
    h(status);
}

void run_tree(const t& top, const run_options& o) {
    std::vector<std::string> argv = o.argv.value_or(plinth::Plinth_sys::argv());
    // A lone basic command skips everything below: its argv keeps the program name in front, and
    // the expanded command line is not set.
    if (const auto* b = std::get_if<Basic>(&top.node->v)) {
        plinth::Command::run(b->command, {o.version, o.build_info, argv});
        return;
    }
    // Done before the mode is looked at, so that the tree used for completion contains "version"
    // too.
    auto [tree, group_flags] = Version::add(top, {o.version, o.build_info});
    mode m = execution_mode();
    if (std::holds_alternative<Print_function>(m)) {
        Completion::output_bash_function(argv.empty() ? "" : argv[0]);
        Deprecated_command::exit(0);
    }
    if (const auto* comp = std::get_if<Complete>(&m)) {
        const int64_t index = Completion::current_word();
        const int64_t point = Completion::current_point();
        plinth::Plinth_unix::unsetenv("COMMAND_COMP_CWORD");
        plinth::Plinth_unix::unsetenv("COMMAND_COMP_POINT");
        // The words to complete lack the program's name, so its length is taken off the point:
        // with "prog" and point 10, the offset passed on is 6.
        const int64_t program = argv.empty() ? 0 : static_cast<int64_t>(argv[0].size());
        print_out(Completion::detail::autocomplete(
            tree, Completion::truncate_command_line(index, point - program, comp->words)));
        Deprecated_command::exit(0);
    }
    if (argv.empty()) {
        detail::fail("no command name passed in");
    }
    const std::string name = plinth::Plinth_filename::basename(argv[0]);
    std::vector<std::string> args(argv.begin() + 1, argv.end());
    if (o.hash_bang_expand) {
        args = hash_bang_expand_arg(std::move(args));
    }
    // Set afresh, so that words of an earlier run in the same process do not stay in the expanded
    // command line.
    consumed() = {name};
    remaining() = args;
    walk(tree, name, args, o, group_flags);
}

}  // namespace

void run(const t& c, const run_options& o) {
    try {
        run_tree(c, o);
    } catch (const exit_request& e) {
        // The stack is already unwound when the hook runs, so the locals of `walk` and `run_tree`
        // are gone. Other exceptions pass on to the caller.
        call_exit_hook(e.status);
    }
}

// Reverses the newest-first list and appends the words left. A run that reaches `walk` has stored
// the program's name, so both lists are empty only if none has got that far.
std::vector<std::string> get_expanded_argv() {
    std::vector<std::string> out(consumed().rbegin(), consumed().rend());
    out.insert(out.end(), remaining().begin(), remaining().end());
    if (out.empty()) {
        throw Expanded_argv_not_yet_initialized{};
    }
    return out;
}

std::string get_expanded_cmdline() {
    std::string out;
    for (const std::string& w : get_expanded_argv()) {
        out += (out.empty() ? "" : " ") + w;
    }
    return out;
}

// Linux hands everything after the interpreter on a "#!" line over as one word: {"-a -b", "file"}
// becomes {"-a", "-b", "file"}. Only the first word is split.
std::vector<std::string> hash_bang_expand_arg(std::vector<std::string> words) {
    if (words.empty() || !words[0].starts_with("-")) {
        return words;
    }
    std::vector<std::string> out = plinth::String::split(words[0], ' ');
    out.insert(out.end(), words.begin() + 1, words.end());
    return out;
}

void detail::register_exceptions() {
    parenlib::Exn_magic::register1<Invalid_arguments>(
        "deprecated_command.Invalid_arguments",
        [](const std::vector<std::string>& words) { return parenlib::sexp_of(words); });
    parenlib::Exn_magic::register_(Expanded_argv_not_yet_initialized(),
                                   "deprecated_command.Expanded_argv_not_yet_initialized");
    parenlib::Exn_magic::register_(Helpers::Found_anonymous_arguments(),
                                   "deprecated_command.Helpers.Found_anonymous_arguments");
}

std::optional<std::string> getenv_and_clear(const std::string& name) {
    std::optional<std::string> v = plinth::Plinth_sys::getenv(name);
    if (v) {
        plinth::Plinth_unix::unsetenv(name);
    }
    return v;
}

// The variables are cleared as they are read, so a child process does not inherit the request and
// answer with completion text instead of running.
mode execution_mode() {
    // Presence decides, not the text, and this request wins over completion; the word variables
    // are then left unread.
    if (getenv_and_clear("COMMAND_OUTPUT_INSTALLATION_BASH")) {
        return Print_function{};
    }
    std::vector<std::string> words;
    for (int i = 0;; ++i) {
        std::optional<std::string> w = getenv_and_clear("COMMAND_COMP_WORDS_" + std::to_string(i));
        if (!w) {
            break;
        }
        words.push_back(*w);
    }
    // Tested before the program's name is dropped: "COMMAND_COMP_WORDS_0" alone still means
    // completing, with an empty word list.
    if (words.empty()) {
        return Normal{};
    }
    words.erase(words.begin());
    return Complete{std::move(words)};
}

bool is_help_flag(const std::string& w) {
    return w == "--help" || w == "-?" || w == "-help" || w == "?" || w == "h" || w == "help";
}

}  // namespace plinth_extended::Deprecated_command
