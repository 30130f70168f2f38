#pragma once

// The layout grammar over the layout lexer's tokens (`Lexer::layout_main`): every item is an
// S-expression or a comment, and the comments between "#;" and its value stay inside the sexp
// comment. Positions are relative (a list's items to its start, top-level items to line 1,
// column 1) except for `sexps_abs`. Failures are those of the plain grammar and the lexer; no
// entry recurses on the nesting depth.

#include <optional>
#include <vector>

#include "base/sexp/layout/lex_buffer.hpp"
#include "base/sexp/layout/tokens.hpp"
#include "base/sexp/layout/type_with_layout.hpp"

namespace parenlib::Parser_with_layout {

// One item; a leading comment is itself the result. Nothing after the item is read.
Type_with_layout::t_or_comment sexp(const lexer& lx, Lex_buffer::t& lb);
// One item, or none at the end of input. Nothing after the item is read.
std::optional<Type_with_layout::t_or_comment> sexp_opt(const lexer& lx, Lex_buffer::t& lb);
// All items up to the end of input, in input order.
std::vector<Type_with_layout::t_or_comment> sexps(const lexer& lx, Lex_buffer::t& lb);
// The same with absolute positions.
std::vector<Type_with_layout::t_or_comment> sexps_abs(const lexer& lx, Lex_buffer::t& lb);
// `sexps`, last first.
std::vector<Type_with_layout::t_or_comment> rev_sexps(const lexer& lx, Lex_buffer::t& lb);

}  // namespace parenlib::Parser_with_layout
