#pragma once

// The kernel as programs see it: its modules under their short names and the deferred
// shortcuts at top level (`using namespace nimbic::Nimbic_kernel::Std;`). The schedulers are
// not in it; the Unix side reaches them directly. `Shared_std` is all of it but the four
// scheduling shortcuts, which the Unix side's umbrella replaces: the library-wide umbrella
// opens it instead, so that an unqualified call never sees both.

#include "concurrency/kernel/core/clock.hpp"
#include "concurrency/kernel/core/deferred.hpp"
#include "concurrency/kernel/core/execution_context.hpp"
#include "concurrency/kernel/core/ivar.hpp"
#include "concurrency/kernel/core/monitor.hpp"
#include "concurrency/kernel/core/nimbic_stream.hpp"
#include "concurrency/kernel/core/tail.hpp"
#include "concurrency/kernel/core/thread_pool.hpp"
#include "concurrency/kernel/deferred/deferred_queue.hpp"
#include "concurrency/kernel/deferred/handler.hpp"
#include "concurrency/kernel/deferred/lazy_deferred.hpp"
#include "concurrency/kernel/deferred/nimbic_condition.hpp"
#include "concurrency/kernel/deferred/nimbic_or_error.hpp"
#include "concurrency/kernel/objects/backpatched.hpp"
#include "concurrency/kernel/objects/priority.hpp"
#include "concurrency/kernel/pipes/pipe.hpp"
#include "concurrency/kernel/pipes/throttle.hpp"
#include "concurrency/kernel/pipes/throttle_one_at_a_time.hpp"

namespace nimbic::Deferred {
namespace Or_error = Nimbic_or_error;
}  // namespace nimbic::Deferred

namespace nimbic::Nimbic_kernel::Shared_std {

namespace Backpatched = nimbic::Backpatched;
namespace Clock = nimbic::Clock;
namespace Nimbic_condition = nimbic::Nimbic_condition;
namespace Deferred = nimbic::Deferred;
namespace Execution_context = nimbic::Execution_context;
namespace Handler = nimbic::Handler;
namespace Ivar = nimbic::Ivar;
namespace Lazy_deferred = nimbic::Lazy_deferred;
namespace Monitor = nimbic::Monitor;
namespace Pipe = nimbic::Pipe;
namespace Priority = nimbic::Priority;
namespace Nimbic_stream = nimbic::Nimbic_stream;
namespace Tail = nimbic::Tail;
namespace Thread_pool = nimbic::Thread_pool;
namespace Throttle = nimbic::Throttle;
namespace One_at_a_time = nimbic::Throttle::One_at_a_time;

using namespace nimbic::Deferred_std;

using Clock::after;
using Clock::at;
using Clock::every;
using Clock::with_timeout;

using Monitor::catch_;
using Monitor::try_with;

}  // namespace nimbic::Nimbic_kernel::Shared_std

namespace nimbic::Nimbic_kernel::Std {

using namespace Shared_std;

using Monitor::schedule;
using Monitor::schedule_;
using Monitor::within;
using Monitor::within_;

}  // namespace nimbic::Nimbic_kernel::Std
