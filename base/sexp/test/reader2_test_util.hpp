#pragma once

// Helpers of the second reader's tests: the outcome of a call as text, either its value or
// the Failure it raised.

#include <string>

#include "base/sexp/exception.hpp"
#include "base/sexp/lex_buffer.hpp"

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

}  // namespace parenlib::test
