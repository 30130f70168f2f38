#pragma once

// The resource limits of a process, as its limits file shows them: a soft and a hard limit for
// each of fifteen resources.

#include <string_view>
#include <variant>

#include "base/plinth/extended/lib/procfs/procfs_common.hpp"
#include "base/sexp/record.hpp"
#include "base/sexp/sexp.hpp"
#include "base/sexp/variant.hpp"

namespace plinth_extended::Procfs::Process::Limits {

namespace Rlimit {

struct Unlimited {
    bool operator==(const Unlimited&) const = default;
};
// In the unit that the file's row names.
struct Limited {
    bigint n;
    bool operator==(const Limited&) const = default;
};
// Written "unlimited" or (limited n); the tags match exactly.
using value = std::variant<Unlimited, Limited>;

constexpr auto describe(parenlib::tag<value>) {
    return parenlib::poly_variant<value>("procfs.Process.Limits.Rlimit.value",
                                         parenlib::case_<Unlimited>("unlimited"),
                                         parenlib::case_<Limited>("limited", &Limited::n));
}
parenlib::Sexp::t sexp_of_value(const value& v);
value value_of_sexp(const parenlib::Sexp::t& s);

struct t {
    value soft;
    value hard;
    bool operator==(const t&) const = default;
};
constexpr auto describe(parenlib::tag<t>) {
    using parenlib::field;
    return parenlib::record<t>("procfs.Process.Limits.Rlimit.t", field("soft", &t::soft),
                               field("hard", &t::hard));
}
using Fields = Procfs::Fields<t>;
parenlib::Sexp::t sexp_of_t(const t& r);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});

}  // namespace Rlimit

struct t {
    Rlimit::t cpu_time;
    Rlimit::t file_size;
    Rlimit::t data_size;
    Rlimit::t stack_size;
    Rlimit::t vozu_file_size;  // the dump-file limit, the kernel's "Max core file size" row
    Rlimit::t resident_set;
    Rlimit::t processes;
    Rlimit::t open_files;
    Rlimit::t locked_memory;
    Rlimit::t address_space;
    Rlimit::t file_locks;
    Rlimit::t pending_signals;
    Rlimit::t msgqueue_size;
    Rlimit::t nice_priority;
    Rlimit::t realtime_priority;
    bool operator==(const t&) const = default;
};

constexpr auto describe(parenlib::tag<t>) {
    using parenlib::field;
    return parenlib::record<t>(
        "procfs.Process.Limits.t", field("cpu_time", &t::cpu_time),
        field("file_size", &t::file_size), field("data_size", &t::data_size),
        field("stack_size", &t::stack_size), field("vozu_file_size", &t::vozu_file_size),
        field("resident_set", &t::resident_set), field("processes", &t::processes),
        field("open_files", &t::open_files), field("locked_memory", &t::locked_memory),
        field("address_space", &t::address_space), field("file_locks", &t::file_locks),
        field("pending_signals", &t::pending_signals), field("msgqueue_size", &t::msgqueue_size),
        field("nice_priority", &t::nice_priority),
        field("realtime_priority", &t::realtime_priority));
}
using Fields = Procfs::Fields<t>;

// Parses the whole text of a limits file. Every non-empty line (stripped) is lower-cased and
// cut at blanks into a key, a soft and a hard word (a last word naming a unit is dropped; the
// last line with a key wins); then the fifteen rows are looked up from the last field to the
// first, each converting its hard word before its soft one. Failures: "Procfs.Limits.of_string
// bad format: <line>" for a line of one word, "Procfs.Limits.of_string: bad key <key>" for a
// missing row, and the decimal reader's "invalid digit" / "sys_big_int_of_string".
t of_string(std::string_view text);

parenlib::Sexp::t sexp_of_t(const t& l);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});

}  // namespace plinth_extended::Procfs::Process::Limits
