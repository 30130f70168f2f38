#pragma once

// Internal to the two grammars: the token loop that feeds an assembler. It reads one token at
// a time and never asks for a token after a value that completes a single-value entry, so the
// lexing buffer stands right after that value.

#include <functional>
#include <variant>

#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/format.hpp"
#include "base/sexp/layout/layout_walk.hpp"
#include "base/sexp/layout/tokens.hpp"

namespace parenlib::detail {

enum class entry {
    one,  // comments, then one value
    opt,  // comments, then one value or the end
    all,  // values and comments, then the end
};

[[noreturn]] inline void fail_parse(const Lex_position::t& p) {
    throw Failure(format("Parenlib.Parser: failed to parse line %d char %d: %s", p.line,
                         Lex_position::column(p), "sexp"));
}

// Feeds the tokens of `lb` to `a` until the end of input, or, for a single-value entry,
// until `found()` holds. Returns whether it stopped on a value.
template <typename Token, typename Build, typename Found>
bool drive(const std::function<Token(Lex_buffer::t&)>& lexer, Lex_buffer::t& lb,
           Type_with_layout::detail::assembler<Build>& a, entry e, Found found) {
    for (;;) {
        Token tok = lexer(lb);
        const Src_pos::t here = Src_pos::Absolute::of_lexing(lb.start_p());
        if (std::holds_alternative<Parser::EOF_>(tok)) {
            if (!a.at_top() || e == entry::one) {
                fail_parse(lb.start_p());
            }
            return false;
        }
        if (std::holds_alternative<Parser::LPAREN>(tok)) {
            a.list_open(here);
        } else if (std::holds_alternative<Parser::RPAREN>(tok)) {
            if (!a.in_list()) {
                fail_parse(lb.start_p());
            }
            a.list_close(here);
        } else if (std::holds_alternative<Parser::HASH_SEMI>(tok)) {
            a.sexp_comment(here);
        } else if constexpr (std::is_same_v<Token, Parser::token>) {
            a.atom(here, std::move(std::get<Parser::STRING>(tok).text), std::nullopt);
        } else if (auto* s = std::get_if<Parser_with_layout::STRING>(&tok)) {
            if (s->quoted) {
                a.atom(Src_pos::Absolute::of_lexing(s->quoted->first), std::move(s->text),
                       std::move(s->quoted->second));
            } else {
                a.atom(here, std::move(s->text), std::nullopt);
            }
        } else {
            auto& c = std::get<Parser_with_layout::COMMENT>(tok);
            a.plain_comment(c.block_start ? Src_pos::Absolute::of_lexing(*c.block_start) : here,
                            std::move(c.text));
        }
        if (e != entry::all && found()) {
            return true;
        }
    }
}

}  // namespace parenlib::detail
