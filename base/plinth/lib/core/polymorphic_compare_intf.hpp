#pragma once

// What a set of comparisons that replaces the structural one offers, described by `M` with
// `M::t`: the six operators (the type's own `>= <= == > < !=`), `equal`, `compare` (-1, 0 or
// 1), `min` and `max`. `Int_replace_polymorphic_compare` is such a set for native integers.

#include <concepts>

namespace plinth::Polymorphic_compare_intf {

template <typename M>
concept S = std::totally_ordered<typename M::t> && requires(const typename M::t& x) {
    { M::equal(x, x) } -> std::same_as<bool>;
    { M::compare(x, x) } -> std::convertible_to<int>;
    { M::min(x, x) } -> std::same_as<typename M::t>;
    { M::max(x, x) } -> std::same_as<typename M::t>;
};

}  // namespace plinth::Polymorphic_compare_intf
