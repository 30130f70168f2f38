#pragma once

// Types convertible to and from a float, described by `D` with `D::t`, `D::of_float` and
// `D::to_float`.

#include <concepts>

namespace plinth::Floatable {

template <typename D>
concept S = requires(double f, const typename D::t& v) {
    { D::of_float(f) } -> std::convertible_to<typename D::t>;
    { D::to_float(v) } -> std::same_as<double>;
};

}  // namespace plinth::Floatable
