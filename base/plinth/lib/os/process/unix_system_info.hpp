#pragma once

// The system's identification, shell wildcard matching and word expansion, the scheduling
// policy of a process, and locking the process's memory. Failures raise `Unix_error` with an
// empty argument, or a Failure with a fixed message.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/plinth/lib/os/process/pid.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/conv/variant.hpp"

namespace plinth::Plinth_unix {

namespace Utsname {
struct t {
    std::string sysname;
    std::string nodename;
    std::string release;
    std::string version;
    std::string machine;
    bool operator==(const t&) const = default;
};
constexpr auto describe(parenlib::tag<t>) {
    using parenlib::field;
    return parenlib::record<t>("plinth_unix.Utsname.t", field("sysname", &t::sysname),
                               field("nodename", &t::nodename), field("release", &t::release),
                               field("version", &t::version), field("machine", &t::machine));
}
parenlib::Sexp::t sexp_of_t(const t& r);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
}  // namespace Utsname
Utsname::t uname();

namespace Fnmatch_flags {
// `File_name` is the same bit as `Pathname`.
enum class flag { No_escape, Pathname, Period, File_name, Leading_dir, Casefold };
}  // namespace Fnmatch_flags
// Whether `name` matches the wildcard `pattern`; Failure "fnmatch" when the system cannot say.
bool fnmatch(const std::string& pattern, const std::string& name,
             const std::vector<Fnmatch_flags::flag>& flags = {});

namespace Wordexp_flags {
enum class flag { No_cmd, Show_err, Undef };
}  // namespace Wordexp_flags
// The words of `text` after the shell's expansions. Command substitution is refused unless the
// caller's flags leave out `No_cmd`. Failures: "wordexp: bad char", "wordexp: undefined shell
// variable", "wordexp: unwanted command substitution", "wordexp: syntax error", ...
std::vector<std::string> wordexp(const std::string& text,
                                 const std::vector<Wordexp_flags::flag>& flags = {
                                     Wordexp_flags::flag::No_cmd});

namespace Scheduler {
namespace Policy {
enum class t { Fifo, Round_robin, Other };
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::poly_enumeration<t>("plinth_unix.Scheduler.Policy.t", "Fifo", "Round_robin",
                                         "Other");
}
parenlib::Sexp::t sexp_of_t(t p);
t t_of_sexp(const parenlib::Sexp::t& s);
}  // namespace Policy
struct set_options {
    std::optional<Pid::t> pid = std::nullopt;
};
// `Unix_error` "sched_getparam" or "sched_setscheduler".
void set(Policy::t policy, int64_t priority, set_options o = {});
}  // namespace Scheduler

namespace Mman {
namespace Mcl_flags {
enum class t { Current, Future };
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::enumeration<t>("plinth_unix.Mman.Mcl_flags.t", "Current", "Future");
}
}  // namespace Mcl_flags
// `Unix_error` "mlockall" (EINVAL for no flags).
void mlockall(const std::vector<Mcl_flags::t>& flags);
void munlockall();
}  // namespace Mman

}  // namespace plinth::Plinth_unix
