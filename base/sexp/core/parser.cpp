/*
 * Adapts the two input types to one byte pointer and length and hands both to
 * `detail::start_parse`, so strings and byte buffers share one parser. It also holds the printable
 * names of phases and machine states, and the helper that raises bounds errors.
 */
#include "base/sexp/core/parser.hpp"

#include <string>

#include "base/sexp/core/parse_machine.hpp"

namespace parenlib::Sexp {

namespace Parse_phase {
std::string_view to_string(t p) noexcept {
    switch (p) {
    case t::Parsing_whitespace:
        return "Parsing_whitespace";
    case t::Parsing_atom:
        return "Parsing_atom";
    case t::Parsing_list:
        return "Parsing_list";
    case t::Parsing_sexp_comment:
        return "Parsing_sexp_comment";
    case t::Parsing_block_comment:
        return "Parsing_block_comment";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so compilers can
    // warn when a new enumerator lacks a case.
    return "Parsing_whitespace";
}
}  // namespace Parse_phase

namespace detail {

const char* state_name(pstate s) noexcept {
    switch (s) {
    case pstate::parse:
        return "parse";
    case pstate::parse_nl:
        return "parse_nl";
    case pstate::parse_comment:
        return "parse_comment";
    case pstate::maybe_parse_comment:
        return "maybe_parse_comment";
    case pstate::maybe_parse_close_comment:
        return "maybe_parse_close_comment";
    case pstate::parse_atom:
        return "parse_atom";
    case pstate::maybe_parse_bad_atom_hash:
        return "maybe_parse_bad_atom_hash";
    case pstate::maybe_parse_bad_atom_pipe:
        return "maybe_parse_bad_atom_pipe";
    case pstate::parse_quoted:
        return "parse_quoted";
    case pstate::parse_escaped:
        return "parse_escaped";
    case pstate::parse_skip_ws:
        return "parse_skip_ws";
    case pstate::parse_skip_ws_nl:
        return "parse_skip_ws_nl";
    case pstate::parse_dec:
        return "parse_dec";
    case pstate::parse_hex:
        return "parse_hex";
    case pstate::parse_block_depth:
        return "parse_block_depth";
    case pstate::parse_open_block:
        return "parse_open_block";
    case pstate::parse_close_block:
        return "parse_close_block";
    }
    return "parse";
}

// Joins the two parts without a separator, so `what` must bring its own: "parse_atom" and ": len <
// 0" give "parse_atom: len < 0".
void raise_bounds(const char* name, const char* what) {
    throw Invalid_argument(std::string(name) + what);
}

}  // namespace detail

// The header only declares the member functions of `continuation`; this instantiates them for `t`,
// so that code including just the header can link.
template class Parse_outcome::continuation<t>;

parse_outcome parse_str(std::string_view str, const parse_options& o) {
    // As unsigned char, bytes from 0x80 up read as 128 to 255, not as negative numbers where char
    // is signed.
    return detail::start_parse<t>(reinterpret_cast<const unsigned char*>(str.data()),
                                  static_cast<int64_t>(str.size()), o);
}

parse_outcome parse_bigstring(const Bigstring::t& buf, const parse_options& o) {
    return detail::start_parse<t>(buf.data(), buf.length(), o);
}

}  // namespace parenlib::Sexp
