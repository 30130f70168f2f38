#pragma once

// What the Unix side's modules may open (`using namespace nimbic::Nimbic_unix::Import;`): the
// kernel's umbrella, the or-error `ok_exn` and the kernel's configuration and debug modules.
// `Shared_import` is all of it but the kernel's four scheduling shortcuts, for a layer that
// takes the Unix side's instead (a using-directive cannot hide a name). Not part of any `Std`.

#include "base/plinth/lib/core/or_error.hpp"
#include "concurrency/kernel/core/config.hpp"
#include "concurrency/kernel/core/debug.hpp"
#include "concurrency/kernel/std.hpp"

namespace nimbic::Nimbic_unix::Shared_import {

using namespace Nimbic_kernel::Shared_std;
using plinth::Or_error::ok_exn;
namespace Config = nimbic::Config;
namespace Debug = nimbic::Debug;

}  // namespace nimbic::Nimbic_unix::Shared_import

namespace nimbic::Nimbic_unix::Import {

using namespace Shared_import;
using namespace Nimbic_kernel::Std;

}  // namespace nimbic::Nimbic_unix::Import
