#pragma once

// The record of a process's status file, of which only the user and group ids are kept.

#include <cstdint>
#include <string_view>

#include "base/plinth/extended/lib/procfs/procfs_common.hpp"
#include "base/sexp/record.hpp"
#include "base/sexp/sexp.hpp"

namespace plinth_extended::Procfs::Process::Status {

struct t {
    int64_t uid = 0;
    int64_t euid = 0;
    int64_t suid = 0;
    int64_t fsuid = 0;
    int64_t gid = 0;
    int64_t egid = 0;
    int64_t sgid = 0;
    int64_t fsgid = 0;
    bool operator==(const t&) const = default;
};

constexpr auto describe(parenlib::tag<t>) {
    using parenlib::field;
    return parenlib::record<t>(
        "procfs.Process.Status.t", field("uid", &t::uid), field("euid", &t::euid),
        field("suid", &t::suid), field("fsuid", &t::fsuid), field("gid", &t::gid),
        field("egid", &t::egid), field("sgid", &t::sgid), field("fsgid", &t::fsgid));
}
using Fields = Procfs::Fields<t>;

// The ids of the first line keyed exactly "Uid" and of the first keyed "Gid" (the key is the
// text before the line's first colon), read as eight integers from the two lines' stripped
// rests joined by a blank, Uid first. Not_found when a line is missing; Scanf::Scan_failure
// or End_of_file when the joined text does not begin with eight integers.
t of_string(std::string_view text);

parenlib::Sexp::t sexp_of_t(const t& s);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});

}  // namespace plinth_extended::Procfs::Process::Status
