#pragma once

// The machine's memory summary, /proc/meminfo: 22 of its "kB" quantities, in bytes.

#include <optional>
#include <string>

#include "base/plinth/extended/lib/core/derived_record.hpp"
#include "base/plinth/extended/lib/procfs/procfs_common.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth_extended::Procfs::Meminfo {

PLINTH_EXTENDED_RECORD(t, "procfs.Meminfo.t",
                       (bigint, mem_total, mem_free, buffers, cached, swap_cached, active, inactive,
                        swap_total, swap_free, dirty, writeback, anon_pages, mapped, slab,
                        page_tables, nfs_unstable, bounce, commit_limit, committed_as,
                        vmalloc_total, vmalloc_used, vmalloc_chunk))
using Fields = Procfs::Fields<t>;

// Reads /proc/meminfo afresh. Each line is stripped, its colons made blanks and cut at runs of
// blanks; a line of exactly three pieces ending in "kB" binds its key (the last such line
// wins) to the number times 1024, read by the decimal reader of `bigint` whatever the key
// (Failure "invalid digit", "sys_big_int_of_string"). Other lines are skipped. The keys are
// looked up from the last field to the first: Failure "meminfo_exn: cannot extract field
// <key>" for the first missing. Sys_error when the file cannot be read.
t load_exn();

// The 22 (name value) pairs in field order, each value the byte count.
parenlib::Sexp::t sexp_of_t(const t& m);
// Reads the pairs in any order; failures start with "procfs.Meminfo.t_of_sexp: ".
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});

namespace detail {
// `load_exn` under another root than "/proc".
t load_exn(const std::string& root);
}  // namespace detail

}  // namespace plinth_extended::Procfs::Meminfo

namespace plinth_extended::Procfs {
// `Meminfo::load_exn`, and the same with nothing for any failure.
Meminfo::t meminfo_exn();
std::optional<Meminfo::t> meminfo();

namespace detail {
// `meminfo` under another root than "/proc".
std::optional<Meminfo::t> meminfo(const std::string& root);
}  // namespace detail
}  // namespace plinth_extended::Procfs
