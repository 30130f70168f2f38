#pragma once

// Scanning S-expressions from a lexing buffer with the second reader: one, all, or a fold
// over them. Each call makes one plain lexer, over the caller's text buffer when given
// (emptied first; pass one when reading often, so no buffer is made per call). Failures of
// the lexer, of the grammar and of the caller's function end the scan and
// propagate. The single-value scans read nothing after the value, so repeated calls on one
// lexing buffer read consecutive S-expressions.

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/sexp/core/sexp.hpp"
#include "base/sexp/layout/grammar.hpp"
#include "base/sexp/layout/lex_buffer.hpp"
#include "base/sexp/layout/lexer.hpp"

namespace parenlib::Pre_sexp {

struct scan_options {
    // The text buffer for the decoded text of quoted atoms; none: a new one.
    std::string* buf = nullptr;
};

// Comments, then one S-expression.
Sexp::t scan_sexp(Lex_buffer::t& lb, const scan_options& o = {});
// All S-expressions up to the end of input, in input order / last first.
std::vector<Sexp::t> scan_sexps(Lex_buffer::t& lb, const scan_options& o = {});
std::vector<Sexp::t> scan_rev_sexps(Lex_buffer::t& lb, const scan_options& o = {});

// The plain lexer over `o.buf`, or over a new buffer of capacity 128.
Parser::lexer get_main_buf(const scan_options& o = {});

// f(...f(f(init, s1), s2)..., sn) over the S-expressions in input order.
template <typename A, typename F>
A scan_fold_sexps(Lex_buffer::t& lb, A init, F f, const scan_options& o = {});
// Calls f on each S-expression in input order.
template <typename F>
void scan_iter_sexps(Lex_buffer::t& lb, F f, const scan_options& o = {});
// f of each S-expression, in input order.
template <typename F>
auto scan_sexps_conv(Lex_buffer::t& lb, F f, const scan_options& o = {});

// ---- implementation ----

template <typename A, typename F>
A scan_fold_sexps(Lex_buffer::t& lb, A init, F f, const scan_options& o) {
    const Parser::lexer lx = get_main_buf(o);
    A acc = std::move(init);
    while (std::optional<Sexp::t> s = Parser::sexp_opt(lx, lb)) {
        acc = f(std::move(acc), std::move(*s));
    }
    return acc;
}

template <typename F>
void scan_iter_sexps(Lex_buffer::t& lb, F f, const scan_options& o) {
    scan_fold_sexps(
        lb, std::monostate{},
        [&f](std::monostate, Sexp::t s) {
            f(std::move(s));
            return std::monostate{};
        },
        o);
}

template <typename F>
auto scan_sexps_conv(Lex_buffer::t& lb, F f, const scan_options& o) {
    using R = std::decay_t<std::invoke_result_t<F&, Sexp::t>>;
    return scan_fold_sexps(
        lb, std::vector<R>{},
        [&f](std::vector<R> acc, Sexp::t s) {
            acc.push_back(f(std::move(s)));
            return acc;
        },
        o);
}

}  // namespace parenlib::Pre_sexp

// The scans are also members of the public S-expression module.
namespace parenlib::Sexp {
using Pre_sexp::scan_fold_sexps;
using Pre_sexp::scan_iter_sexps;
using Pre_sexp::scan_rev_sexps;
using Pre_sexp::scan_sexp;
using Pre_sexp::scan_sexps;
using Pre_sexp::scan_sexps_conv;
}  // namespace parenlib::Sexp
