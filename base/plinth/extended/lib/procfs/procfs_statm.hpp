#pragma once

// The record of a process's statm file: its memory sizes, in pages.

#include <string_view>

#include "base/plinth/extended/lib/procfs/procfs_common.hpp"
#include "base/sexp/record.hpp"
#include "base/sexp/sexp.hpp"

namespace plinth_extended::Procfs::Process::Statm {

struct t {
    bigint size;
    bigint resident;
    bigint share;
    bigint text;
    bigint lib;
    bigint data;
    bigint dt;
    bool operator==(const t&) const = default;
};

constexpr auto describe(parenlib::tag<t>) {
    using parenlib::field;
    return parenlib::record<t>("procfs.Process.Statm.t", field("size", &t::size),
                               field("resident", &t::resident), field("share", &t::share),
                               field("text", &t::text), field("lib", &t::lib),
                               field("data", &t::data), field("dt", &t::dt));
}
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
