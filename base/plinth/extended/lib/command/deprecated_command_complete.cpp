/*
 * Connects a command tree to bash's programmable completion, from the shell function bash loads to
 * the candidates it reads back. The generated function exports the typed words and the cursor
 * position, runs the program again and evals what it prints. In that second run the words can be
 * cut at the cursor, so that the last one is the word to complete, which is what the tree walk in
 * autocomplete assumes. The walk picks subcommand names, flag names, a command's own completer or
 * bash's file search, and prints the result as COMPREPLY assignments.
 */
#include "base/plinth/extended/lib/command/deprecated_command_complete.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "base/plinth/extended/lib/system/process/shell.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/plinth/lib/os/files/plinth_filename.hpp"
#include "base/plinth/lib/os/files/plinth_sys.hpp"
#include "base/plinth/lib/os/process/pid.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/conv/variant.hpp"

namespace plinth_extended::Deprecated_command {

namespace Autocomplete_::Bash_action {

// The names stand in the order in which the enumerators are declared. Their lower-case forms are
// what compgen receives as action names, so changing a name here also changes what bash is asked
// for.
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::enumeration<t>("deprecated_command.Autocomplete_.Bash_action.t", "Alias",
                                    "Arrayvar", "Binding", "Builtin", "Command", "Directory",
                                    "Disabled", "Enabled", "Export", "File", "Function", "Group",
                                    "Helptopic", "Hostname", "Job", "Keyword", "Running", "Service",
                                    "Setopt", "Shopt", "Signal", "Stopped", "User", "Variable");
}

parenlib::Sexp::t sexp_of_t(t a) {
    return parenlib::derived_sexp_of(a);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return parenlib::derived_of_sexp<t>(s);
}
std::string to_string(t a) {
    return plinth::String::lowercase(sexp_of_t(a).text());
}

}  // namespace Autocomplete_::Bash_action

std::vector<std::string> Autocomplete_::bash(std::vector<Bash_action::t> actions,
                                             const std::vector<std::string>& words) {
    using Bash_action::t;
    const std::string word = words.empty() ? "" : words.back();
    // A file search alone would list directories without a trailing slash. Adding the directory
    // action, which runs with -S/, also offers them as "src/". It is skipped when the caller
    // already asked for directories, so that search isn't run twice.
    if (std::find(actions.begin(), actions.end(), t::File) != actions.end() &&
        std::find(actions.begin(), actions.end(), t::Directory) == actions.end()) {
        actions.insert(actions.begin(), t::Directory);
    }
    std::vector<std::string> out;
    for (t a : actions) {
        // The action and the word are positional parameters, never part of the script.
        const std::string line =
            a == t::Directory ? "compgen -S/ -A \"$1\" -- \"$2\"" : "compgen -A \"$1\" -- \"$2\"";
        std::string text;
        try {
            // With bash -c, the first argument after the script becomes $0, so "compgen" fills
            // that slot and the action and the word land in $1 and $2.
            text = Shell::run_full("/bin/bash",
                                   {"-c", line, "compgen", Bash_action::to_string(a), word});
        } catch (const std::exception&) {
            // An action whose run throws adds no candidates, and the loop goes on with the
            // remaining actions.
            text.clear();
        }
        for (const std::string& piece : plinth::String::split(text, '\n')) {
            if (!piece.empty()) {
                out.push_back(Completion::escape_for_bash(piece));
            }
        }
    }
    return out;
}

std::string Completion::escape_for_bash(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (std::string_view(" \t&();<>|").find(c) != std::string_view::npos) {
            out += '\\';
        }
        out += c;
    }
    return out;
}

std::string Completion::print_list(const std::vector<std::string>& candidates) {
    std::string out;
    int n = 0;
    for (const std::string& c : candidates) {
        if (!c.empty()) {
            // The counter moves only for printed candidates, so skipped empty ones leave no gap:
            // "a", "", "b" become COMPREPLY[1] and COMPREPLY[2].
            out += "COMPREPLY[" + std::to_string(++n) + "]=" + plinth::Plinth_filename::quote(c) +
                   "; ";
        }
    }
    return out;
}

std::vector<std::string> Completion::truncate_command_line(int64_t index, int64_t offset,
                                                           std::vector<std::string> words) {
    size_t i = 0;
    // Turns the offset in the whole line into an offset in the wanted word by taking off each
    // earlier word plus one separator. For words "tool" and "push", index 2 and offset 7, it
    // leaves 7 - 5 = 2, and the result is "tool", "pu". The count assumes exactly one character
    // between words.
    for (; index > 1; --index, ++i) {
        if (i >= words.size()) {
            // The index lies more than one past the last word, so there is nothing to cut and the
            // words go back unchanged.
            return words;
        }
        offset -= static_cast<int64_t>(words[i].size()) + 1;
    }
    if (index < 1) {
        return {};
    }
    if (i >= words.size()) {
        // The cursor is on a new word just after the last one. An empty word stands for it, so
        // later steps complete from nothing rather than from the previous word.
        words.emplace_back();
        return words;
    }
    // Extra blanks or a cursor outside the word can push the offset out of range. Below zero keeps
    // an empty word, and past the end keeps the whole word.
    const auto keep =
        static_cast<size_t>(std::clamp<int64_t>(offset, 0, static_cast<int64_t>(words[i].size())));
    words[i].resize(keep);
    words.resize(i + 1);
    return words;
}

namespace {
std::vector<std::string> with_prefix(const std::vector<std::string>& names,
                                     const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& n : names) {
        if (n.starts_with(prefix)) {
            out.push_back(n);
        }
    }
    return out;
}

std::vector<std::string> fallback(const std::optional<Autocomplete_::t>& f,
                                  const std::vector<std::string>& words) {
    if (f) {
        // A command's own completer gets all the words left at its level, while the default file
        // search looks at the last one only.
        return (*f)(words);
    }
    return Autocomplete_::bash({Autocomplete_::Bash_action::t::File},
                               {words.empty() ? "" : words.back()});
}
}  // namespace

std::string Completion::detail::autocomplete(const t& top, const std::vector<std::string>& all) {
    t c = top;
    std::vector<std::string> words = all;
    // Each pass handles one level of the tree. Words that named a subcommand are dropped on the
    // way down, so the list is relative to the current node.
    for (;;) {
        if (const auto* g = std::get_if<Group>(&c.node->v)) {
            std::vector<std::string> names;
            for (const auto& kv : g->subcommands) {
                names.push_back(kv.first);
            }
            if (words.empty()) {
                return print_list(names);
            }
            if (words.size() == 1) {
                std::vector<std::string> found = with_prefix(names, words[0]);
                // A group has no completer of its own, so a word that starts no subcommand name is
                // completed as a file name.
                return print_list(found.empty() ? fallback(std::nullopt, words) : found);
            }
            auto it = g->subcommands.find(words[0]);
            if (it == g->subcommands.end()) {
                // More words follow a name this group doesn't have, so no command is known to
                // complete for. The empty output leaves COMPREPLY empty.
                return "";
            }
            c = it->second;
            words.erase(words.begin());
            continue;
        }
        const Basic& b = std::get<Basic>(c.node->v);
        std::vector<std::string> flags = plinth::Command::Deprecated::get_flag_names(b.command);
        if (words.empty()) {
            return print_list(flags);
        }
        const std::string& last = words.back();
        // A dash word that matches no flag isn't final: it falls through to the command's
        // completer or the file search.
        if (last.starts_with("-")) {
            std::vector<std::string> found = with_prefix(flags, last);
            if (!found.empty()) {
                return print_list(found);
            }
        }
        return print_list(fallback(b.complete, words));
    }
}

void Completion::output_bash_function(const std::string& program) {
    const std::string text =
        bash_function(plinth::Pid::to_string(plinth::Plinth_unix::getpid()), program) + "\n";
    std::fputs(text.c_str(), stdout);
    // Flushing hands the text on before this returns, whatever the process does next.
    std::fflush(stdout);
}

namespace {
int64_t numeric_env(const std::string& name) {
    std::optional<std::string> v = plinth::Plinth_sys::getenv(name);
    return v && !v->empty() ? plinth::Int::of_string(*v) : 0;
}
}  // namespace

int64_t Completion::current_word() {
    return numeric_env("COMMAND_COMP_CWORD");
}
int64_t Completion::current_point() {
    return numeric_env("COMMAND_COMP_POINT");
}

std::string Completion::bash_function(const std::string& pid, const std::string& program) {
    // The process id keeps functions apart when several programs are loaded into one shell. The
    // exports happen inside the $( ) subshell, so the COMMAND_COMP_ variables never stay behind in
    // the user's session.
    const std::string name = "_tvautocom_" + pid;
    // The typed words reach the program as environment values; only a leading "~" of the
    // program word is expanded, and the program's output is trusted to quote every candidate.
    return name +
           " () {\n"
           "  COMPREPLY=()\n"
           "  local prog=\"${COMP_WORDS[0]}\"\n"
           "  prog=\"${prog/#\\~/$HOME}\"\n"
           "  local matching_options\n"
           "  matching_options=$(\n"
           "    i=0\n"
           "    for e in \"${COMP_WORDS[@]}\"; do\n"
           "      export \"COMMAND_COMP_WORDS_${i}=$e\"\n"
           "      (( i++ ))\n"
           "    done\n"
           "    export COMMAND_COMP_CWORD=\"${COMP_CWORD}\" COMMAND_COMP_POINT=\"${COMP_POINT}\"\n"
           "    \"$prog\"\n"
           "  )\n"
           "  eval \"${matching_options}\"\n"
           "  return 0\n"
           "}\n"
           "complete -F " +
           name + " " + plinth::Plinth_filename::quote(program);
}

}  // namespace plinth_extended::Deprecated_command
