#pragma once

// The background writer: one vectored write per readiness of the descriptor, on a helper
// thread for descriptors that cannot be non-blocking, large amounts or mapped memory, in place
// otherwise; small writes of the first kind share their hand-off (writer_handoff.hpp). And the
// ways a failure stops the writer for good.

#include <string>

#include "base/plinth/lib/core/error.hpp"
#include "concurrency/unix/io/io_stats.hpp"
#include "concurrency/unix/io/writer_record.hpp"

namespace nimbic::Writer {

// The bytes written by every writer, by descriptor kind.
Io_stats::t& io_stats();

namespace detail {
void start_write(const t& w);
// The state becomes Stopped_permanently; queued data and pending flush requests are dropped.
void stop_permanently(const t& w);
// `stop_permanently`, then raises `e`.
[[noreturn]] void die(const t& w, const plinth::Error::t& e);
}  // namespace detail

}  // namespace nimbic::Writer
