#pragma once

// What intervals need of their bound, described by `D` with `D::t`: `compare` and the six
// predicates `ge le eq gt lt ne` (for `>= <= = > < <>`), all of one total order.

#include <concepts>

namespace plinth::Interval_intf {

template <typename D>
concept Bound = requires(const typename D::t& a) {
    { D::compare(a, a) } -> std::convertible_to<int>;
    { D::ge(a, a) } -> std::same_as<bool>;
    { D::le(a, a) } -> std::same_as<bool>;
    { D::eq(a, a) } -> std::same_as<bool>;
    { D::gt(a, a) } -> std::same_as<bool>;
    { D::lt(a, a) } -> std::same_as<bool>;
    { D::ne(a, a) } -> std::same_as<bool>;
};

}  // namespace plinth::Interval_intf
