#pragma once

// The record of a process's statm file: its memory sizes, in pages.

#include <string_view>

#include "base/plinth/extended/lib/core/derived_record.hpp"
#include "base/plinth/extended/lib/procfs/procfs_common.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth_extended::Procfs::Process::Statm {

PLINTH_EXTENDED_RECORD(t, "procfs.Process.Statm.t",
                       (bigint, size, resident, share, text, lib, data, dt))
using Fields = Procfs::Fields<t>;

// The first seven blank-separated pieces of the text (only the blank separates; two blanks
// make an empty piece), read from the seventh down to the first: Invalid_argument "index out
// of bounds" for fewer than seven pieces, Failure "sys_big_int_of_string" or "invalid digit"
// for the bad piece nearest the seventh. The final newline is skipped by the reader.
t of_string(std::string_view text);

// The 7 (name value) pairs in field order.
parenlib::Sexp::t sexp_of_t(const t& s);
// Reads the pairs in any order; failures start with "procfs.Process.Statm.t_of_sexp: ".
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});

}  // namespace plinth_extended::Procfs::Process::Statm
