#pragma once

// The lexer of the second S-expression reader, one scanner instantiated twice: `main` for
// plain S-expressions and `layout_main` for layout-keeping ones. Failures raise Failure with
// the reader's own texts ("lexing: empty token", "Parenlib.Lexer.main: ...",
// "Parenlib.Lexer.scan_string: ...", "Parenlib.Lexer.scan_block_comment: ...").

#include <cstddef>
#include <string>

#include "base/sexp/layout/tokens.hpp"

namespace parenlib::Lexer {

// The plain lexer. Quoted atoms are decoded in `buf` when given (emptied first, lent for
// the lexer's life and emptied again after each quoted atom or block comment), else in a
// buffer of its own. One lexer serves any number of tokens of one lexing buffer.
Parser::lexer main(std::string* buf = nullptr);
// The layout lexer: `buf` is the decoded half, and a raw buffer of its own is added.
Parser_with_layout::lexer layout_main(std::string* buf = nullptr);

namespace detail {
// `main` with the capacity of the buffer it creates when none is given.
Parser::lexer main_with_capacity(std::string* buf, std::size_t capacity);
}  // namespace detail

}  // namespace parenlib::Lexer
