#pragma once

// Integer-only comparisons, one machine comparison each. The operators (>=, <=, ==, >, <, !=)
// are the language's own on `int64_t`; this module adds the named ones.

#include <cstdint>

namespace plinth::Int_replace_polymorphic_compare {

constexpr bool equal(int64_t a, int64_t b) noexcept {
    return a == b;
}
// -1, 0 or 1.
constexpr int compare(int64_t a, int64_t b) noexcept {
    return (a > b) - (a < b);
}
constexpr int64_t min(int64_t a, int64_t b) noexcept {
    return a <= b ? a : b;
}
constexpr int64_t max(int64_t a, int64_t b) noexcept {
    return a >= b ? a : b;
}

}  // namespace plinth::Int_replace_polymorphic_compare
