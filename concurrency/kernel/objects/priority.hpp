/*
 * A two-level priority with its text and s-expression forms.
 */
#pragma once

#include <string>

#include "base/sexp/core/sexp.hpp"

namespace nimbic::Priority {

enum class t { Normal, Low };

std::string to_string(t p);
parenlib::Sexp::t sexp_of_t(t p);

}  // namespace nimbic::Priority
