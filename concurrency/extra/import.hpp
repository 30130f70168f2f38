#pragma once

// What the extra layer's own modules see (`using namespace nimbic::Nimbic_extra::Import;`):
// the Unix side's import without the kernel's scheduling shortcuts, then the Unix side's
// umbrella, whose names win. Not part of `nimbic::Std`.

#include "concurrency/unix/import.hpp"
#include "concurrency/unix/std.hpp"

namespace nimbic::Nimbic_extra::Import {

using namespace Nimbic_unix::Shared_import;
using namespace Nimbic_unix::Std;

}  // namespace nimbic::Nimbic_extra::Import
