#pragma once

// The text form of a value: the machine form of its S-expression, and its parse.

#include <string>

#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/printer.hpp"

namespace tolvar_curses::Text_form {

template <typename T>
std::string to_string(const T& v) {
    return parenlib::Sexp::to_string_mach(parenlib::sexp_of(v));
}

// "of_string failed on %s with %s" for a text that is not one S-expression of a T.
template <typename T>
T of_string(const std::string& s) {
    return parenlib::Conv::of_string__of__of_sexp(
        [](const parenlib::Sexp::t& x) { return parenlib::of_sexp<T>(x); })(s);
}

}  // namespace tolvar_curses::Text_form
