#pragma once

// The signatures of the library's general-purpose kinds of type, in one place: types with a
// float form or an integer form, tolerant float comparisons, an S-expression form and a text
// form.

#include "base/plinth/lib/core/floatable.hpp"
#include "base/plinth/lib/core/intable.hpp"
#include "base/plinth/lib/core/sexpable.hpp"
#include "base/plinth/lib/core/stringable.hpp"
#include "base/plinth/lib/numbers/float_robust_compare.hpp"

namespace plinth::Interfaces {

namespace Floatable = ::plinth::Floatable;
namespace Intable = ::plinth::Intable;
namespace Robustly_comparable = ::plinth::Robustly_comparable;
namespace Sexpable = ::plinth::Sexpable;
namespace Stringable = ::plinth::Stringable;

}  // namespace plinth::Interfaces
