#pragma once

// Structural comparison: one set of comparison functions for values of any type that has a
// total order. The customisation point is the value type's `operator<=>`: a type takes part by
// defining (or defaulting) it. A float NaN counts as below every ordered value and equal to
// another NaN, so the order stays total for the containers. Pairs, tuples, options, variants
// and sequences that may hold a float are compared position by position under that rule, and
// so are records declared with their fields (`describe`), field by field in declaration order.
// Another type whose `<=>` may answer unordered is refused at compile time: its members cannot
// be reached, and no order of whole values that may be unordered is total.

#include <compare>
#include <concepts>
#include <cstddef>
#include <iterator>
#include <optional>
#include <ranges>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/sexp/core/tag.hpp"

namespace plinth::Polymorphic_compare {

namespace detail {

// Whether `<=>` on T may answer unordered, through a float somewhere inside it.
template <typename T>
constexpr bool may_be_unordered() {
    if constexpr (std::three_way_comparable<T>) {
        using R = std::compare_three_way_result_t<T>;
        return !std::is_same_v<R, std::strong_ordering> && !std::is_same_v<R, std::weak_ordering>;
    } else {
        return false;
    }
}

template <typename T>
inline constexpr bool is_optional = false;
template <typename U>
inline constexpr bool is_optional<std::optional<U>> = true;

template <typename T>
concept tuple_like = requires {
    std::tuple_size<T>::value;
};

// A record declared with its fields, found by argument-dependent lookup as the converters find it.
template <typename T>
concept declared_record = requires {
    describe(parenlib::tag<T>{}).fields;
};

template <typename>
inline constexpr bool reachable = false;

template <typename T>
int of_ordering(T c) {
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

template <typename T>
int compare_value(const T& a, const T& b);

template <typename T, std::size_t... I>
int compare_elements(const T& a, const T& b, std::index_sequence<I...>) {
    int c = 0;
    // Left to right; the first difference decides.
    (void)((c = compare_value(std::get<I>(a), std::get<I>(b)), c == 0) && ...);
    return c;
}

template <typename T, std::size_t... I>
int compare_alternatives(const T& a, const T& b, std::index_sequence<I...>) {
    int c = 0;
    (void)((a.index() == I && (c = compare_value(std::get<I>(a), std::get<I>(b)), true)) || ...);
    return c;
}

template <typename T>
int compare_fields(const T& a, const T& b) {
    static constexpr auto declaration = describe(parenlib::tag<T>{});
    int c = 0;
    std::apply(
        [&](const auto&... field) {
            (void)((c = compare_value(a.*(field.member), b.*(field.member)), c == 0) && ...);
        },
        declaration.fields);
    return c;
}

template <typename T>
int compare_value(const T& a, const T& b) {
    if constexpr (!std::three_way_comparable<T>) {
        // An element ordered by `<` alone, as the standard containers order it.
        return a < b ? -1 : (b < a ? 1 : 0);
    } else if constexpr (!may_be_unordered<T>()) {
        return of_ordering(a <=> b);
    } else if constexpr (std::is_floating_point_v<T>) {
        const bool a_nan = a != a;
        const bool b_nan = b != b;
        if (a_nan || b_nan) {
            return a_nan && b_nan ? 0 : (a_nan ? -1 : 1);
        }
        return of_ordering(a <=> b);
    } else if constexpr (is_optional<T>) {
        if (a.has_value() != b.has_value()) {
            return a.has_value() ? 1 : -1;
        }
        return a.has_value() ? compare_value(*a, *b) : 0;
    } else if constexpr (requires { std::variant_size<T>::value; }) {
        // A value left without one (its index the largest) sorts first.
        const std::size_t i = a.index() + 1;
        const std::size_t j = b.index() + 1;
        if (i != j) {
            return i < j ? -1 : 1;
        }
        return compare_alternatives(a, b, std::make_index_sequence<std::variant_size_v<T>>{});
    } else if constexpr (std::ranges::input_range<const T>) {
        auto i = std::ranges::begin(a);
        auto j = std::ranges::begin(b);
        const auto a_end = std::ranges::end(a);
        const auto b_end = std::ranges::end(b);
        for (; i != a_end && j != b_end; ++i, ++j) {
            if (int c = compare_value(*i, *j)) {
                return c;
            }
        }
        // A prefix sorts first.
        return i == a_end ? (j == b_end ? 0 : -1) : 1;
    } else if constexpr (tuple_like<T>) {
        return compare_elements(a, b, std::make_index_sequence<std::tuple_size_v<T>>{});
    } else if constexpr (declared_record<T>) {
        return compare_fields(a, b);
    } else {
        static_assert(reachable<T>,
                      "a type whose <=> may answer unordered is compared through its fields: "
                      "declare them with describe");
    }
}

}  // namespace detail

// Negative when `a` is smaller, zero when the two are equal, positive when `a` is greater.
template <std::three_way_comparable T>
int compare(const T& a, const T& b) {
    return detail::compare_value(a, b);
}

template <std::three_way_comparable T>
bool lt(const T& a, const T& b) {
    return compare(a, b) < 0;
}
template <std::three_way_comparable T>
bool le(const T& a, const T& b) {
    return compare(a, b) <= 0;
}
template <std::three_way_comparable T>
bool gt(const T& a, const T& b) {
    return compare(a, b) > 0;
}
template <std::three_way_comparable T>
bool ge(const T& a, const T& b) {
    return compare(a, b) >= 0;
}
// `=`: structural equality, exactly `compare` giving zero.
template <std::three_way_comparable T>
bool eq(const T& a, const T& b) {
    return compare(a, b) == 0;
}
// `<>`.
template <std::three_way_comparable T>
bool ne(const T& a, const T& b) {
    return compare(a, b) != 0;
}
// The very function `eq`.
template <std::three_way_comparable T>
inline constexpr bool (*equal)(const T&, const T&) = &eq<T>;

// `a` when a <= b, else `b`: a tie gives the first argument.
template <std::three_way_comparable T>
const T& min(const T& a, const T& b) {
    return le(a, b) ? a : b;
}
// `a` when a >= b, else `b`: a tie gives the first argument.
template <std::three_way_comparable T>
const T& max(const T& a, const T& b) {
    return ge(a, b) ? a : b;
}

}  // namespace plinth::Polymorphic_compare
