#pragma once

// What every integer module offers, described by `M` with `M::t` and the module's operations
// as static members: the constants, wrapping arithmetic, bit operations, cells, the
// comparison group with its keyed containers, hashing, and the float, text and S-expression
// forms. The conversions between integer kinds differ from module to module and are not part
// of it. A declaration only: nothing in the library is built on it.

#include <concepts>
#include <cstdint>
#include <string>

#include "base/plinth/lib/core/floatable.hpp"
#include "base/plinth/lib/core/sexpable.hpp"
#include "base/plinth/lib/core/stringable.hpp"

namespace plinth::Int_intf {

template <typename M>
concept S = Floatable::S<M> && Stringable::S<M> && Sexpable::S<M> &&
    requires(const typename M::t& x, typename M::t& cell, int64_t n) {
    { M::num_bits } -> std::convertible_to<int64_t>;
    { M::zero } -> std::convertible_to<typename M::t>;
    { M::one } -> std::convertible_to<typename M::t>;
    { M::minus_one } -> std::convertible_to<typename M::t>;
    { M::max_value } -> std::convertible_to<typename M::t>;
    { M::min_value } -> std::convertible_to<typename M::t>;

    { M::add(x, x) } -> std::same_as<typename M::t>;
    { M::sub(x, x) } -> std::same_as<typename M::t>;
    { M::mul(x, x) } -> std::same_as<typename M::t>;
    { M::div(x, x) } -> std::same_as<typename M::t>;
    { M::rem(x, x) } -> std::same_as<typename M::t>;
    { M::neg(x) } -> std::same_as<typename M::t>;
    { M::abs(x) } -> std::same_as<typename M::t>;
    { M::succ(x) } -> std::same_as<typename M::t>;
    { M::pred(x) } -> std::same_as<typename M::t>;

    { M::bit_and(x, x) } -> std::same_as<typename M::t>;
    { M::bit_or(x, x) } -> std::same_as<typename M::t>;
    { M::bit_xor(x, x) } -> std::same_as<typename M::t>;
    { M::bit_not(x) } -> std::same_as<typename M::t>;
    { M::shift_left(x, n) } -> std::same_as<typename M::t>;
    { M::shift_right(x, n) } -> std::same_as<typename M::t>;
    { M::shift_right_logical(x, n) } -> std::same_as<typename M::t>;

    M::incr(cell);
    M::decr(cell);

    { M::compare(x, x) } -> std::same_as<int64_t>;
    { M::equal(x, x) } -> std::same_as<bool>;
    { M::min(x, x) } -> std::same_as<typename M::t>;
    { M::max(x, x) } -> std::same_as<typename M::t>;
    { M::ascending(x, x) } -> std::same_as<int64_t>;
    { M::descending(x, x) } -> std::same_as<int64_t>;
    { M::between(x, x, x) } -> std::same_as<bool>;
    M::comparator();

    { M::hash(x) } -> std::same_as<int64_t>;
    M::hashable();

    { M::to_string_hum(x) } -> std::same_as<std::string>;
};

}  // namespace plinth::Int_intf
