#pragma once

// What a set of comparison operations on one type offers, described by `M` with `M::t`:
// `equal`, `compare` (negative, zero or positive), `min` and `max` as static members. The six
// operators are the language's own on `t`, which such a set orders the way they do. A
// declaration only: nothing in the library is built on it.

#include <concepts>

namespace plinth::Polymorphic_compare_intf {

template <typename M>
concept S = std::totally_ordered<typename M::t> && requires(const typename M::t& a) {
    { M::equal(a, a) } -> std::same_as<bool>;
    { M::compare(a, a) } -> std::signed_integral;
    { M::min(a, a) } -> std::convertible_to<typename M::t>;
    { M::max(a, a) } -> std::convertible_to<typename M::t>;
};

}  // namespace plinth::Polymorphic_compare_intf
