#pragma once

// The domain library's private prelude: the direction and pair types, the pairs' `get` and
// `@<`, the marked floats' operators and `bp`.

#include "domain/market/common.hpp"
#include "domain/market/dir.hpp"
#include "domain/market/dirpair.hpp"
#include "domain/market/mfloat.hpp"

namespace tolvar::Std_internal {
using namespace Dir::Export;
using namespace Dirpair::Export;
using namespace Dirpair::Operators;
using namespace Mfloat::Operators;
using Common::bp;
}  // namespace tolvar::Std_internal
