#pragma once

// The whole concurrency library as programs see it (`using namespace nimbic::Std;`): the
// kernel's umbrella, then the Unix side's, then the extra layer's. The only names two of them
// export, `schedule`, `schedule_`, `within` and `within_`, are the Unix side's.

#include "concurrency/extra/kernel_std_under_unix.hpp"
#include "concurrency/extra/std.hpp"
#include "concurrency/unix/std.hpp"

namespace nimbic::Std {

using namespace Nimbic_extra::Kernel_std_under_unix;
using namespace Nimbic_unix::Std;
using namespace Nimbic_extra::Std;

}  // namespace nimbic::Std
