#pragma once

// Raising a conversion error from an S-expression reader of this library.

#include <exception>
#include <string>

#include "base/sexp/exception.hpp"
#include "base/sexp/of_sexp_error.hpp"
#include "base/sexp/sexp.hpp"

namespace plinth::detail {

// Raises `Of_sexp_error` carrying `Failure` of `message` and the very node `sexp`.
[[noreturn]] inline void of_sexp_error(std::string message, const parenlib::Sexp::t& sexp) {
    throw parenlib::Conv::Of_sexp_error(
        std::make_exception_ptr(parenlib::Failure(std::move(message))), sexp);
}

}  // namespace plinth::detail
