/*
 * Runs the shared grammar driver over a lexer's tokens and keeps plain values without layout. Each
 * run sets up a builder, an assembler that completes items into the builder's list, and a
 * predicate that tells the driver when to stop. Sexp comments at the top level leave empty items
 * in that list, which are skipped when values are handed out.
 */
#include "base/sexp/layout/grammar.hpp"

#include <algorithm>

#include "base/sexp/layout/grammar_driver.hpp"

namespace parenlib::Parser {

namespace {

using Type_with_layout::detail::forget_build;

// The values among the completed top-level items, in input order.
std::vector<Sexp::t> values(std::vector<forget_build::item>& done) {
    std::vector<Sexp::t> out;
    out.reserve(done.size());
    for (auto& x : done) {
        if (x) {
            out.push_back(std::move(*x));
        }
    }
    return out;
}

std::optional<Sexp::t> single(const lexer& lx, Lex_buffer::t& lb, detail::entry e) {
    forget_build b;
    Type_with_layout::detail::assembler<forget_build> a(b,
                                                        Type_with_layout::detail::scheme::absolute);
    // Top-level sexp comments complete as absent items; only a value ends the entry.
    const bool found =
        detail::drive(lx, lb, a, e, [&] { return !b.done.empty() && b.done.back().has_value(); });
    if (!found) {
        return std::nullopt;
    }
    // The predicate stops the run right after the first value, so that value is the last item.
    return std::move(b.done.back());
}

}  // namespace

Sexp::t sexp(const lexer& lx, Lex_buffer::t& lb) {
    // Relies on the driver raising, not returning false, when entry::one meets the end of input.
    return *single(lx, lb, detail::entry::one);
}

std::optional<Sexp::t> sexp_opt(const lexer& lx, Lex_buffer::t& lb) {
    return single(lx, lb, detail::entry::opt);
}

std::vector<Sexp::t> sexps(const lexer& lx, Lex_buffer::t& lb) {
    forget_build b;
    Type_with_layout::detail::assembler<forget_build> a(b,
                                                        Type_with_layout::detail::scheme::absolute);
    // The predicate never asks to stop, so the run goes on to the end of input.
    detail::drive(lx, lb, a, detail::entry::all, [] { return false; });
    return values(b.done);
}

std::vector<Sexp::t> rev_sexps(const lexer& lx, Lex_buffer::t& lb) {
    std::vector<Sexp::t> out = sexps(lx, lb);
    std::reverse(out.begin(), out.end());
    return out;
}

}  // namespace parenlib::Parser
