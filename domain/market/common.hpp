#pragma once

// Free values that the domain's prelude and namespace offer unqualified.

namespace tolvar::Common {

// A number of basis points as a fraction.
inline constexpr double bp(double x) {
    return x / 10000.0;
}

}  // namespace tolvar::Common
