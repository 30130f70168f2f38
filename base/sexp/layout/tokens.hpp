#pragma once

// The tokens of the two lexer instances and the lexer types the grammars take. The plain
// instance skips comments; the layout instance hands them over with their positions and
// keeps the raw text of quoted atoms.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "base/sexp/layout/lex_buffer.hpp"

namespace parenlib::Parser {
struct LPAREN {};
struct RPAREN {};
struct EOF_ {};  // EOF is the C library's macro
struct HASH_SEMI {};
// An atom, quoted or not, after escape processing.
struct STRING {
    std::string text;
};
using token = std::variant<LPAREN, RPAREN, EOF_, HASH_SEMI, STRING>;
// A lexer: the next token of a lexing buffer.
using lexer = std::function<token(Lex_buffer::t&)>;
}  // namespace parenlib::Parser

namespace parenlib::Parser_with_layout {
using Parser::EOF_;
using Parser::HASH_SEMI;
using Parser::LPAREN;
using Parser::RPAREN;
struct STRING {
    std::string text;
    // A quoted atom's opening quote and its raw text, both quotes included.
    std::optional<std::pair<Lex_position::t, std::string>> quoted;
};
struct COMMENT {
    // A line comment from ";" to the line end (excluded), or a block comment's raw text.
    std::string text;
    std::optional<Lex_position::t> block_start;  // a block comment's opening "#"
};
using token = std::variant<LPAREN, RPAREN, EOF_, HASH_SEMI, STRING, COMMENT>;
using lexer = std::function<token(Lex_buffer::t&)>;
}  // namespace parenlib::Parser_with_layout
