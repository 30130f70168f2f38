#pragma once

// A place in a source file, as call sites pass it to diagnostics. The record form lists all
// four fields; the human form only the file and the line.

#include <cstdint>
#include <source_location>
#include <string>

#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth::Source_code_position {

struct t {
    std::string pos_fname;
    int64_t pos_lnum = 0;
    int64_t pos_bol = 0;
    int64_t pos_cnum = 0;
    bool operator==(const t&) const = default;
};
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::record<t>(
        "source_code_position.t", parenlib::field("pos_fname", &t::pos_fname),
        parenlib::field("pos_lnum", &t::pos_lnum), parenlib::field("pos_bol", &t::pos_bol),
        parenlib::field("pos_cnum", &t::pos_cnum));
}

// The position of the caller: its file and line; the column as `pos_cnum` counted from a
// line start at offset 0 (the compiler does not give the line's offset in the file).
t here(std::source_location loc = std::source_location::current());

// ((file F) (line L)).
parenlib::Sexp::t to_sexp_hum(const t& p);
// ((pos_fname F) (pos_lnum L) (pos_bol B) (pos_cnum C)).
parenlib::Sexp::t sexp_of_t(const t& p);
// The record form, fields in any order; the record reader's failures otherwise.
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});

}  // namespace plinth::Source_code_position
