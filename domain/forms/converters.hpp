#pragma once

// The converters and order of a domain type declared with `describe`, spelled once: the
// S-expression pair of base/sexp/conv/forwarders.hpp and `compare`, the declaration's order
// (domain/forms/record_compare.hpp: a record's fields, an enumeration's constructors).
//
//   header, next to `describe`:                  TOLVAR_CONVERTERS(t);
//   .cpp (includes record_compare.hpp):          TOLVAR_DERIVED_CONVERTERS(t)
// A second type `name` of the namespace (`sexp_of_name`, `name_of_sexp`, `compare_name`):
//   TOLVAR_CONVERTERS_OF(name);  and  TOLVAR_DERIVED_CONVERTERS_OF(name)
// TOLVAR_DERIVED_COMPARE(t) alone where the S-expression pair is written by hand.

#include "base/sexp/conv/forwarders.hpp"

#define TOLVAR_CONVERTERS(T)                                                                       \
    PARENLIB_SEXP_CONVERTERS(T);                                                                   \
    int compare(const T& a, const T& b)

#define TOLVAR_CONVERTERS_OF(N)                                                                    \
    PARENLIB_SEXP_CONVERTERS_OF(N);                                                                \
    int compare_##N(const N& a, const N& b)

#define TOLVAR_DERIVED_COMPARE(T)                                                                  \
    int compare(const T& a, const T& b) {                                                          \
        return tolvar::Record_compare::derived(a, b);                                              \
    }

#define TOLVAR_DERIVED_CONVERTERS(T)                                                               \
    PARENLIB_DERIVED_SEXP_CONVERTERS(T)                                                            \
    TOLVAR_DERIVED_COMPARE(T)

#define TOLVAR_DERIVED_CONVERTERS_OF(N)                                                            \
    PARENLIB_DERIVED_SEXP_CONVERTERS_OF(N)                                                         \
    int compare_##N(const N& a, const N& b) {                                                      \
        return tolvar::Record_compare::derived(a, b);                                              \
    }
