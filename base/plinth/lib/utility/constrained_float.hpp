#pragma once

// What a float-based type that must not mix with plain floats (times of day, absolute times)
// takes over from the float module, described by `M` with `M::t` and the operations as static
// members: the S-expression converters, the float's exact order, equality and hash, and the
// keyed containers' comparator and hashable record. A declaration only: nothing in the library
// is built on it.

#include <concepts>
#include <cstdint>

#include "base/plinth/lib/core/sexpable.hpp"

namespace plinth::Constrained_float {

template <typename M>
concept S = Sexpable::S<M> && requires(const typename M::t& x) {
    { M::compare(x, x) } -> std::convertible_to<int64_t>;
    { M::equal(x, x) } -> std::same_as<bool>;
    { M::hash(x) } -> std::convertible_to<int64_t>;
    M::comparator();
    M::hashable();
};

}  // namespace plinth::Constrained_float
