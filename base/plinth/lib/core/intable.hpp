#pragma once

// Types convertible to and from a native integer, described by `D` with `D::t`, `D::of_int`
// and `D::to_int`.

#include <concepts>
#include <cstdint>

namespace plinth::Intable {

template <typename D>
concept S = requires(int64_t n, const typename D::t& v) {
    { D::of_int(n) } -> std::convertible_to<typename D::t>;
    { D::to_int(v) } -> std::same_as<int64_t>;
};

}  // namespace plinth::Intable
