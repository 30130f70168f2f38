#pragma once

// Running commands as a script would: a program, a /bin/bash command line made with a
// printf-style format, or a command on another host through ssh, with the program's output
// turned into the value the caller wants (nothing, the whole text, the lines, the first line,
// a fold over the lines). An exit code outside the expected ones, a signal or a time-out
// raise `Process::Failed` with the command, how it ended and the tails of its output.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/extended/lib/system/process/line_buffer.hpp"
#include "base/plinth/extended/lib/system/process/process.hpp"
#include "base/plinth/extended/lib/system/process/shell_base.hpp"
#include "base/plinth/lib/os/files/plinth_filename.hpp"
#include "base/sexp/conv/exn_magic.hpp"
#include "base/sexp/core/format.hpp"

namespace plinth_extended::Shell {

// The word in single quotes, each quote inside written '\'': a shell reads it back as exactly
// this one word, whatever it holds. For the words that go into the command lines of the sh
// and ssh families, which take their arguments as they are.
using plinth::Plinth_filename::quote;

namespace Process {

// A command: the program and its arguments.
struct t {
    std::string program;
    std::vector<std::string> arguments;
    bool operator==(const t&) const = default;
};
// ((program P) (arguments (A ...))).
parenlib::Sexp::t sexp_of_t(const t& c);

using status = ::plinth_extended::Process::Status::t;
std::string status_to_string(const status& s);

// A failed run; `stdout` and `stderr` are the runner's tails, not the collector's value.
struct result {
    t command;
    // Qualified: the member takes the type's unqualified name.
    Process::status status;
    std::string stdout_;
    std::string stderr_;
};
// ((command C) (status S) (stdout O) (stderr E)).
parenlib::Sexp::t sexp_of_result(const result& r);

class Failed : public parenlib::Exn_magic::exn<Failed, result> {
    using exn::exn;
};
// Stops a run once its collector has all it wants.
class Early_exit : public parenlib::Exception {};
// The output holds no line.
class Empty_head : public parenlib::Exception {};

// -o "BatchMode yes".
const std::vector<std::string>& batch_ssh_options();
// -n -q -x and the options of a connection that asks nothing and checks no host key.
const std::vector<std::string>& unattended_ssh_options();

t cmd(std::string program, std::vector<std::string> arguments);
// /bin/bash -c S.
t shell(std::string s);
struct remote_options {
    std::vector<std::string> ssh_options = batch_ssh_options();
    // Each word of the command single-quoted (`quote`) for the remote shell, which takes the
    // quotes off again, so that the remote program gets exactly the words. Unquoted, the
    // remote shell reads them as shell text.
    bool quote_args = true;
    std::optional<std::string> user = std::nullopt;
};
// /usr/bin/ssh, the options, [USER@]HOST, then the command's words. Invalid_argument for an
// empty host or user, or one beginning with "-", which ssh would read as an option.
t remote(const std::string& host, const t& command, remote_options o = {});
// The words separated by spaces; a word holding a space or a double quote as a quoted
// literal with escapes.
std::string to_string(const t& c);
// "Command failed: C Exit status: S stderr: E".
std::string format_failed(const result& r);

// Whether a run is to go on after a chunk.
enum class step { Continue, Stop };
// Made afresh for each run: takes the chunks of standard output, then gives the value.
template <typename T>
struct collector {
    std::function<step(std::string_view chunk)> add;
    std::function<T()> flush;
};
template <typename T>
using reader = std::function<collector<T>()>;

reader<std::monostate> discard();
// The whole output.
reader<std::string> content();
// Every chunk to `add`; the value `flush ()`.
template <typename T>
reader<T> callback(std::function<void(std::string_view)> add, std::function<T()> flush);
reader<std::vector<std::string>> lines(char eol = '\n');
// The first line; the run stops after it.
reader<std::optional<std::string>> head(char eol = '\n');
// As `head`; Empty_head when there is no line.
reader<std::string> head_exn(char eol = '\n');

// What every run takes; the families run*, sh* and ssh* use `expect`, the test family
// `true_v` and `false_v`, and the run* family `eol`.
struct flags {
    bool use_extra_path = true;
    // Unset: the defaults' time-out; set to none: no limit.
    std::optional<std::optional<plinth::Span::t>> timeout = std::nullopt;
    std::optional<std::string> working_dir = std::nullopt;
    std::optional<int64_t> setuid = std::nullopt;
    std::optional<int64_t> setgid = std::nullopt;
    plinth::Plinth_unix::env env = plinth::Plinth_unix::Env::Extend{};
    // Unset: the defaults'. Verbose copies the output to standard error in colour; echo
    // prints the command on standard output first.
    std::optional<bool> verbose = std::nullopt;
    std::optional<bool> echo = std::nullopt;
    std::string input = {};
    bool keep_open = false;
    std::vector<int64_t> expect = {0};
    std::vector<int64_t> true_v = {0};
    std::vector<int64_t> false_v = {1};
    char eol = '\n';
};

// Process-wide defaults, initially no time-out, not verbose, no echo; each given value
// replaces the one kept.
struct defaults_update {
    std::optional<std::optional<plinth::Span::t>> timeout = std::nullopt;
    std::optional<bool> verbose = std::nullopt;
    std::optional<bool> echo = std::nullopt;
};
void set_defaults(defaults_update d);

namespace detail {
// [USER@]HOST as ssh and scp take it. Invalid_argument for an empty host or user, or one
// beginning with "-", which ssh would read as an option.
std::string login(const std::string& host, const std::optional<std::string>& user);
// Runs the command, each chunk of its output to `add` (when given) until it answers Stop;
// then stops the program and returns. Failed unless the program exited with a code of
// `f.expect`.
void run_chunks(const t& command, const flags& f, const std::function<step(std::string_view)>& add);
void register_exceptions();
// Lines cut by `eol` (removed) go through `f` (accumulator, line) until it answers Stop; an
// unfinished non-empty last line too, unless `f` has stopped. The value is `finish` of the
// accumulator.
template <typename A, typename T>
reader<T> fold_lines(A init, std::function<std::pair<A, step>(A, const std::string&)> f,
                     std::function<T(A)> finish, char eol = '\n');
}  // namespace detail

// The collector's value.
template <typename T>
T run(const t& command, const reader<T>& r, const flags& f = {}) {
    collector<T> c = r();
    detail::run_chunks(command, f, c.add);
    return c.flush();
}
// True for an exit code of `f.true_v`, false for one of `f.false_v`; Failed otherwise.
bool test(const t& command, const flags& f = {});

}  // namespace Process

using Process::step;
using Shell_base::extra_path;
using Shell_base::which;
using Shell_base::whoami;

void run(const std::string& prog, const std::vector<std::string>& args,
         const Process::flags& f = {});
std::vector<std::string> run_lines(const std::string& prog, const std::vector<std::string>& args,
                                   const Process::flags& f = {});
std::optional<std::string> run_one(const std::string& prog, const std::vector<std::string>& args,
                                   const Process::flags& f = {});
std::string run_one_exn(const std::string& prog, const std::vector<std::string>& args,
                        const Process::flags& f = {});
std::string run_full(const std::string& prog, const std::vector<std::string>& args,
                     const Process::flags& f = {});
template <typename A>
A run_fold(const std::string& prog, const std::vector<std::string>& args, A init,
           std::function<std::pair<A, step>(A, const std::string&)> f,
           const Process::flags& fl = {}) {
    return Process::run(Process::cmd(prog, args),
                        Process::detail::fold_lines<A, A>(
                            std::move(init), std::move(f), [](A a) { return a; }, fl.eol),
                        fl);
}
bool test(const std::string& prog, const std::vector<std::string>& args,
          const Process::flags& f = {});

// The sh family: /bin/bash -c with the formatted text; flags, when given, come first. The
// arguments are spliced into the command line unquoted, so bash reads them as shell text: a
// word from outside goes in through `quote`.
//
// The ssh family: the sh command line run on `host` through `Process::remote`, its arguments
// spliced in unquoted as for the sh family, so that the remote bash reads them as shell text;
// `quote` them when they come from outside. Host and user as `Process::remote` takes them.
struct ssh_target {
    std::string host;
    std::optional<std::string> user = std::nullopt;
    std::vector<std::string> ssh_options = Process::batch_ssh_options();
};
namespace detail {
Process::t remote_shell(const ssh_target& target, std::string command_line);
}  // namespace detail

// For each way of reading the output: the sh form with flags, the sh form without, and the ssh
// form.
#define PLINTH_EXTENDED_SHELL_FAMILY(name, result, reader)                                         \
    template <typename... Args>                                                                    \
    result sh##name(const Process::flags& f, std::string_view fmt, const Args&... args) {          \
        return Process::run(Process::shell(parenlib::format(fmt, args...)), reader, f);            \
    }                                                                                              \
    template <typename... Args>                                                                    \
    result sh##name(std::string_view fmt, const Args&... args) {                                   \
        return sh##name(Process::flags{}, fmt, args...);                                           \
    }                                                                                              \
    template <typename... Args>                                                                    \
    result ssh##name(const ssh_target& to, const Process::flags& f, std::string_view fmt,          \
                     const Args&... args) {                                                        \
        return Process::run(detail::remote_shell(to, parenlib::format(fmt, args...)), reader, f);  \
    }
PLINTH_EXTENDED_SHELL_FAMILY(_lines, std::vector<std::string>, Process::lines())
PLINTH_EXTENDED_SHELL_FAMILY(_full, std::string, Process::content())
PLINTH_EXTENDED_SHELL_FAMILY(_one, std::optional<std::string>, Process::head())
PLINTH_EXTENDED_SHELL_FAMILY(_one_exn, std::string, Process::head_exn())
#undef PLINTH_EXTENDED_SHELL_FAMILY

// The forms that drop the output, and the `test` forms.
template <typename... Args>
void sh(const Process::flags& f, std::string_view fmt, const Args&... args) {
    Process::run(Process::shell(parenlib::format(fmt, args...)), Process::discard(), f);
}
template <typename... Args>
void sh(std::string_view fmt, const Args&... args) {
    sh(Process::flags{}, fmt, args...);
}
template <typename... Args>
void ssh(const ssh_target& to, const Process::flags& f, std::string_view fmt, const Args&... args) {
    Process::run(detail::remote_shell(to, parenlib::format(fmt, args...)), Process::discard(), f);
}
template <typename... Args>
bool sh_test(const Process::flags& f, std::string_view fmt, const Args&... args) {
    return Process::test(Process::shell(parenlib::format(fmt, args...)), f);
}
template <typename... Args>
bool sh_test(std::string_view fmt, const Args&... args) {
    return sh_test(Process::flags{}, fmt, args...);
}
template <typename... Args>
bool ssh_test(const ssh_target& to, const Process::flags& f, std::string_view fmt,
              const Args&... args) {
    return Process::test(detail::remote_shell(to, parenlib::format(fmt, args...)), f);
}

// ---- implementation ----

template <typename T>
Process::reader<T> Process::callback(std::function<void(std::string_view)> add,
                                     std::function<T()> flush) {
    return [add = std::move(add), flush = std::move(flush)] {
        return collector<T>{[add](std::string_view chunk) {
                                add(chunk);
                                return step::Continue;
                            },
                            flush};
    };
}

template <typename A, typename T>
Process::reader<T>
Process::detail::fold_lines(A init, std::function<std::pair<A, step>(A, const std::string&)> f,
                            std::function<T(A)> finish, char eol) {
    return [init = std::move(init), f = std::move(f), finish = std::move(finish), eol] {
        struct state {
            A acc;
            step last = step::Continue;
            line_buffer::t lines;
        };
        auto s = std::make_shared<state>(state{init, step::Continue, {}});
        // The buffer's callback is owned by the state it points to: no cycle.
        s->lines = line_buffer::create(
            [st = s.get(), f](const std::string& line) {
                if (st->last == step::Continue) {
                    auto [acc, answer] = f(std::move(st->acc), line);
                    st->acc = std::move(acc);
                    st->last = answer;
                }
            },
            {.eol = eol});
        return collector<T>{[s](std::string_view chunk) {
                                line_buffer::add_string(s->lines, chunk);
                                return s->last;
                            },
                            [s, finish] {
                                if (s->last == step::Continue) {
                                    line_buffer::flush(s->lines);
                                }
                                return finish(std::move(s->acc));
                            }};
    };
}

}  // namespace plinth_extended::Shell
