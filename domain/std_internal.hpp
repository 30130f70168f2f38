#pragma once

// The domain library's private prelude: the direction and pair types, the pairs' `get` and
// `@<`, the marked floats' operators and `bp`.

#include "domain/common.hpp"
#include "domain/dir.hpp"
#include "domain/dirpair.hpp"
#include "domain/mfloat.hpp"

namespace tolvar::Std_internal {
using namespace Dir::Export;
using namespace Dirpair::Export;
using namespace Dirpair::Operators;
using namespace Mfloat::Operators;
using Common::bp;
}  // namespace tolvar::Std_internal
