#pragma once

// The machine's memory summary, /proc/meminfo: 22 of its "kB" quantities, in bytes.

#include <optional>
#include <string>

#include "base/plinth/extended/lib/procfs/procfs_common.hpp"
#include "base/sexp/record.hpp"
#include "base/sexp/sexp.hpp"

namespace plinth_extended::Procfs::Meminfo {

struct t {
    bigint mem_total;
    bigint mem_free;
    bigint buffers;
    bigint cached;
    bigint swap_cached;
    bigint active;
    bigint inactive;
    bigint swap_total;
    bigint swap_free;
    bigint dirty;
    bigint writeback;
    bigint anon_pages;
    bigint mapped;
    bigint slab;
    bigint page_tables;
    bigint nfs_unstable;
    bigint bounce;
    bigint commit_limit;
    bigint committed_as;
    bigint vmalloc_total;
    bigint vmalloc_used;
    bigint vmalloc_chunk;
    bool operator==(const t&) const = default;
};

constexpr auto describe(parenlib::tag<t>) {
    using parenlib::field;
    return parenlib::record<t>(
        "procfs.Meminfo.t", field("mem_total", &t::mem_total), field("mem_free", &t::mem_free),
        field("buffers", &t::buffers), field("cached", &t::cached),
        field("swap_cached", &t::swap_cached), field("active", &t::active),
        field("inactive", &t::inactive), field("swap_total", &t::swap_total),
        field("swap_free", &t::swap_free), field("dirty", &t::dirty),
        field("writeback", &t::writeback), field("anon_pages", &t::anon_pages),
        field("mapped", &t::mapped), field("slab", &t::slab), field("page_tables", &t::page_tables),
        field("nfs_unstable", &t::nfs_unstable), field("bounce", &t::bounce),
        field("commit_limit", &t::commit_limit), field("committed_as", &t::committed_as),
        field("vmalloc_total", &t::vmalloc_total), field("vmalloc_used", &t::vmalloc_used),
        field("vmalloc_chunk", &t::vmalloc_chunk));
}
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
