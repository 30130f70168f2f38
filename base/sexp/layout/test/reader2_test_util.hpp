#pragma once

// Helpers of the second reader's tests: the outcome of a call as text, either its value or
// the Failure it raised.

#include <cstddef>
#include <string>

#include "base/sexp/core/exception.hpp"
#include "base/sexp/layout/lex_buffer.hpp"

namespace parenlib::test {

// f(), or "Failure: " and the message when f raises Failure.
template <typename F>
std::string outcome(F f) {
    try {
        return f();
    } catch (const Failure& e) {
        return "Failure: " + e.message();
    }
}

// n sexp comments in a row, then n + 1 atoms: "#;#;...x x ... y". The comments nest n deep
// and discard every x; y is the one value.
inline std::string sexp_comment_chain(std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
        text += "#;";
    }
    for (std::size_t i = 0; i < n; ++i) {
        text += "x ";
    }
    return text + "y";
}

}  // namespace parenlib::test
