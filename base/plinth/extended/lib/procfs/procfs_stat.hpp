#pragma once

// The record of one stat line of the process filesystem (/proc/<pid>/stat and
// /proc/<pid>/task/<tid>/stat): the 40 columns from the command name to the scheduling
// policy, each as the kernel prints it. The process id (column 1) and any column after the
// 41st are not kept.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/plinth/extended/lib/procfs/procfs_common.hpp"
#include "base/plinth/lib/os/process/pid.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth_extended::Procfs::Process::Stat {

namespace detail {
// `ppid`: absent as (), present as (pid); a present value must be positive.
struct ppid_conv {
    static parenlib::Sexp::t sexp_of(const std::optional<plinth::Pid::t>& p);
    static std::optional<plinth::Pid::t> of_sexp(const parenlib::Sexp::t& s);
};
// `pgrp`: a pid that may also be 0, the group of kernel threads and of a container's first
// process; a negative value is refused with Pid_must_be_positive.
struct pgrp_conv {
    static parenlib::Sexp::t sexp_of(plinth::Pid::t p);
    static plinth::Pid::t of_sexp(const parenlib::Sexp::t& s);
};
}  // namespace detail

struct t {
    std::string comm;
    char state = '\0';
    std::optional<plinth::Pid::t> ppid;  // absent when the column holds 0 or less
    plinth::Pid::t pgrp = 0;             // 0 or more
    int64_t session = 0;
    int64_t tty_nr = 0;
    int64_t tpgid = 0;
    bigint flags;
    bigint minflt;
    bigint cminflt;
    bigint majflt;
    bigint cmajflt;
    bigint utime;
    bigint stime;
    bigint cutime;
    bigint cstime;
    bigint priority;
    bigint nice;
    bigint unused;
    bigint itrealvalue;
    bigint starttime;
    bigint vsize;
    bigint rss;
    bigint rlim;
    bigint startcode;
    bigint endcode;
    bigint startstack;
    bigint kstkesp;
    bigint kstkeip;
    bigint signal;
    bigint blocked;
    bigint sigignore;
    bigint sigcatch;
    bigint wchan;
    bigint nswap;
    bigint cnswap;
    int64_t exit_signal = 0;
    int64_t processor = 0;
    bigint rt_priority;
    bigint policy;
    bool operator==(const t&) const = default;
};

constexpr auto describe(parenlib::tag<t>) {
    using parenlib::field;
    return parenlib::record<t>(
        "procfs.Process.Stat.t", field("comm", &t::comm), field("state", &t::state),
        field("ppid", &t::ppid).conv<detail::ppid_conv>(),
        field("pgrp", &t::pgrp).conv<detail::pgrp_conv>(), field("session", &t::session),
        field("tty_nr", &t::tty_nr), field("tpgid", &t::tpgid), field("flags", &t::flags),
        field("minflt", &t::minflt), field("cminflt", &t::cminflt), field("majflt", &t::majflt),
        field("cmajflt", &t::cmajflt), field("utime", &t::utime), field("stime", &t::stime),
        field("cutime", &t::cutime), field("cstime", &t::cstime), field("priority", &t::priority),
        field("nice", &t::nice), field("unused", &t::unused), field("itrealvalue", &t::itrealvalue),
        field("starttime", &t::starttime), field("vsize", &t::vsize), field("rss", &t::rss),
        field("rlim", &t::rlim), field("startcode", &t::startcode), field("endcode", &t::endcode),
        field("startstack", &t::startstack), field("kstkesp", &t::kstkesp),
        field("kstkeip", &t::kstkeip), field("signal", &t::signal), field("blocked", &t::blocked),
        field("sigignore", &t::sigignore), field("sigcatch", &t::sigcatch),
        field("wchan", &t::wchan), field("nswap", &t::nswap), field("cnswap", &t::cnswap),
        field("exit_signal", &t::exit_signal), field("processor", &t::processor),
        field("rt_priority", &t::rt_priority), field("policy", &t::policy));
}
using Fields = Procfs::Fields<t>;

// Parses the whole text of a stat file (the final newline may be there or not). The command
// is cut from the first "(" to the last ")" of the text; the rest is stripped and split at
// every single blank, and its columns are converted from the 41st down to the 3rd, so the
// rightmost bad column decides the failure: Not_found (no "(" or no ")"), Invalid_argument
// "String.sub" (the ")" before the "("), "index out of bounds" (fewer than 41 columns, an
// empty state), Failure "int_of_string", "invalid digit", "sys_big_int_of_string", and
// Pid_must_be_positive for a negative `pgrp`.
t of_string(std::string_view text);

// The 40 (name value) pairs in field order.
parenlib::Sexp::t sexp_of_t(const t& s);
// Reads the pairs in any order; failures start with "procfs.Process.Stat.t_of_sexp: ".
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});

}  // namespace plinth_extended::Procfs::Process::Stat
