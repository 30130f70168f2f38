#pragma once

// The platform's standard library as the base library sees it: its facilities under their own
// names (`Std_modules::vector`, `Std_modules::sort`), for the library's modules that extend or
// replace a standard facility of the same name, with the native integer's bounds.

#include <cstddef>  // declares the namespace
#include <cstdint>

namespace plinth::Std_modules {

using namespace ::std;

// The largest and the smallest native integer (63 bits).
inline constexpr int64_t max_int = (int64_t{1} << 62) - 1;
inline constexpr int64_t min_int = -(int64_t{1} << 62);

}  // namespace plinth::Std_modules
