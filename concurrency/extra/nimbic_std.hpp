#pragma once

// The whole concurrency library as programs see it (`using namespace nimbic::Std;`): the
// kernel's umbrella, then the Unix side's, then the extra layer's. The only names two of them
// export, `schedule`, `schedule_`, `within` and `within_`, are the Unix side's.

#include "concurrency/extra/std.hpp"
#include "concurrency/kernel/std.hpp"
#include "concurrency/unix/std.hpp"

namespace nimbic::Std {

using namespace Nimbic_kernel::Shared_std;
using namespace Nimbic_unix::Std;
using namespace Nimbic_extra::Std;

}  // namespace nimbic::Std
