#include "base/plinth/lib/core/no_polymorphic_compare.hpp"

#include <cstdint>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "base/plinth/lib/utility/string_id.hpp"

// A type with comparisons of its own, as functions of its namespace.
namespace owned {
struct t {
    int64_t x = 0;
};
inline int64_t compare(const t& a, const t& b) {
    return (a.x > b.x) - (a.x < b.x);
}
inline const t& max(const t& a, const t& b) {
    return compare(a, b) >= 0 ? a : b;
}
}  // namespace owned

namespace guarded {
using namespace plinth::No_polymorphic_compare;
// Whether an unqualified comparison of two T builds with the guard in scope.
template <typename T>
constexpr bool can_compare = requires(const T& a) {
    compare(a, a);
};
template <typename T>
constexpr bool can_lt = requires(const T& a) {
    lt(a, a);
};
template <typename T>
constexpr bool can_min = requires(const T& a) {
    min(a, a);
};
template <typename T>
constexpr bool can_max = requires(const T& a) {
    max(a, a);
};
}  // namespace guarded

namespace {

TEST(No_polymorphic_compare, generic_comparisons_do_not_build) {
    EXPECT_FALSE(guarded::can_compare<int64_t>);
    EXPECT_FALSE(guarded::can_compare<std::string>);
    EXPECT_FALSE(guarded::can_lt<double>);
    EXPECT_FALSE(guarded::can_max<int64_t>);
    // The standard library's own min and max, found with its types, do not win either.
    using pair = std::pair<int64_t, std::string>;
    EXPECT_FALSE(guarded::can_min<int64_t>);
    EXPECT_FALSE(guarded::can_min<std::string>);
    EXPECT_FALSE(guarded::can_max<std::string>);
    EXPECT_FALSE(guarded::can_min<pair>);
    EXPECT_FALSE(guarded::can_max<pair>);
    // A type's own comparison, found with the type, is still there.
    EXPECT_TRUE(guarded::can_compare<plinth::String_id::t>);
    EXPECT_TRUE(guarded::can_compare<owned::t>);
    EXPECT_TRUE(guarded::can_max<owned::t>);
}

}  // namespace
