/*
 * Turns the shape of a float module into a compile-time predicate: four smaller concepts are
 * tested first, then one requires-expression whose calls are type-checked but never run. Constants
 * need only convert to `M::t`, while most calls must return exactly the type named, so an `int`
 * where `int64_t` is asked fails. Satisfying it says nothing about the values computed, such as a
 * rounding direction or the treatment of NaN.
 */
#pragma once

// What a float module offers, described by `M` with `M::t` and the module's operations as
// static members: the constants, conversions to and from integers, rounding to integral
// floats and to native integers, arithmetic, the total order with its keyed containers, the
// tolerant comparisons, hashing, classification and the text forms. A declaration only:
// nothing in the library is built on it.

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "base/plinth/lib/core/floatable.hpp"
#include "base/plinth/lib/core/sexpable.hpp"
#include "base/plinth/lib/core/stringable.hpp"
#include "base/plinth/lib/numbers/float_robust_compare.hpp"

namespace plinth::Float_intf {

// A missing member or a wrong return type makes the concept false instead of stopping compilation.
// `x` is a const lvalue, so an operation taking `t&` does not qualify. A namespace cannot be a
// template argument, so a module written as one needs a struct with static members to stand for
// it.
template <typename M>
concept S = Floatable::S<M> && Stringable::S<M> && Sexpable::S<M> && Robustly_comparable::S<M> &&
    requires(const typename M::t& x, int64_t n) {
    { M::nan } -> std::convertible_to<typename M::t>;
    { M::infinity } -> std::convertible_to<typename M::t>;
    { M::negative_infinity } -> std::convertible_to<typename M::t>;
    { M::largest_value } -> std::convertible_to<typename M::t>;
    { M::smallest_value } -> std::convertible_to<typename M::t>;
    { M::zero } -> std::convertible_to<typename M::t>;
    { M::machine_epsilon } -> std::convertible_to<typename M::t>;
    { M::largest_finite } -> std::convertible_to<typename M::t>;
    { M::smallest_normal } -> std::convertible_to<typename M::t>;

    { M::of_int(n) } -> std::same_as<typename M::t>;
    { M::to_int(x) } -> std::same_as<int64_t>;
    { M::of_int64(n) } -> std::same_as<typename M::t>;
    { M::to_int64(x) } -> std::same_as<int64_t>;

    { M::round_down(x) } -> std::same_as<typename M::t>;
    { M::round_up(x) } -> std::same_as<typename M::t>;
    { M::round_towards_zero(x) } -> std::same_as<typename M::t>;
    { M::round_nearest(x) } -> std::same_as<typename M::t>;
    { M::round(x) } -> std::same_as<typename M::t>;
    { M::iround_towards_zero_exn(x) } -> std::same_as<int64_t>;
    { M::iround_down_exn(x) } -> std::same_as<int64_t>;
    { M::iround_up_exn(x) } -> std::same_as<int64_t>;
    { M::iround_nearest_exn(x) } -> std::same_as<int64_t>;
    { M::iround_towards_zero(x) } -> std::same_as<std::optional<int64_t>>;
    { M::iround_down(x) } -> std::same_as<std::optional<int64_t>>;
    { M::iround_up(x) } -> std::same_as<std::optional<int64_t>>;
    { M::iround_nearest(x) } -> std::same_as<std::optional<int64_t>>;

    { M::add(x, x) } -> std::same_as<typename M::t>;
    { M::sub(x, x) } -> std::same_as<typename M::t>;
    { M::scale(x, x) } -> std::same_as<typename M::t>;
    { M::neg(x) } -> std::same_as<typename M::t>;
    { M::abs(x) } -> std::same_as<typename M::t>;
    { M::mod_float(x, x) } -> std::same_as<typename M::t>;
    { M::frexp(x) } -> std::same_as<std::pair<typename M::t, int64_t>>;
    { M::ldexp(x, n) } -> std::same_as<typename M::t>;
    // Only has to compile: the result type is unconstrained, so code generic over this concept
    // cannot rely on its form.
    M::modf(x);

    { M::equal(x, x) } -> std::same_as<bool>;
    { M::compare(x, x) } -> std::same_as<int64_t>;
    { M::ascending(x, x) } -> std::same_as<int64_t>;
    { M::descending(x, x) } -> std::same_as<int64_t>;
    { M::min(x, x) } -> std::same_as<typename M::t>;
    { M::max(x, x) } -> std::same_as<typename M::t>;
    { M::min_inan(x, x) } -> std::same_as<typename M::t>;
    { M::max_inan(x, x) } -> std::same_as<typename M::t>;
    { M::between(x, x, x) } -> std::same_as<bool>;
    { M::hash(x) } -> std::same_as<int64_t>;
    // This and the next call must be valid with no arguments; what they return is not checked.
    M::comparator();
    M::hashable();

    // The result types of `classify` and `sign` are left open, unlike the predicates below, which
    // must give exactly `bool`.
    M::classify(x);
    M::sign(x);
    { M::is_nan(x) } -> std::same_as<bool>;
    { M::is_inf(x) } -> std::same_as<bool>;
    { M::is_finite(x) } -> std::same_as<bool>;

    { M::to_string_hum(x) } -> std::same_as<std::string>;
};

}  // namespace plinth::Float_intf
