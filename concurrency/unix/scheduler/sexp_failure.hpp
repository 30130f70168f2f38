#pragma once

// The failures of the scheduler's records, whose values are S-expressions built on the spot.

#include <exception>
#include <string>

#include "base/sexp/core/sexp.hpp"

namespace nimbic::Sexp_failure {

// Raises the error of `message` and `value`.
[[noreturn]] void raise(std::string message, parenlib::Sexp::t value);
// Raises the error of `message` and the pair (exception being handled, value): the wrapping
// of failed checks.
[[noreturn]] void raise_current(std::string message, parenlib::Sexp::t value);
parenlib::Sexp::t sexp_of_exn(const std::exception_ptr& e);

}  // namespace nimbic::Sexp_failure
