#pragma once

// Lazy values: the S-expression library's, under the base library's name for them.

#include "base/sexp/conv/lazy.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth::Plinth_lazy {

using parenlib::Lazy::t;
using Undefined = parenlib::Lazy::Undefined;
using parenlib::Lazy::force_val;
using parenlib::Lazy::lazy_from_fun;
using parenlib::Lazy::lazy_from_val;
using parenlib::Lazy::lazy_is_val;
using parenlib::Lazy::sexp_of_t;
using parenlib::Lazy::t_of_sexp;

}  // namespace plinth::Plinth_lazy
