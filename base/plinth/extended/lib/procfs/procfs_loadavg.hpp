#pragma once

// The machine's load averages, from the first line of /proc/loadavg.

#include <optional>
#include <string>

#include "base/plinth/extended/lib/core/derived_record.hpp"
#include "base/plinth/extended/lib/procfs/procfs_common.hpp"

namespace plinth_extended::Procfs::Loadavg {

// The averages over one, five (held in `ten`) and fifteen minutes, as read.
PLINTH_EXTENDED_RECORD(t, "procfs.Loadavg.t", (double, one, ten, fifteen))
using Fields = Procfs::Fields<t>;

}  // namespace plinth_extended::Procfs::Loadavg

namespace plinth_extended::Procfs {

// Reads /proc/loadavg afresh: its first line cut at every blank (two blanks make an empty
// piece), the third, second and first pieces read as floats in that order. Failure "no lines
// read from /proc/loadavg!" for an empty file, "couldn't parse load average from line: <line>"
// for fewer than three pieces; Invalid_argument "Float.of_string <piece>" for a piece that is
// no float; Sys_error when the file cannot be read.
Loadavg::t loadavg_exn();
// The same, nothing for any failure.
std::optional<Loadavg::t> loadavg();

namespace detail {
// The two under another root than "/proc"; the messages name the file read.
Loadavg::t loadavg_exn(const std::string& root);
std::optional<Loadavg::t> loadavg(const std::string& root);
}  // namespace detail

}  // namespace plinth_extended::Procfs
