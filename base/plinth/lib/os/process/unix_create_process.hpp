#pragma once

// Starting a program as a child connected by three pipes. Failures in the child after the fork
// reach the parent as one report line on the child's error pipe and exit status 254.

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/lib/os/io/file_descr.hpp"
#include "base/plinth/lib/os/process/pid.hpp"
#include "base/sexp/conv/record.hpp"

namespace plinth::Plinth_unix {

namespace Process_info {
// The parent's ends, all close-on-exec: writing to the child's input, reading its output and
// its errors. The caller closes them and waits for the child.
struct t {
    Pid::t pid = Pid::init;
    File_descr::t stdin_ = File_descr::of_int(0);
    File_descr::t stdout_ = File_descr::of_int(0);
    File_descr::t stderr_ = File_descr::of_int(0);
    bool operator==(const t&) const = default;
};
constexpr auto describe(parenlib::tag<t>) {
    using parenlib::field;
    return parenlib::record<t>("plinth_unix.Process_info.t",
                               field("pid", &t::pid).conv<Pid::conv>(), field("stdin", &t::stdin_),
                               field("stdout", &t::stdout_), field("stderr", &t::stderr_));
}
parenlib::Sexp::t sexp_of_t(const t& r);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
}  // namespace Process_info

// The child's environment: exactly the pairs, or the pairs laid over the caller's.
namespace Env {
using pairs = std::vector<std::pair<std::string, std::string>>;
struct Replace {
    pairs vars;
    bool operator==(const Replace&) const = default;
};
struct Extend {
    pairs vars;
    bool operator==(const Extend&) const = default;
};
}  // namespace Env
using env = std::variant<Env::Replace, Env::Extend>;
parenlib::Sexp::t sexp_of_env(const env& e);
env env_of_sexp(const parenlib::Sexp::t& s);

struct create_process_options {
    std::optional<std::string> working_dir = std::nullopt;
};
// Runs `prog` (searched along the PATH of the new environment) with the vector prog, args...,
// with one entry per name, a later pair winning. Failure "too many arguments for
// Unix.create_process" beyond 4095 arguments; Not_found when extending an environment that
// holds an entry without "=". Pipe and fork failures raise `Unix_error` with
// ((prog P) (args (..)) (env E)) and leave nothing open.
Process_info::t create_process_env(const std::string& prog, const std::vector<std::string>& args,
                                   const env& e, create_process_options o = {});
// In a copy of the caller's environment; errors carry ((prog P) (args (..))).
Process_info::t create_process(const std::string& prog, const std::vector<std::string>& args);

}  // namespace plinth::Plinth_unix
