/*
 * Builds layout values by running a lexer's tokens through `detail::drive` into an assembler,
 * whose `layout_build` collects finished top-level items in `done`. `single` stops at the first
 * such item and `all` reads to the end of input.
 */
#include "base/sexp/layout/parser_with_layout.hpp"

#include <algorithm>

#include "base/sexp/layout/grammar_driver.hpp"

namespace parenlib::Parser_with_layout {

namespace {

using Type_with_layout::t_or_comment;
using Type_with_layout::detail::assembler;
using Type_with_layout::detail::layout_build;
using Type_with_layout::detail::scheme;

std::optional<t_or_comment> single(const lexer& lx, Lex_buffer::t& lb, detail::entry e) {
    layout_build b;
    assembler<layout_build> a(b, scheme::relative);
    // A top-level comment also lands in `done`, so it counts as the item found; a #; does so once
    // its value is complete.
    if (!detail::drive(lx, lb, a, e, [&] { return !b.done.empty(); })) {
        return std::nullopt;
    }
    return std::move(b.done.front());
}

std::vector<t_or_comment> all(const lexer& lx, Lex_buffer::t& lb, scheme s) {
    layout_build b;
    assembler<layout_build> a(b, s);
    detail::drive(lx, lb, a, detail::entry::all, [] { return false; });
    return std::move(b.done);
}

}  // namespace

t_or_comment sexp(const lexer& lx, Lex_buffer::t& lb) {
    // For `entry::one` the driver throws at the end of input, so the optional holds an item here.
    return *single(lx, lb, detail::entry::one);
}

std::optional<t_or_comment> sexp_opt(const lexer& lx, Lex_buffer::t& lb) {
    return single(lx, lb, detail::entry::opt);
}

std::vector<t_or_comment> sexps(const lexer& lx, Lex_buffer::t& lb) {
    return all(lx, lb, scheme::relative);
}

std::vector<t_or_comment> sexps_abs(const lexer& lx, Lex_buffer::t& lb) {
    return all(lx, lb, scheme::absolute);
}

std::vector<t_or_comment> rev_sexps(const lexer& lx, Lex_buffer::t& lb) {
    std::vector<t_or_comment> out = sexps(lx, lb);
    std::reverse(out.begin(), out.end());
    return out;
}

}  // namespace parenlib::Parser_with_layout
