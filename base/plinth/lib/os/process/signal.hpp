#pragma once

// Signals in the portable numbering (-1 .. -21 for the named signals, 0 for the existence
// test, the system's own number for any other), sending them, installing their behaviour and
// the blocked set.
//
// A handler function never runs in the signal-delivery context: the system-level handler only
// counts the arrival and wakes a delivery thread, which runs the function soon after with
// every signal blocked, once per arrival; installing a behaviour also runs the functions of
// recorded arrivals before it returns. A handler function that raises ends the process as an
// uncaught exception would. In a child of `fork` the first installation of a handler starts
// the child's own delivery thread; arrivals its parent had not handled are the parent's.

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "base/plinth/lib/containers/detail/keyed.hpp"
#include "base/plinth/lib/os/process/pid.hpp"
#include "base/sexp/conv/exn_magic.hpp"
#include "base/sexp/conv/variant.hpp"

namespace plinth::Signal {

enum class t : int64_t {};

inline constexpr t of_runtime_int(int64_t n) {
    return static_cast<t>(n);
}
inline constexpr int64_t to_runtime_int(t s) {
    return static_cast<int64_t>(s);
}
inline constexpr bool equal(t a, t b) {
    return a == b;
}
inline int compare(t a, t b) {
    return (a > b) - (a < b);
}
inline int64_t hash(t s) {
    return to_runtime_int(s);
}

inline constexpr t sigabrt = of_runtime_int(-1);
inline constexpr t sigalrm = of_runtime_int(-2);
inline constexpr t sigchld = of_runtime_int(-14);
inline constexpr t sigcont = of_runtime_int(-15);
inline constexpr t sigfpe = of_runtime_int(-3);
inline constexpr t sighup = of_runtime_int(-4);
inline constexpr t sigill = of_runtime_int(-5);
inline constexpr t sigint = of_runtime_int(-6);
inline constexpr t sigkill = of_runtime_int(-7);
inline constexpr t sigpipe = of_runtime_int(-8);
inline constexpr t sigprof = of_runtime_int(-21);
inline constexpr t sigquit = of_runtime_int(-9);
inline constexpr t sigsegv = of_runtime_int(-10);
inline constexpr t sigstop = of_runtime_int(-16);
inline constexpr t sigterm = of_runtime_int(-11);
inline constexpr t sigtstp = of_runtime_int(-17);
inline constexpr t sigttin = of_runtime_int(-18);
inline constexpr t sigttou = of_runtime_int(-19);
inline constexpr t sigusr1 = of_runtime_int(-12);
inline constexpr t sigusr2 = of_runtime_int(-13);
inline constexpr t sigvtalrm = of_runtime_int(-20);
inline constexpr t sigzero = of_runtime_int(0);

// What the system does with a signal left at its default disposition.
enum class sys_behavior { Continue, Dump_vozu, Ignore, Stop, Terminate };
constexpr auto describe(parenlib::tag<sys_behavior>) {
    return parenlib::enumeration<sys_behavior>("signal.sys_behavior", "Continue", "Dump_vozu",
                                               "Ignore", "Stop", "Terminate");
}
parenlib::Sexp::t sexp_of_sys_behavior(sys_behavior b);
sys_behavior sys_behavior_of_sexp(const parenlib::Sexp::t& s);

class Invalid_signal_mnemonic_or_number
    : public parenlib::Exn_magic::exn<Invalid_signal_mnemonic_or_number, std::string> {
    using exn::exn;
};
class Expected_atom : public parenlib::Exn_magic::exn<Expected_atom, parenlib::Sexp::t> {
    using exn::exn;
};

// "sigint", or "<unknown signal N>".
std::string to_string(t s);
// Reads what `to_string` writes, in any letter case and with surrounding blanks.
t of_string(const std::string& s);
parenlib::Sexp::t sexp_of_t(t s);
t t_of_sexp(const parenlib::Sexp::t& s);
// Invalid_argument for a signal without a table row.
sys_behavior default_sys_behavior(t s);
// Invalid_argument "Sys.signal: unavailable signal" for a number `int` cannot hold.
int to_system_int(t s);
t of_system_int(int n);

struct description {
    using t = Signal::t;
    static int compare(const t& a, const t& b) { return Signal::compare(a, b); }
    static int64_t hash(const t& s) { return Signal::hash(s); }
    static parenlib::Sexp::t sexp_of_t(const t& s) { return Signal::sexp_of_t(s); }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return Signal::t_of_sexp(s); }
};
PLINTH_KEYED_CONTAINERS();

// The target of a signal: one process, the caller's process group, or a group.
struct Pid_target {
    Pid::t pid;
};
struct My_group {};
struct Group {
    Pid::t group;
};
using pid_spec = std::variant<Pid_target, My_group, Group>;
int64_t pid_spec_to_int(const pid_spec& spec);
std::string pid_spec_to_string(const pid_spec& spec);

enum class send_result { Ok, No_such_process };
// `kill`: No_such_process for ESRCH, and before any call for a pid or group that is not
// positive or that `pid_t` cannot hold; `Unix_error` "kill" for other failures.
send_result send(t s, const pid_spec& spec);
void send_i(t s, const pid_spec& spec);
// Failure "Signal.send_exn sigterm pid:1234" when there is no such process.
void send_exn(t s, const pid_spec& spec);

// A signal's behaviour: the default disposition, ignored, or a handler function.
struct Default {};
struct Ignore {};
struct Handle {
    std::function<void(t)> f;
};
using behavior = std::variant<Default, Ignore, Handle>;
// Installs `b` and returns the previous behaviour. Sys_error when the system refuses
// (sigkill, sigstop, sigzero); Invalid_argument "Sys.signal: unavailable signal" for a number
// outside 0..64.
behavior signal(t s, behavior b);
void set(t s, behavior b);
void handle(t s, std::function<void(t)> f);
void handle_default(t s);
void ignore(t s);

enum class sigprocmask_command { Block, Unblock, Set };
// Changes the calling thread's blocked set; returns the previous one.
std::vector<t> sigprocmask(sigprocmask_command mode, const std::vector<t>& signals);
std::vector<t> sigpending();
// Waits with `signals` as the blocked set until a signal is delivered.
void sigsuspend(const std::vector<t>& signals);
// Waits until one of the signals, blocked in the calling thread, is pending, takes it and
// returns its system number; Unix_error "sigwait".
int sigwait(const std::vector<t>& signals);

namespace detail {
void register_exceptions();
// In a child of fork that does not only exec and inherited handler functions: starts the
// child's own delivery thread and runs the functions of what arrived since the fork, so that
// the inherited functions run as the parent's would. `Plinth_unix::fork` calls it.
void deliver_in_forked_child() noexcept;
}  // namespace detail

}  // namespace plinth::Signal
