#pragma once

// Types with a text form. A module is described to generic code by a description type `D`
// with `D::t`, `D::of_string` (text to value; may raise) and `D::to_string` (value to text).

#include <concepts>
#include <string>
#include <string_view>

namespace plinth::Stringable {

template <typename D>
concept S = requires(std::string_view text, const typename D::t& v) {
    { D::of_string(text) } -> std::convertible_to<typename D::t>;
    { D::to_string(v) } -> std::convertible_to<std::string>;
};

}  // namespace plinth::Stringable
