#pragma once

// The grammar of the second S-expression reader over the plain lexer's tokens. A sexp comment
// ("#;") discards the next S-expression, and sexp comments that come first are discarded
// inside it. There is no error recovery: the first token that cannot continue the input raises
// Failure "Parenlib.Parser: failed to parse line %d char %d: sexp" with its start. The
// single-value entries read nothing after the value, so repeated calls on one lexing buffer
// read consecutive S-expressions. No entry recurses on the nesting depth.

#include <optional>
#include <vector>

#include "base/sexp/core/sexp.hpp"
#include "base/sexp/layout/lex_buffer.hpp"
#include "base/sexp/layout/tokens.hpp"

namespace parenlib::Parser {

// Comments, then one S-expression.
Sexp::t sexp(const lexer& lx, Lex_buffer::t& lb);
// Comments, then one S-expression or the end of input (none).
std::optional<Sexp::t> sexp_opt(const lexer& lx, Lex_buffer::t& lb);
// All S-expressions up to the end of input, in input order.
std::vector<Sexp::t> sexps(const lexer& lx, Lex_buffer::t& lb);
// The same, last first.
std::vector<Sexp::t> rev_sexps(const lexer& lx, Lex_buffer::t& lb);

}  // namespace parenlib::Parser
