#pragma once

// What an id kind offers, described by `M` with `M::t` and the kind's operations as static
// members: `create`, the conversions to and from integers and text, and the S-expression
// converters. A declaration only: `Unique_id::Int<Tag>` and `Unique_id::Int63<Tag>` satisfy it.

#include <concepts>
#include <cstdint>

#include "base/plinth/lib/core/sexpable.hpp"
#include "base/plinth/lib/core/stringable.hpp"

namespace plinth::Unique_id_intf {

template <typename M>
concept S = Sexpable::S<M> && Stringable::S<M> && requires(const typename M::t& id, int64_t n) {
    { M::create() } -> std::same_as<typename M::t>;
    { M::of_int(n) } -> std::same_as<typename M::t>;
    { M::to_int(id) } -> std::same_as<int64_t>;
};

}  // namespace plinth::Unique_id_intf
