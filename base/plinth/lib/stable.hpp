#pragma once

// The frozen forms in one place: the conformance checker (`Unit_test`), the stable-format
// helpers, the version-1 container forms, and the `Stable` modules of the versioned types.

#include "base/plinth/lib/result.hpp"
#include "base/plinth/lib/span.hpp"
#include "base/plinth/lib/stable_containers.hpp"
#include "base/plinth/lib/stable_internal.hpp"
#include "base/plinth/lib/stable_unit_test.hpp"
#include "base/plinth/lib/string_id_bin.hpp"

namespace plinth::Stable {

template <typename D>
using Unit_test = Stable_unit_test::Make<D>;

using namespace Stable_internal;

namespace Set = Stable_containers::Set;
namespace Hashtbl = Stable_containers::Hashtbl;
namespace Hash_set = Stable_containers::Hash_set;
namespace Map = Stable_containers::Map;

namespace Result = ::plinth::Result::Stable;
namespace Span = ::plinth::Span::Stable;
namespace String_id = ::plinth::String_id::Stable;

}  // namespace plinth::Stable
