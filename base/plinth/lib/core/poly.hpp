#pragma once

// Structural comparison: one set of comparison functions for values of any type that has a
// total order. The customisation point is the value type's `operator<=>`: a type takes part by
// defining (or defaulting) it. An unordered result (a NaN) counts as below every ordered value
// and equal to another unordered one, so the order stays total for the containers.

#include <compare>
#include <concepts>

namespace plinth::Polymorphic_compare {

// Negative when `a` is smaller, zero when the two are equal, positive when `a` is greater.
template <std::three_way_comparable T>
int compare(const T& a, const T& b) {
    auto c = a <=> b;
    if (c < 0) {
        return -1;
    }
    if (c > 0) {
        return 1;
    }
    if (c == 0) {
        return 0;
    }
    // Unordered: only a value that is not equal to itself (a NaN) gets here.
    bool a_unordered = !(a == a);
    bool b_unordered = !(b == b);
    if (a_unordered && b_unordered) {
        return 0;
    }
    return a_unordered ? -1 : 1;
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
