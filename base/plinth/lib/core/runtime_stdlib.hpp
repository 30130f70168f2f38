#pragma once

// The C++ runtime's own standard library under its own names, for the rare code that needs a
// standard facility where the library's version of the same name is in scope.

#include <cstddef>  // declares the namespace

namespace plinth {

namespace Runtime_stdlib = ::std;

}  // namespace plinth
