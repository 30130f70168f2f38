#pragma once

// The description that plinth's `Comparable::Make`, `Hashable::Make` and `Sexpable` builders
// take, made of a module's own functions, so that a module names them once:
//
//   using description = Module_description<t, compare, sexp_of_t, t_of_sexp, hash>;
//
// The functions are named rather than found by lookup: a module's `t` is often an alias of a
// standard type (a `std::variant`), whose namespace is not the module's. `hash` may be left out
// when the type has none.

#include <cstdint>
#include <type_traits>

#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"

namespace tolvar {

template <typename T, int (*Compare)(const T&, const T&), parenlib::Sexp::t (*Sexp_of)(const T&),
          T (*Of_sexp)(const parenlib::Sexp::t&, parenlib::tag<T>),
          int64_t (*Hash)(const T&) = nullptr>
struct Module_description {
    using t = T;
    static int compare(const T& a, const T& b) { return Compare(a, b); }
    // Compared as template arguments: under the sanitizers a function's address may be null, so
    // `Hash != nullptr` is not a constant expression.
    static int64_t
    hash(const T& x) requires(!std::is_same_v<std::integral_constant<decltype(Hash), Hash>,
                                              std::integral_constant<decltype(Hash), nullptr>>) {
        return Hash(x);
    }
    static parenlib::Sexp::t sexp_of_t(const T& x) { return Sexp_of(x); }
    static T t_of_sexp(const parenlib::Sexp::t& s) { return Of_sexp(s, {}); }
};

// An enumeration ordered and hashed by its declaration (the first constructor least, hashing to
// 0), which a module brings in under its own names: `using Declared_order::compare;`.
namespace Declared_order {
template <typename E>
requires std::is_enum_v<E>
int compare(const E& a, const E& b) {
    return a == b ? 0 : (a < b ? -1 : 1);
}
template <typename E>
requires std::is_enum_v<E> int64_t hash(const E& e) {
    return static_cast<int64_t>(e);
}
}  // namespace Declared_order

}  // namespace tolvar

// The text forms of a module whose text is the machine form of its S-expression, read back
// through the S-expression reader (plinth's `Sexpable::To_stringable` over the description
// `D`). Macros, because they name the module's own `to_string` and `of_string`:
//   header:                                     TOLVAR_TEXT_FORMS(t);
//   .cpp (includes core/sexpable.hpp):          TOLVAR_SEXP_TEXT_FORMS(t, description)
#define TOLVAR_TEXT_FORMS(T)                                                                       \
    std::string to_string(const T& x);                                                             \
    T of_string(std::string_view s)

#define TOLVAR_SEXP_TEXT_FORMS(T, D)                                                               \
    std::string to_string(const T& x) {                                                            \
        return plinth::Sexpable::To_stringable<D>::to_string(x);                                   \
    }                                                                                              \
    T of_string(std::string_view s) {                                                              \
        return plinth::Sexpable::To_stringable<D>::of_string(s);                                   \
    }
