#pragma once

// The last flush of a process that ends on an uncaught error: the scheduler has stopped, so
// what a writer holds is written at once, with plain blocking calls.

#include "concurrency/unix/io/writer_record.hpp"

namespace nimbic::Writer {

namespace detail {
// Writes everything pending, unless a helper thread may be writing it right now; waits at most
// a second for a descriptor that takes no more. The writer is stopped for good afterwards.
void write_pending_now(const t& w);
}  // namespace detail

}  // namespace nimbic::Writer
