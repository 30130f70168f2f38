/*
 * Tells when a writer's bytes have been written, and uses that to close it, change its descriptor
 * or hold back process exit. A flush request takes the current `bytes_received` as its target and
 * waits in `flushes` until `fill_flushes` finds that `bytes_written` has reached it. Closing goes
 * from Open through Closed_and_flushing to Closed, then closes the descriptor and fills
 * `close_finished`. At shutdown the same final flush is awaited for each writer still in the
 * shared bag, which `close` removes it from.
 */
#include "concurrency/unix/io/writer_flush.hpp"

#include <vector>

#include "concurrency/kernel/core/clock.hpp"
#include "concurrency/kernel/core/debug.hpp"
#include "concurrency/kernel/core/scheduler.hpp"
#include "concurrency/unix/io/writer_age.hpp"
#include "concurrency/unix/io/writer_create.hpp"
#include "concurrency/unix/scheduler/fd.hpp"
#include "concurrency/unix/scheduler/sexp_failure.hpp"
#include "concurrency/unix/scheduler/shutdown.hpp"
#include "concurrency/unix/scheduler/uncaught_error.hpp"

namespace nimbic::Writer {

namespace {

// Non-file descriptors get this long to drain at a close.
constexpr plinth::Span::t close_flush_limit = 5 * plinth::Span::second;

// Lives as long as the process: its writers hold kernel objects, which must not be released
// by the exit's destructors.
plinth::Bag::t<t>& writers_to_flush_at_shutdown() {
    static auto* bag = new plinth::Bag::t<t>(plinth::Bag::create<t>());
    return *bag;
}

// Ends at the first of four events: the consumer left, everything was flushed, the forced end
// came, or the buffer age check reported too old. A given `force` replaces the time limit; without
// one, files have no limit and other kinds get 5 seconds.
Deferred::t<unit> final_flush(const t& w, const std::optional<Deferred::t<unit>>& force) {
    std::vector<Deferred::t<unit>> producers;
    plinth::Bag::iter(w->producers_to_flush_at_close,
                      [&](const producer& p) { producers.push_back(p()); });
    // The writer's flush target is fixed here, so what producers write later is waited for only
    // through their own deferreds.
    Deferred::t<unit> everything_flushed = Deferred::ignore(
        Deferred::both(Deferred::List::all_unit(std::move(producers)), flushed(w)));
    Deferred::t<unit> forced = force ? *force
                               : std::holds_alternative<Raw_fd::Kind::File>(w->fd->kind)
                                   ? Deferred::never<unit>()
                                   : Clock::after(close_flush_limit);
    return Deferred::any_unit(
        std::vector<Deferred::t<unit>>{consumer_left(w), everything_flushed, forced,
                                       detail::Check_buffer_age::too_old(w->check_buffer_age)});
}

}  // namespace

// With 100 bytes received and 60 written, the request gets target 100 and completes once
// `bytes_written` is 100 or more.
Deferred::t<plinth::Time::t> flushed_time(const t& w) {
    if (w->bytes_written == w->bytes_received) {
        return Deferred::return_(Wall_clock::now());
    }
    if (Ivar::is_full(w->close_finished)) {
        return Deferred::never<plinth::Time::t>();
    }
    Ivar::t<plinth::Time::t> i = Ivar::create<plinth::Time::t>();
    w->flushes.push_back({i, w->bytes_received});
    return Ivar::read(i);
}

Deferred::t<unit> flushed(const t& w) {
    if (w->bytes_written == w->bytes_received) {
        return Deferred::unit_();
    }
    if (Ivar::is_full(w->close_finished)) {
        return Deferred::never<unit>();
    }
    return Deferred::ignore(flushed_time(w));
}

namespace detail {
// Targets are queued in rising order, since `got_bytes` adds to `bytes_received`, so the loop can
// stop at the first one not reached: with targets 100, 150 and 200 and 150 bytes written, two
// complete.
void fill_flushes(const t& w) {
    if (w->flushes.empty()) {
        return;
    }
    const plinth::Time::t now = Wall_clock::now();
    while (!w->flushes.empty() && w->flushes.front().target <= w->bytes_written) {
        Ivar::fill(w->flushes.front().written, now);
        w->flushes.pop_front();
    }
}

// A writer in Closed_and_flushing passes, so producers can still write during the final flush.
void ensure_can_write(const t& w) {
    if (w->close_state == Close_state::t::Closed) {
        Sexp_failure::raise("attempt to use closed writer", sexp_of_t(w));
    }
}
}  // namespace detail

Deferred::t<unit> close(const t& w, close_options o) {
    if (Debug::writer()) {
        Debug::log_sexp("Writer.close", sexp_of_t(w));
    }
    if (w->close_state == Close_state::t::Open) {
        // Set before `final_flush` calls the producers, so a nested or later `close` starts
        // nothing new and its `force_close` is ignored.
        w->close_state = Close_state::t::Closed_and_flushing;
        Deferred::upon(final_flush(w, o.force_close), [w](unit) {
            w->close_state = Close_state::t::Closed;
            detail::Check_buffer_age::destroy(w->check_buffer_age);
            w->check_buffer_age.reset();
            // The element must exist here, so a writer has to go through `flush_at_shutdown`
            // before it is closed.
            plinth::Bag::remove(writers_to_flush_at_shutdown(), *w->flush_at_shutdown_elt);
            w->flush_at_shutdown_elt.reset();
            Deferred::upon(Fd::close(w->fd), [w](unit) { Ivar::fill(w->close_finished, unit{}); });
        });
    }
    return close_finished(w);
}

Deferred::t<unit> set_fd(const t& w, Raw_fd::t fd) {
    return Deferred::map(flushed(w), [w, fd = std::move(fd)](unit) {
        w->fd = fd;
        return unit{};
    });
}

namespace detail {

void flush_at_shutdown(const t& w) {
    // Registered with the first writer: a process without writers has nothing to wait for.
    [[maybe_unused]] static const bool registered = [] {
        Shutdown::at_shutdown([] {
            if (Debug::writer()) {
                Debug::log_string("Writer.at_shutdown");
            }
            std::vector<Deferred::t<unit>> waits;
            plinth::Bag::iter(writers_to_flush_at_shutdown(), [&](const t& w) {
                // This flush does not close the writer; a close already under way can end the wait
                // earlier, for instance through its own `force_close`.
                waits.push_back(Deferred::any_unit(std::vector<Deferred::t<unit>>{
                    final_flush(w, std::nullopt), close_finished(w)}));
            });
            return Deferred::List::all_unit(std::move(waits));
        });
        return true;
    }();
    w->flush_at_shutdown_elt = plinth::Bag::add(writers_to_flush_at_shutdown(), w);
}

void init() {
    Uncaught_error::at_report(write_standard_writers_now);
}

}  // namespace detail

}  // namespace nimbic::Writer
