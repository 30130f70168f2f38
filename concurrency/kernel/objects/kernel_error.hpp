#pragma once

#include <exception>
#include <string>

#include "base/sexp/core/sexp.hpp"

namespace nimbic::Kernel_error {

// Raises the error `message` whose value is the pair of `e`'s form and `s`.
[[noreturn]] void failwiths_exn_and(std::string message, std::exception_ptr e, parenlib::Sexp::t s);

}  // namespace nimbic::Kernel_error
