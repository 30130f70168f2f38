#pragma once

// A reduced view of the pair and triple modules: pairs whole, triples by `create` and `get3`.

#include "base/plinth/lib/containers/tuple.hpp"

namespace plinth::Space_safe_tuple {
namespace T2 = Tuple::T2;
namespace T3 {
using Tuple::T3::create;
using Tuple::T3::get3;
using Tuple::T3::t;
}  // namespace T3
}  // namespace plinth::Space_safe_tuple
