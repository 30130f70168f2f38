/*
 * The write loop runs from start_write through handle_write_result to write_finished, which either
 * lets the writer rest or calls write_when_ready, and that leads back to start_write. EAGAIN takes
 * the same way back without any accounting. Bytes stay in the scheduled queue until a result tells
 * how many were taken, so a short write leaves its rest for the next round. Failures that go
 * through die empty the writer before they raise.
 */
#include "concurrency/unix/io/writer_background.hpp"

#include <cerrno>
#include <exception>
#include <vector>

#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/sexp/core/conv.hpp"
#include "concurrency/kernel/core/clock.hpp"
#include "concurrency/kernel/core/debug.hpp"
#include "concurrency/unix/io/writer_flush.hpp"
#include "concurrency/unix/io/writer_handoff.hpp"
#include "concurrency/unix/scheduler/fd.hpp"
#include "concurrency/unix/scheduler/sexp_failure.hpp"

namespace nimbic::Writer {

namespace {

using parenlib::Sexp::list;
using write_result = Raw_fd::with_result<int64_t>;

// The value is built only when the switch is on.
template <typename F>
void debug(const char* message, F&& value) {
    if (Debug::writer()) {
        Debug::log_sexp(message, value());
    }
}

[[noreturn]] void die_with(const t& w, std::string message, parenlib::Sexp::t value) {
    detail::die(w, plinth::Error::create(std::move(message), std::move(value),
                                         [](const parenlib::Sexp::t& s) { return s; }));
}

void fd_closed(const t& w) {
    // Once a close has begun, a closed descriptor is expected and the result is dropped. It is an
    // error only while the writer still counts as open.
    if (w->close_state != Close_state::t::Open) {
        return;
    }
    Sexp_failure::raise("writer fd unexpectedly closed ", sexp_of_t(w));
}

void write_when_ready(const t& w) {
    debug("Writer.write_when_ready", [&] { return sexp_of_t(w); });
    Deferred::upon(Fd::ready_to(w->fd, Read_write::Key::t::Write), [w](Raw_fd::ready_to_result r) {
        switch (r) {
        case Raw_fd::ready_to_result::Ready:
            detail::start_write(w);
            return;
        case Raw_fd::ready_to_result::Closed:
            fd_closed(w);
            return;
        case Raw_fd::ready_to_result::Bad_fd:
        case Raw_fd::ready_to_result::Interrupted:
            break;
        }
        die_with(w, "writer ready_to got Bad_fd", sexp_of_t(w));
    });
}

// Takes the written bytes off the head of the queue, releasing `Destroy` buffers.
void remove_done(const t& w, int64_t n) {
    // A write may end inside an entry. With n = 10 and entries of 4, 4 and 5 bytes, the first two
    // are popped and the third loses its first 2 bytes, keeping 3. An entry written exactly to its
    // end is popped too, and the next pass then stops with n = 0.
    while (true) {
        if (w->scheduled.empty()) {
            if (n > 0) {
                die_with(w, "writer wrote nonzero amount but IO_queue is empty", sexp_of_t(w));
            }
            return;
        }
        auto& [v, kind] = w->scheduled.front();
        if (n < v.len) {
            v = plinth::Plinth_unix::IOVec::drop(v, n);
            return;
        }
        n -= v.len;
        // The release comes before the pop because v refers into the front entry, which pop_front
        // destroys.
        if (kind == Destroy_or_keep::t::Destroy) {
            detail::release_buffer(v.buf);
        }
        w->scheduled.pop_front();
    }
}

void write_finished(const t& w, int64_t n) {
    debug("Writer.write_finished", [&] {
        return list({parenlib::Conv::sexp_of_int(n), sexp_of_t(w)});
    });
    Io_stats::update(io_stats(), w->fd->kind, n);
    w->bytes_written += n;
    if (w->bytes_written > w->bytes_received) {
        die_with(w, "writer wrote more bytes than it received", sexp_of_t(w));
    }
    detail::fill_flushes(w);
    w->scheduled_bytes -= n;
    remove_done(w, n);
    // Data received while the write was running joins the queue before the test for emptiness;
    // otherwise the writer could go to rest with bytes still in its buffer.
    detail::schedule_unscheduled(w, Destroy_or_keep::t::Keep);
    if (w->scheduled.empty()) {
        // With an empty queue no entry points into the buffer, so its space can be filled again
        // from the start.
        w->back = 0;
        w->scheduled_back = 0;
        w->background_writer_state = Background_writer_state::t::Not_running;
    } else if (const auto* p = std::get_if<Periodic>(&w->syscall)) {
        // The pause comes on top of the wait for readiness and does not replace it.
        Deferred::upon(Clock::after(p->span), [w](unit) { write_when_ready(w); });
    } else {
        write_when_ready(w);
    }
}

void handle_write_result(const t& w, const write_result& r) {
    if (std::holds_alternative<Raw_fd::Already_closed>(r)) {
        fd_closed(w);
        return;
    }
    if (const auto* ok = std::get_if<Raw_fd::Ok<int64_t>>(&r)) {
        if (ok->value < 0) {
            die_with(w, "write system call returned negative result",
                     list({sexp_of_t(w), parenlib::Conv::sexp_of_int(ok->value)}));
        }
        write_finished(w, ok->value);
        return;
    }
    const std::exception_ptr& exn = std::get<Raw_fd::Error>(r).exn;
    try {
        std::rethrow_exception(exn);
    } catch (const plinth::Plinth_unix::Unix_error& e) {
        switch (e.error()) {
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        // Compiled only where the two codes differ, since two equal case labels would not compile.
        case EWOULDBLOCK:
#endif
            // Nothing was taken, so the queue and the counters stay as they are and the same bytes
            // are tried again.
            write_when_ready(w);
            return;
        case EBADF:
            // This call does not return, so control cannot fall into the EPIPE case.
            die_with(w, "write got EBADF", sexp_of_t(w));
        case EPIPE:
        case ECONNRESET:
            Ivar::fill(w->consumer_left, unit{});
            detail::stop_permanently(w);
            if (w->raise_when_consumer_leaves) {
                // Leaves the function with the original Unix_error: the catch (...) below belongs
                // to the same try and does not see what this handler throws. Without the flag the
                // queued data is dropped quietly.
                throw;
            }
            return;
        default:
            break;
        }
    } catch (...) {  // any other failure kills the writer below
    }
    detail::die(w, plinth::Error::of_exn(exn));
}

}  // namespace

Io_stats::t& io_stats() {
    static Io_stats::t stats = Io_stats::create();
    return stats;
}

namespace detail {
void start_write(const t& w) {
    // The writer may have been stopped for good between the wait for readiness and this call.
    if (w->background_writer_state != Background_writer_state::t::Running) {
        return;
    }
    debug("Writer.start_write", [&] { return sexp_of_t(w); });
    schedule_unscheduled(w, Destroy_or_keep::t::Keep);
    // writev refuses more entries than the system's limit, so the rest wait for later rounds. With
    // a limit of 1024, a queue of 3000 needs at least three writes.
    const size_t n =
        std::min(w->scheduled.size(), static_cast<size_t>(plinth::Plinth_unix::IOVec::iov_max()));
    std::vector<iovec> iovecs;
    iovecs.reserve(n);
    int64_t total = 0;
    bool mapped = false;
    for (size_t i = 0; i < n; ++i) {
        const iovec& v = w->scheduled[i].first;
        iovecs.push_back(v);
        total += v.len;
        // Reading mapped memory can block on a page fault, so even a few mapped bytes send the
        // write to a helper thread.
        mapped = mapped || plinth::Bigstring::is_mmapped(v.buf);
    }
    const bool large = total > thread_write_threshold || mapped;
    if (!w->fd->supports_nonblock && !large) {
        // Small writes to files and terminals started together share one helper thread.
        Deferred::upon(Handoff::writev(w->fd, std::move(iovecs)),
                       [w](const write_result& r) { handle_write_result(w, r); });
        return;
    }
    if (!w->fd->supports_nonblock || large) {
        // A blocking write to a peer that stops reading would hold the helper thread, and the
        // descriptor's close, for ever: it answers EAGAIN instead, and the writer waits.
        if (w->fd->supports_nonblock && Raw_fd::is_open(w->fd)) {
            Raw_fd::set_nonblock_if_necessary(w->fd);
        }
        // The closure owns the iovec array because the thread uses it after start_write has
        // returned; the bytes themselves stay in the queued buffers.
        Deferred::upon(Fd::syscall_in_thread(w->fd, "writev",
                                             [iovecs = std::move(iovecs)](Raw_fd::File_descr fd) {
                                                 return plinth::Bigstring::writev(fd, iovecs);
                                             }),
                       [w](const write_result& r) { handle_write_result(w, r); });
        return;
    }
    // The system call ends before start_write goes on, so capturing iovecs by reference is enough
    // here.
    handle_write_result(
        w, Raw_fd::syscall(w->fd,
                           [&](Raw_fd::File_descr fd) {
                               return plinth::Bigstring::writev_assume_fd_is_nonblocking(fd,
                                                                                         iovecs);
                           },
                           {.nonblocking = true}));
}

void stop_permanently(const t& w) {
    w->background_writer_state = Background_writer_state::t::Stopped_permanently;
    w->scheduled.clear();
    w->scheduled_bytes = 0;
    // Both positions go back to 0 together with the change to an empty buffer, so neither points
    // past its end. The totals bytes_received and bytes_written keep their values.
    w->scheduled_back = 0;
    w->back = 0;
    w->buf = plinth::Bigstring::create(0);
    w->flushes.clear();
}

void die(const t& w, const plinth::Error::t& e) {
    stop_permanently(w);
    plinth::Error::raise(e);
}
}  // namespace detail

}  // namespace nimbic::Writer
