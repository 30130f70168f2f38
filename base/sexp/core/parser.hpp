#pragma once

// The incremental S-expression parser. Given a chunk of text it returns either one complete
// top-level value with the position just after it (`Parsed`), or, when the chunk ends first,
// the phase it stopped in and a single-use continuation that takes the next chunk
// (`Needs_more`). One pass, constant work per byte; open lists live on an explicit stack, so
// nesting depth is limited only by memory. Syntax errors raise `Parse_error`.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>

#include "base/sexp/core/bigstring.hpp"
#include "base/sexp/core/parse_error.hpp"
#include "base/sexp/core/parse_pos.hpp"
#include "base/sexp/core/sexp.hpp"

namespace parenlib::Sexp {

namespace Parse_phase {
// Where the parser stood when a chunk ran out. `Parsing_whitespace` means no value is
// pending.
enum class t {
    Parsing_whitespace,
    Parsing_atom,
    Parsing_list,
    Parsing_sexp_comment,
    Parsing_block_comment
};
// The constant's name, e.g. "Parsing_atom".
std::string_view to_string(t p) noexcept;
}  // namespace Parse_phase

namespace detail {
template <typename V>
class parse_machine;
}  // namespace detail

namespace Parse_outcome {

template <typename V>
struct Parsed;
template <typename V>
struct Needs_more;
template <typename V>
using t = std::variant<Parsed<V>, Needs_more<V>>;

// The `resume` of a stopped parse. It continues on chunk[pos, pos + len). A second call of
// the same continuation raises Failure "Parenlib.Sexp: parser continuation called twice";
// bounds are then checked as at the entry points but named after the sub-parser that stopped
// (e.g. "parse_atom: len < 0"), and a call that fails them is used up too.
template <typename V>
class continuation {
public:
    continuation(std::shared_ptr<detail::parse_machine<V>> machine, uint64_t generation)
        : machine_(std::move(machine)), generation_(generation) {}
    t<V> operator()(int64_t pos, int64_t len, std::string_view chunk) const;
    t<V> operator()(int64_t pos, int64_t len, const Bigstring::t& chunk) const;
    // The stop came inside a comment: a block comment reports `Parsing_whitespace`, so only
    // this tells input cut inside one from input that ended between values.
    bool in_comment() const noexcept;

private:
    std::shared_ptr<detail::parse_machine<V>> machine_;
    uint64_t generation_;
};

// A complete value, and the parse position just after it: `buf_pos` is the index after a
// list or quoted atom, or the index of the delimiter that ended an unquoted atom.
template <typename V>
struct Parsed {
    V value;
    Parse_pos::t pos;
};

template <typename V>
struct Needs_more {
    Parse_phase::t phase;
    continuation<V> resume;
};

}  // namespace Parse_outcome

using parse_outcome = Parse_outcome::t<t>;

struct parse_options {
    // The caller's position record, advanced in place; parsing starts at its `buf_pos`.
    // None: a fresh position (line 1, column 0, offset 0, buf_pos 0).
    // Requires: the record outlives every continuation of this parse.
    Parse_pos::t* parse_pos = nullptr;
    // Bytes to read from `buf_pos` on; none: the rest of the input.
    std::optional<int64_t> len = std::nullopt;
};

// Parses one value from `str`. Raises Invalid_argument "parse: pos < 0",
// "parse: len < 0" or "parse: pos + len > str_len" for bad bounds, Parse_error for a syntax
// error.
parse_outcome parse_str(std::string_view str, const parse_options& o = {});
// As `parse_str`, over a byte buffer; same results, positions and messages.
parse_outcome parse_bigstring(const Bigstring::t& buf, const parse_options& o = {});

}  // namespace parenlib::Sexp
