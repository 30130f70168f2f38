#pragma once

// Flushing and closing: flush targets are values of `bytes_received`, reached when
// `bytes_written` gets there. A close flushes (for at most 5 seconds but for files), then
// closes the descriptor; writers never closed are flushed at shutdown.

#include <optional>
#include <utility>

#include "concurrency/kernel/core/monitor.hpp"
#include "concurrency/unix/io/writer_record.hpp"

namespace nimbic::Writer {

// When every byte received so far was written; never after the close completed with bytes
// unwritten.
Deferred::t<plinth::Time::t> flushed_time(const t& w);
Deferred::t<unit> flushed(const t& w);

inline Deferred::t<unit> close_finished(const t& w) {
    return Ivar::read(w->close_finished);
}
inline bool is_closed(const t& w) {
    return w->close_state != Close_state::t::Open;
}
inline bool is_open(const t& w) {
    return !is_closed(w);
}

struct close_options {
    std::optional<Deferred::t<unit>> force_close = std::nullopt;
};
Deferred::t<unit> close(const t& w, close_options o = {});

// Waits for the flush, then writes to `fd` from now on.
Deferred::t<unit> set_fd(const t& w, Raw_fd::t fd);

namespace detail {
// Completes the flush requests that `bytes_written` has reached, all with one time.
void fill_flushes(const t& w);
// Raises "attempt to use closed writer" once the close has completed.
void ensure_can_write(const t& w);
// f(); the writer is closed after it, whether it succeeds or fails.
template <typename F>
auto with_close(const t& w, F f) -> std::invoke_result_t<F&> {
    return Monitor::protect(std::move(f), [w] { return close(w); });
}
// Registers the flush of the standard writers before an uncaught error ends the process.
void init();
// Adds a new writer to the writers flushed at shutdown; the first one registers that flush.
void flush_at_shutdown(const t& w);
}  // namespace detail

}  // namespace nimbic::Writer
