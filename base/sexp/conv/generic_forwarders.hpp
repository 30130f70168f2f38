#pragma once

// The forwarders of `forwarders.hpp` for a generic type, defined in the header since their
// callers instantiate them: the template parameters in parentheses, then the type.
//
//   PARENLIB_GENERIC_SEXP_CONVERTERS((typename Name, typename D), t<Name, D>)
// gives `sexp_of_t(const t<Name, D>&)` and `t_of_sexp<Name, D>(s)` (no tag: callers name the
// parameters).

#include "base/sexp/core/conv.hpp"

#define PARENLIB_GENERIC_PARAMS(...) __VA_ARGS__

#define PARENLIB_GENERIC_SEXP_CONVERTERS(PARAMS, ...)                                              \
    template <PARENLIB_GENERIC_PARAMS PARAMS>                                                      \
    parenlib::Sexp::t sexp_of_t(const __VA_ARGS__& x) {                                            \
        return parenlib::derived_sexp_of(x);                                                       \
    }                                                                                              \
    template <PARENLIB_GENERIC_PARAMS PARAMS>                                                      \
    __VA_ARGS__ t_of_sexp(const parenlib::Sexp::t& s) {                                            \
        return parenlib::derived_of_sexp<__VA_ARGS__>(s);                                          \
    }
