#pragma once

// The mode a system runs in. Forms: the atom "Production" or "Test" (also read with a
// lower-case first letter), one byte 0 or 1.

#include "base/sexp/sexp.hpp"
#include "base/sexp/tag.hpp"
#include "base/sexp/variant.hpp"

namespace tolvar::Sys_mode {

enum class t { Production, Test };

constexpr auto describe(parenlib::tag<t>) {
    return parenlib::enumeration<t>("sys_mode.t", "Production", "Test");
}

parenlib::Sexp::t sexp_of_t(const t& m);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});

}  // namespace tolvar::Sys_mode
