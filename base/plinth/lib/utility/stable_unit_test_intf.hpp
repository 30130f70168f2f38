#pragma once

// What the checker of frozen forms (`Stable_unit_test::Make<D>`) needs of its description `D`:
// `D::t` with its S-expression converters, `D::Bin_io` (its nine binary converters),
// `D::equal`, and `D::examples()`, a sequence of examples each holding a value, the exact text
// of its S-expression and the exact bytes of its binary form. `S` is what the checker gives:
// its two labelled checks, "sexp" then "bin_io".

#include <concepts>
#include <cstdint>
#include <string>
#include <vector>

#include "base/plinth/lib/core/sexpable.hpp"

namespace plinth::Stable_unit_test {
struct check;
}  // namespace plinth::Stable_unit_test

namespace plinth::Stable_unit_test_intf {

template <typename D>
concept Arg = Sexpable::S<D> && requires(const typename D::t& v) {
    { D::equal(v, v) } -> std::same_as<bool>;
    { D::Bin_io::bin_size_t(v) } -> std::convertible_to<int64_t>;
    { D::examples().front().value } -> std::convertible_to<const typename D::t&>;
    { D::examples().front().sexp } -> std::convertible_to<std::string>;
    { D::examples().front().bytes } -> std::convertible_to<std::string>;
};

template <typename M>
concept S = requires {
    { M::tests() } -> std::same_as<std::vector<Stable_unit_test::check>>;
};

}  // namespace plinth::Stable_unit_test_intf
