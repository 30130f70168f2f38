#pragma once

// Waiting for child processes: which children a wait concerns, the four waits (blocking or
// not, with or without stopped children), waiting for one child, and shell commands.

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/lib/os/process/pid.hpp"
#include "base/plinth/lib/os/process/unix_exit_status.hpp"
#include "base/sexp/conv/variant.hpp"

namespace plinth::Plinth_unix {

enum class wait_flag { WNOHANG_, WUNTRACED_ };
constexpr auto describe(parenlib::tag<wait_flag>) {
    return parenlib::enumeration<wait_flag>("plinth_unix.wait_flag", "WNOHANG", "WUNTRACED");
}
parenlib::Sexp::t sexp_of_wait_flag(wait_flag f);
wait_flag wait_flag_of_sexp(const parenlib::Sexp::t& s);
using mode = std::vector<wait_flag>;
parenlib::Sexp::t sexp_of_mode(const mode& m);

// Which children a wait concerns.
namespace Wait_on {
struct Any {
    bool operator==(const Any&) const = default;
};
struct My_group {
    bool operator==(const My_group&) const = default;
};
struct Group {
    Pid::t group;
    bool operator==(const Group&) const = default;
};
struct Pid {
    plinth::Pid::t pid;
    bool operator==(const Pid&) const = default;
};
}  // namespace Wait_on
using wait_on = std::variant<Wait_on::Any, Wait_on::My_group, Wait_on::Group, Wait_on::Pid>;
parenlib::Sexp::t sexp_of_wait_on(const wait_on& w);
// The tags exactly as written; pids must be positive.
wait_on wait_on_of_sexp(const parenlib::Sexp::t& s);

using waitpid_result = std::optional<std::pair<Pid::t, Exit_or_signal_or_stop::t>>;
parenlib::Sexp::t sexp_of_waitpid_result(const waitpid_result& r);

struct wait_options {
    bool restart = true;
};
// Failures raise `Unix_error` "waitpid" with ((mode (..)) (pid N)); ECHILD when no child
// matches.
std::pair<Pid::t, Exit_or_signal::t> wait(const wait_on& w, wait_options o = {});
// Nothing when no matching child has ended yet.
std::optional<std::pair<Pid::t, Exit_or_signal::t>> wait_nohang(const wait_on& w);
std::pair<Pid::t, Exit_or_signal_or_stop::t> wait_untraced(const wait_on& w, wait_options o = {});
std::optional<std::pair<Pid::t, Exit_or_signal_or_stop::t>> wait_nohang_untraced(const wait_on& w);

Exit_or_signal::t waitpid(Pid::t pid);
// Fails with "child process didn't exit with status zero" unless the child exited with 0.
void waitpid_exn(Pid::t pid);

// Runs `command` with /bin/sh -c and waits for it (not again after an interruption); a shell
// that cannot be started ends with status 127.
Exit_or_signal::t system(const std::string& command);

}  // namespace plinth::Plinth_unix
