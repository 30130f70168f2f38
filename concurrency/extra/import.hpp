#pragma once

// What the extra layer's own modules see (`using namespace nimbic::Nimbic_extra::Import;`):
// the kernel's names with the or-error `ok_exn` and the kernel's configuration and debug
// modules, then the Unix side's umbrella, whose names win. Not part of `nimbic::Std`.

#include "base/plinth/lib/core/or_error.hpp"
#include "concurrency/kernel/core/config.hpp"
#include "concurrency/kernel/core/debug.hpp"
#include "concurrency/kernel/std.hpp"
#include "concurrency/unix/std.hpp"

namespace nimbic::Nimbic_extra::Import {

using namespace Nimbic_kernel::Shared_std;
using plinth::Or_error::ok_exn;
namespace Config = nimbic::Config;
namespace Debug = nimbic::Debug;

using namespace Nimbic_unix::Std;

}  // namespace nimbic::Nimbic_extra::Import
