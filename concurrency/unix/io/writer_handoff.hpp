#pragma once

// The small vectored writes that must leave the scheduler thread (descriptors that cannot be
// non-blocking). Those started in one run of low-priority jobs share one hand-off to the pool:
// the first queues a low-priority job that gives the pool every write queued until it runs,
// one pool thread makes them in order, and their results come back together.

#include <vector>

#include "concurrency/kernel/core/deferred.hpp"
#include "concurrency/unix/io/writer_record.hpp"
#include "concurrency/unix/scheduler/raw_fd.hpp"

namespace nimbic::Writer::Handoff {

using write_result = Raw_fd::with_result<int64_t>;

// One writev of `iovecs` to the descriptor on a pool thread, retried while a signal interrupts
// it; the descriptor stays open until it returns. A closed descriptor answers Already_closed.
Deferred::t<write_result> writev(const Raw_fd::t& fd, std::vector<iovec> iovecs);

}  // namespace nimbic::Writer::Handoff
