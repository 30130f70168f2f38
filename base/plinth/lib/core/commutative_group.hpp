#pragma once

// What a commutative group offers: a zero, addition and subtraction, with its converters. A
// declaration only: nothing in the library is built on it.

#include <concepts>

#include "base/sexp/core/sexp.hpp"

namespace plinth::Commutative_group {

template <typename D>
concept S = requires(const typename D::t& a, const parenlib::Sexp::t& s) {
    { D::zero } -> std::convertible_to<typename D::t>;
    { D::add(a, a) } -> std::same_as<typename D::t>;
    { D::sub(a, a) } -> std::same_as<typename D::t>;
    { D::sexp_of_t(a) } -> std::same_as<parenlib::Sexp::t>;
    { D::t_of_sexp(s) } -> std::same_as<typename D::t>;
};

}  // namespace plinth::Commutative_group
