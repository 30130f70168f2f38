#pragma once

// The kernel's names as the full library shows them: everything of the kernel umbrella except
// `schedule`, `schedule_`, `within` and `within_`, which the Unix side's umbrella replaces.
// Leaving them out here, instead of hiding them afterwards, keeps an unqualified call under
// `using namespace` from seeing both.

#include "concurrency/kernel/std.hpp"

namespace nimbic::Nimbic_extra::Kernel_std_under_unix {

namespace Backpatched = Nimbic_kernel::Std::Backpatched;
namespace Clock = Nimbic_kernel::Std::Clock;
namespace Nimbic_condition = Nimbic_kernel::Std::Nimbic_condition;
namespace Deferred = Nimbic_kernel::Std::Deferred;
namespace Execution_context = Nimbic_kernel::Std::Execution_context;
namespace Handler = Nimbic_kernel::Std::Handler;
namespace Ivar = Nimbic_kernel::Std::Ivar;
namespace Lazy_deferred = Nimbic_kernel::Std::Lazy_deferred;
namespace Monitor = Nimbic_kernel::Std::Monitor;
namespace Pipe = Nimbic_kernel::Std::Pipe;
namespace Priority = Nimbic_kernel::Std::Priority;
namespace Nimbic_stream = Nimbic_kernel::Std::Nimbic_stream;
namespace Tail = Nimbic_kernel::Std::Tail;
namespace Thread_pool = Nimbic_kernel::Std::Thread_pool;
namespace Throttle = Nimbic_kernel::Std::Throttle;
namespace One_at_a_time = Nimbic_kernel::Std::One_at_a_time;

using namespace Deferred::Monad_infix;
using Nimbic_kernel::Std::choose;
using Nimbic_kernel::Std::dont_wait_for;
using Nimbic_kernel::Std::make_choice;
using Nimbic_kernel::Std::never;
using Nimbic_kernel::Std::return_;
using Nimbic_kernel::Std::upon;

using Nimbic_kernel::Std::after;
using Nimbic_kernel::Std::at;
using Nimbic_kernel::Std::every;
using Nimbic_kernel::Std::with_timeout;

using Nimbic_kernel::Std::catch_;
using Nimbic_kernel::Std::try_with;

}  // namespace nimbic::Nimbic_extra::Kernel_std_under_unix
