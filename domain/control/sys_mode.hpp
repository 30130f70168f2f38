#pragma once

// The mode a system runs in. Forms: the atom "Production" or "Test" (also read with a
// lower-case first letter), one byte 0 or 1.

#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"

namespace tolvar::Sys_mode {

enum class t { Production, Test };

constexpr auto describe(parenlib::tag<t>) {
    return parenlib::enumeration<t>("sys_mode.t", "Production", "Test");
}

PARENLIB_SEXP_CONVERTERS(t);

}  // namespace tolvar::Sys_mode
