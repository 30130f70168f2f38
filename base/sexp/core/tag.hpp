#pragma once

// The type-naming tag of the converter kit, apart so that a header that only declares a reader
// needs none of the converters.

namespace parenlib {

// Names a type in an argument, so a reader can be found by argument-dependent lookup.
template <typename T>
struct tag {};

}  // namespace parenlib
