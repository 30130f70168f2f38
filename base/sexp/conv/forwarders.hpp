#pragma once

// A module whose type is declared with `describe` still offers its converters under its own
// names (callers write `M::sexp_of_t`, generic code finds them by argument-dependent lookup),
// defined in its .cpp as forwarders to the derived converters. The names are why these are
// macros: each spells the forwarders once, in the namespace where it stands.
//
//   header, next to `describe`:      PARENLIB_SEXP_CONVERTERS(t);
//   .cpp (includes conv.hpp):        PARENLIB_DERIVED_SEXP_CONVERTERS(t)
// A second type `name` of the namespace has `sexp_of_name` and `name_of_sexp` (no tag):
//   PARENLIB_SEXP_CONVERTERS_OF(name);  and  PARENLIB_DERIVED_SEXP_CONVERTERS_OF(name)

#include "base/sexp/core/tag.hpp"

#define PARENLIB_SEXP_CONVERTERS(T)                                                                \
    parenlib::Sexp::t sexp_of_t(const T& x);                                                       \
    T t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<T> = {})

#define PARENLIB_DERIVED_SEXP_CONVERTERS(T)                                                        \
    parenlib::Sexp::t sexp_of_t(const T& x) {                                                      \
        return parenlib::derived_sexp_of(x);                                                       \
    }                                                                                              \
    T t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<T>) {                                    \
        return parenlib::derived_of_sexp<T>(s);                                                    \
    }

#define PARENLIB_SEXP_CONVERTERS_OF(N)                                                             \
    parenlib::Sexp::t sexp_of_##N(const N& x);                                                     \
    N N##_of_sexp(const parenlib::Sexp::t& s)

#define PARENLIB_DERIVED_SEXP_CONVERTERS_OF(N)                                                     \
    parenlib::Sexp::t sexp_of_##N(const N& x) {                                                    \
        return parenlib::derived_sexp_of(x);                                                       \
    }                                                                                              \
    N N##_of_sexp(const parenlib::Sexp::t& s) {                                                    \
        return parenlib::derived_of_sexp<N>(s);                                                    \
    }
