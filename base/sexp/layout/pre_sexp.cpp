/*
 * Pairs a new plain lexer with the caller's lexing buffer on each scan, so between calls the
 * reading place is kept in that buffer alone.
 */
#include "base/sexp/layout/pre_sexp.hpp"

#include <cstddef>

namespace parenlib::Pre_sexp {

namespace {
constexpr std::size_t fold_buffer_capacity = 128;
}  // namespace

Sexp::t scan_sexp(Lex_buffer::t& lb, const scan_options& o) {
    return Parser::sexp(Lexer::main(o.buf), lb);
}

std::vector<Sexp::t> scan_sexps(Lex_buffer::t& lb, const scan_options& o) {
    return Parser::sexps(Lexer::main(o.buf), lb);
}

std::vector<Sexp::t> scan_rev_sexps(Lex_buffer::t& lb, const scan_options& o) {
    return Parser::rev_sexps(Lexer::main(o.buf), lb);
}

// `scan_fold_sexps` makes one such lexer and keeps it for its whole loop.
Parser::lexer get_main_buf(const scan_options& o) {
    return Lexer::detail::main_with_capacity(o.buf, fold_buffer_capacity);
}

}  // namespace parenlib::Pre_sexp
