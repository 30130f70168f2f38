/*
 * Turns the process's argument list into the words to parse and decides whether they are run or
 * completed. args_of_list looks first for the request to print the bash installer, then for a
 * cursor position. The installed bash function runs the program again with that position exported,
 * which brings control back here in completion mode.
 */
#include "base/plinth/lib/command/command_completion.hpp"

#include "base/plinth/lib/command/detail/command_internal.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/plinth/lib/os/files/plinth_sys.hpp"
#include "base/plinth/lib/os/process/pid.hpp"
#include "base/plinth/lib/os/process/unix_environment.hpp"

namespace plinth::Command::Cmdline {

namespace {

bool is_shell_safe(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("%+,-./:=@_").find(c) != std::string_view::npos;
}

// The word as the shell reads it back: unchanged when it needs no quoting, else in single
// quotes, each single quote written as '\''.
std::string shell_quote(const std::string& word) {
    // An empty word starts as false and so becomes '', since unquoted it would vanish from the
    // shell's argument list.
    bool safe = !word.empty();
    for (char c : word) {
        safe = safe && is_shell_safe(c);
    }
    if (safe) {
        return word;
    }
    std::string out = "'";
    for (char c : word) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

}  // namespace

std::optional<std::string> getenv_and_clear(const std::string& name) {
    std::optional<std::string> v = Plinth_sys::getenv(name);
    if (v) {
        Plinth_unix::unsetenv(name);
    }
    return v;
}

std::string autocomplete_function(const std::string& program, int64_t pid) {
    // The pid in the name keeps functions installed by different processes apart within one shell.
    std::string fname = parenlib::format("_tvautocom_%d", pid);
    std::string prog = shell_quote(program);
    return "function " + fname + " {\n" + "  export COMP_CWORD\n" + "  COMP_WORDS[0]=" + prog +
           "\n" + "  COMPREPLY=($(\"${COMP_WORDS[@]}\"))\n" + "}\n" + "complete -F " + fname + " " +
           prog + "\n";
}

void dump_autocomplete_function() {
    const std::vector<std::string>& argv = Plinth_sys::argv();
    detail::print_stdout(
        autocomplete_function(argv.empty() ? std::string() : argv[0], Plinth_unix::getpid()));
    std::fflush(stdout);
}

t args_of_list(const std::vector<std::string>& argv) {
    if (argv.empty()) {
        Plinth_printf::failwithf("missing executable name");
    }
    if (getenv_and_clear("COMMAND_OUTPUT_INSTALLATION_BASH")) {
        dump_autocomplete_function();
        detail::exit(0);
    }
    std::vector<std::string> words(argv.begin() + 1, argv.end());
    std::optional<std::string> cword = getenv_and_clear("COMP_CWORD");
    std::optional<int64_t> n;
    if (cword) {
        try {
            n = Int::of_string(*cword);
        } catch (const std::exception&) {
            // A value that is not a number leaves completion off.
        }
    }
    if (!n) {
        return {words, false};
    }
    if (*n <= 0) {
        return {{}, false};
    }
    // COMP_CWORD counts the program name as word 0, so a position N keeps N words after it. With
    // words a b, position 2 cuts {a, b, ""} to {a, b} and completes b; position 3 or more keeps
    // the added empty word, for a cursor past the last one.
    words.emplace_back();
    if (static_cast<uint64_t>(*n) < words.size()) {
        words.resize(static_cast<size_t>(*n));
    }
    return {words, true};
}

t get_args() {
    return args_of_list(Plinth_sys::argv());
}

}  // namespace plinth::Command::Cmdline
