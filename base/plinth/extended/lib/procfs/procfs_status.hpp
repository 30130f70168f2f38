#pragma once

// The record of a process's status file, of which only the user and group ids are kept.

#include <cstdint>
#include <string_view>

#include "base/plinth/extended/lib/core/derived_record.hpp"
#include "base/plinth/extended/lib/procfs/procfs_common.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth_extended::Procfs::Process::Status {

PLINTH_EXTENDED_RECORD(t, "procfs.Process.Status.t",
                       (int64_t, uid, euid, suid, fsuid, gid, egid, sgid, fsgid))
using Fields = Procfs::Fields<t>;

// The ids of the first line keyed exactly "Uid" and of the first keyed "Gid" (the key is the
// text before the line's first colon), read as eight integers from the two lines' stripped
// rests joined by a blank, Uid first. Not_found when a line is missing; Scanf::Scan_failure
// or End_of_file when the joined text does not begin with eight integers.
t of_string(std::string_view text);

parenlib::Sexp::t sexp_of_t(const t& s);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});

}  // namespace plinth_extended::Procfs::Process::Status
