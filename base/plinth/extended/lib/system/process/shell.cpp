/*
 * Turns a command description into a run of the lower-level `::plinth_extended::Process` runner
 * and its output into a value. A reader makes a fresh collector, `run_chunks` feeds it through
 * `run_process` and judges the exit status, and only then is the collector flushed for its value.
 * A collector that has enough answers Stop, which travels through the runner as Early_exit and
 * ends in `run_chunks`. The process-wide defaults are the one state shared between runs, and a
 * mutex guards them. Inside this namespace a bare `Process` means `Shell::Process`, so the
 * runner's names need the leading `::`.
 */
#include "base/plinth/extended/lib/system/process/shell.hpp"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "base/plinth/extended/lib/text/console_escape.hpp"

namespace plinth_extended::Shell {

namespace {

namespace Escape = Console::Escape;
using parenlib::Sexp::atom;
using parenlib::Sexp::list;
using Sexp = parenlib::Sexp::t;

struct defaults {
    std::optional<plinth::Span::t> timeout;
    bool verbose = false;
    bool echo = false;
};

// Guards `defaults_cell`, which is touched only by `current_defaults` and `set_defaults`.
std::mutex defaults_mutex;
defaults defaults_cell;

// Returns a copy, so the lock is released before the program starts: a long run does not hold up
// `set_defaults`, and a change made meanwhile affects later runs only.
defaults current_defaults() {
    std::lock_guard<std::mutex> hold(defaults_mutex);
    return defaults_cell;
}

Sexp field(const char* name, Sexp value) {
    return list({atom(name), std::move(value)});
}

bool member(const std::vector<int64_t>& codes, int64_t code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// The run of `command` with the flags resolved against the defaults; `add`, when given,
// takes each chunk of standard output and may stop the run with Early_exit.
::plinth_extended::Process::Run_result::t
run_process(const Process::t& command, const Process::flags& f,
            const std::function<Process::step(std::string_view)>& add) {
    const defaults d = current_defaults();
    const bool verbose = f.verbose.value_or(d.verbose);
    if (f.echo.value_or(d.echo)) {
        Escape::printf({Escape::text_attr::Underscore}, "Shell: %s\n", Process::to_string(command));
    }
    // Both streams are copied to standard error, so the colour is what tells them apart: green for
    // the program's standard output, red for its standard error.
    const auto copy = [verbose](Escape::color colour, std::string_view chunk) {
        if (verbose) {
            Escape::output({colour}, stderr, chunk, 0, static_cast<int64_t>(chunk.size()));
        }
    };
    // The callbacks capture locals by reference, which holds because the runner returns only when
    // the run is over. The time-out has two levels: with a default of 5 s, an unset flag gives 5
    // s, while a flag set to none gives no limit.
    return ::plinth_extended::Process::run(
        command.program, command.arguments,
        {.timeout = f.timeout ? *f.timeout : d.timeout,
         .use_extra_path = f.use_extra_path,
         .working_dir = f.working_dir,
         .setuid = f.setuid,
         .setgid = f.setgid,
         .env = f.env,
         .input = f.input,
         .keep_open = f.keep_open,
         .stdoutf =
             [&](std::string_view chunk) {
                 // Copied before the collector sees it, so that the chunk that stops the run is
                 // still shown.
                 copy(Escape::color::Green, chunk);
                 if (add && add(chunk) == Process::step::Stop) {
                     throw Process::Early_exit();
                 }
             },
         .stderrf = [&](std::string_view chunk) { copy(Escape::color::Red, chunk); }});
}

// Being noreturn lets `Process::test` end on this call without a return value. `run_process`
// leaves `tail_len` at 2048, so a stream of that many bytes or more arrives here as "..." and its
// last 2048 bytes.
[[noreturn]] void fail(const Process::t& command,
                       const ::plinth_extended::Process::Run_result::t& r) {
    throw Process::Failed(Process::result{command, r.status, r.stdout_tail, r.stderr_tail});
}

}  // namespace

Sexp Process::sexp_of_t(const t& c) {
    std::vector<Sexp> words;
    words.reserve(c.arguments.size());
    for (const std::string& a : c.arguments) {
        words.push_back(atom(a));
    }
    return list({field("program", atom(c.program)), field("arguments", list(std::move(words)))});
}

std::string Process::status_to_string(const status& s) {
    return ::plinth_extended::Process::Status::to_string(s);
}

Sexp Process::sexp_of_result(const result& r) {
    return list({field("command", sexp_of_t(r.command)),
                 field("status", ::plinth_extended::Process::Status::sexp_of_t(r.status)),
                 field("stdout", atom(r.stdout_)), field("stderr", atom(r.stderr_))});
}

const std::vector<std::string>& Process::batch_ssh_options() {
    static const std::vector<std::string> options = {"-o", "BatchMode yes"};
    return options;
}

// Under -n ssh takes its standard input from /dev/null, so the `input` of the flags does not reach
// the remote command with these options.
const std::vector<std::string>& Process::unattended_ssh_options() {
    static const std::vector<std::string> options = {"-n",
                                                     "-q",
                                                     "-x",
                                                     "-o",
                                                     "ConnectTimeout=10",
                                                     "-o",
                                                     "CheckHostIP=no",
                                                     "-o",
                                                     "StrictHostKeyChecking=no",
                                                     "-o",
                                                     "BatchMode=yes"};
    return options;
}

Process::t Process::cmd(std::string program, std::vector<std::string> arguments) {
    return {std::move(program), std::move(arguments)};
}

// The whole text is one argument after -c, so nothing splits or expands it before bash does.
Process::t Process::shell(std::string s) {
    return {"/bin/bash", {"-c", std::move(s)}};
}

// The login must come after the options and before the command, since ssh takes what follows the
// host as the remote command. It joins those words with spaces into one line for the remote shell,
// hence the quoting: the argument `a b` sent bare would arrive as two.
Process::t Process::remote(const std::string& host, const t& command, remote_options o) {
    std::vector<std::string> args = std::move(o.ssh_options);
    args.push_back(detail::login(host, o.user));
    const auto word = [&](const std::string& w) { return o.quote_args ? quote(w) : w; };
    args.push_back(word(command.program));
    for (const std::string& a : command.arguments) {
        args.push_back(word(a));
    }
    return {"/usr/bin/ssh", std::move(args)};
}

// For display, not for a shell: only a space or a double quote gets a word quoted, so `$` or `*`
// in other words stays bare. The program echo with the argument `a b` gives echo "a b".
std::string Process::to_string(const t& c) {
    std::string out;
    const auto add = [&](const std::string& w) {
        if (!out.empty()) {
            out.push_back(' ');
        }
        out += w.find_first_of(" \"") == std::string::npos ? w : parenlib::format("%S", w);
    };
    add(c.program);
    for (const std::string& a : c.arguments) {
        add(a);
    }
    return out;
}

std::string Process::format_failed(const result& r) {
    return "Command failed: " + to_string(r.command) +
           " Exit status: " + status_to_string(r.status) + " stderr: " + r.stderr_;
}

// Never answers Stop, so the program runs to its end and its exit code is checked.
Process::reader<std::monostate> Process::discard() {
    return callback<std::monostate>([](std::string_view) {}, [] { return std::monostate{}; });
}

Process::reader<std::string> Process::content() {
    // The text is made inside the reader, so each run starts empty. The two callbacks share it
    // through the pointer, and the flush moves it out, so a collector is good for one flush.
    return [] {
        auto text = std::make_shared<std::string>();
        text->reserve(16);
        return collector<std::string>{[text](std::string_view chunk) {
                                          text->append(chunk);
                                          return step::Continue;
                                      },
                                      [text] { return std::move(*text); }};
    };
}

// The accumulator is moved through each step, so adding a line does not copy the lines before it.
Process::reader<std::vector<std::string>> Process::lines(char eol) {
    using Lines = std::vector<std::string>;
    return detail::fold_lines<Lines, Lines>(
        {},
        [](Lines acc, const std::string& line) {
            acc.push_back(line);
            return std::pair{std::move(acc), step::Continue};
        },
        [](Lines acc) { return acc; }, eol);
}

// A complete first line stops the run, and the exit code is then not looked at. An unfinished one
// is delivered only by the flush, after the program has ended with an expected code.
Process::reader<std::optional<std::string>> Process::head(char eol) {
    using Line = std::optional<std::string>;
    return detail::fold_lines<Line, Line>(
        std::nullopt,
        [](Line, const std::string& line) {
            return std::pair{Line(line), step::Stop};
        },
        [](Line l) { return l; }, eol);
}

Process::reader<std::string> Process::head_exn(char eol) {
    using Line = std::optional<std::string>;
    return detail::fold_lines<Line, std::string>(
        std::nullopt,
        [](Line, const std::string& line) {
            return std::pair{Line(line), step::Stop};
        },
        [](Line l) {
            // Runs in the flush, after the status check: a program that prints nothing and exits
            // with an unexpected code raises Failed, not Empty_head.
            if (!l) {
                throw Empty_head();
            }
            return std::move(*l);
        },
        eol);
}

void Process::set_defaults(defaults_update d) {
    std::lock_guard<std::mutex> hold(defaults_mutex);
    // The outer optional says whether a value was given, the inner one is the value: a given none
    // removes the default time-out, an absent one keeps it.
    if (d.timeout) {
        defaults_cell.timeout = *d.timeout;
    }
    if (d.verbose) {
        defaults_cell.verbose = *d.verbose;
    }
    if (d.echo) {
        defaults_cell.echo = *d.echo;
    }
}

std::string Process::detail::login(const std::string& host,
                                   const std::optional<std::string>& user) {
    const auto check = [](const char* what, const std::string& name) {
        if (name.empty()) {
            throw parenlib::Invalid_argument(parenlib::format("Shell: empty ssh %s", what));
        }
        // The host is checked even when a user stands before it in the argument.
        if (name.front() == '-') {
            throw parenlib::Invalid_argument(
                parenlib::format("Shell: ssh %s %S would be read as an option", what, name));
        }
    };
    check("host", host);
    if (!user) {
        return host;
    }
    check("user", *user);
    return *user + "@" + host;
}

void Process::detail::run_chunks(const t& command, const flags& f,
                                 const std::function<step(std::string_view)>& add) {
    ::plinth_extended::Process::Run_result::t r;
    try {
        // Early_exit skips the status check below, as the program was killed on purpose and its
        // status says nothing about success.
        r = run_process(command, f, add);
    } catch (const Early_exit&) {
        // The collector has what it wants; the runner has stopped the program.
        return;
    }
    const auto* exited = std::get_if<::plinth_extended::Process::Status::Exited>(&r.status);
    // A signal or a time-out is not an Exited, so it fails whatever `f.expect` holds.
    if (exited == nullptr || !member(f.expect, exited->code)) {
        fail(command, r);
    }
}

// `f.expect` plays no part here. With the default lists, code 0 gives true, 1 gives false and 2
// raises Failed; a code in both lists counts as true.
bool Process::test(const t& command, const flags& f) {
    const ::plinth_extended::Process::Run_result::t r = run_process(command, f, nullptr);
    if (const auto* exited = std::get_if<::plinth_extended::Process::Status::Exited>(&r.status)) {
        if (member(f.true_v, exited->code)) {
            return true;
        }
        if (member(f.false_v, exited->code)) {
            return false;
        }
    }
    fail(command, r);
}

// Failed carries a result and so is registered with its converter; the other two hold no data and
// need only a name.
void Process::detail::register_exceptions() {
    parenlib::Exn_magic::register1<Failed>("shell.Process.Failed", sexp_of_result);
    parenlib::Exn_magic::register_(Early_exit(), "shell.Process.Early_exit");
    parenlib::Exn_magic::register_(Empty_head(), "shell.Process.Empty_head");
}

void run(const std::string& prog, const std::vector<std::string>& args, const Process::flags& f) {
    Process::run(Process::cmd(prog, args), Process::discard(), f);
}

std::vector<std::string> run_lines(const std::string& prog, const std::vector<std::string>& args,
                                   const Process::flags& f) {
    return Process::run(Process::cmd(prog, args), Process::lines(f.eol), f);
}

std::optional<std::string> run_one(const std::string& prog, const std::vector<std::string>& args,
                                   const Process::flags& f) {
    return Process::run(Process::cmd(prog, args), Process::head(f.eol), f);
}

std::string run_one_exn(const std::string& prog, const std::vector<std::string>& args,
                        const Process::flags& f) {
    return Process::run(Process::cmd(prog, args), Process::head_exn(f.eol), f);
}

// The text is returned only after an expected exit; otherwise the caller gets Failed with the
// tails alone.
std::string run_full(const std::string& prog, const std::vector<std::string>& args,
                     const Process::flags& f) {
    return Process::run(Process::cmd(prog, args), Process::content(), f);
}

bool test(const std::string& prog, const std::vector<std::string>& args, const Process::flags& f) {
    return Process::test(Process::cmd(prog, args), f);
}

// `quote_args` keeps its default, so the remote login shell only strips the quotes and bash alone
// interprets the line: `ls $HOME` is sent as '/bin/bash' '-c' 'ls $HOME', and the variable is
// expanded by that bash.
Process::t detail::remote_shell(const ssh_target& target, std::string command_line) {
    return Process::remote(target.host, Process::shell(std::move(command_line)),
                           {.ssh_options = target.ssh_options, .user = target.user});
}

}  // namespace plinth_extended::Shell
