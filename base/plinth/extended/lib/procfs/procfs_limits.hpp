#pragma once

// The resource limits of a process, as its limits file shows them: a soft and a hard limit for
// each of fifteen resources.

#include <string_view>
#include <variant>

#include "base/plinth/extended/lib/core/derived_record.hpp"
#include "base/plinth/extended/lib/procfs/procfs_common.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth_extended::Procfs::Process::Limits {

namespace Rlimit {

struct unlimited {
    bool operator==(const unlimited&) const = default;
};
// In the unit that the file's row names.
struct limited {
    bigint n;
    bool operator==(const limited&) const = default;
};
// Written "unlimited" or (limited n); the tags match exactly.
using value = std::variant<unlimited, limited>;

constexpr auto describe(parenlib::tag<value>) {
    return parenlib::poly_variant<value>("procfs.Process.Limits.Rlimit.value",
                                         parenlib::case_<unlimited>("unlimited"),
                                         parenlib::case_<limited>("limited", &limited::n));
}
parenlib::Sexp::t sexp_of_value(const value& v);
value value_of_sexp(const parenlib::Sexp::t& s);

PLINTH_EXTENDED_RECORD(t, "procfs.Process.Limits.Rlimit.t", (value, soft, hard))
using Fields = Procfs::Fields<t>;
parenlib::Sexp::t sexp_of_t(const t& r);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});

}  // namespace Rlimit

// `vozu_file_size` is the dump-file limit, the kernel's "Max core file size" row.
PLINTH_EXTENDED_RECORD(t, "procfs.Process.Limits.t",
                       (Rlimit::t, cpu_time, file_size, data_size, stack_size, vozu_file_size,
                        resident_set, processes, open_files, locked_memory, address_space,
                        file_locks, pending_signals, msgqueue_size, nice_priority,
                        realtime_priority))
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
