#pragma once

// The number description of an integer module of the base library, for the verified types of
// the integer units: the module's own operations, containers and binary form.

#include <string_view>

#include "base/plinth/lib/containers/comparable.hpp"
#include "base/wirepack/lib/bin.hpp"

// Defines `struct number` in the current namespace over the module `M` (a namespace of the
// base library), named `NAME` in check messages and written in the binary form `FORM`.
#define PLINTH_EXTENDED_INT_NUMBER(M, NAME, FORM)                                                  \
    struct number {                                                                                \
        using t = M::t;                                                                            \
        using Bin = FORM;                                                                          \
        static constexpr std::string_view module_name = NAME;                                      \
        static constexpr t zero = 0;                                                               \
        static int compare(t a, t b) { return static_cast<int>(M::compare(a, b)); }                \
        static int64_t hash(t x) { return M::hash(x); }                                            \
        static double to_float(t x) { return M::to_float(x); }                                     \
        static t of_float(double x) { return M::of_float(x); }                                     \
        static std::string to_string(t x) { return M::to_string(x); }                              \
        static t of_string(std::string_view s) { return M::of_string(s); }                         \
        static ::parenlib::Sexp::t sexp_of_t(t x) { return M::sexp_of_t(x); }                      \
        static t t_of_sexp(const ::parenlib::Sexp::t& s) { return M::t_of_sexp(s); }               \
        template <typename D>                                                                      \
        using Comparisons = ::plinth::Comparable::Make_common<D>;                                  \
        using Comparable = ::plinth::Comparable::Make<M::description>;                             \
        static const auto& hashable() { return M::hashable(); }                                    \
        template <typename V>                                                                      \
        using table = M::Table::t<V>;                                                              \
        using Hash_set = M::Hash_set;                                                              \
        using Hash_queue = M::Hash_queue;                                                          \
        using Hash_heap = M::Hash_heap;                                                            \
    };
