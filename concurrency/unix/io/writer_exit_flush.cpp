/*
 * Empties a writer with direct system calls, without the scheduler. Bytes still in the buffer are
 * first moved to the end of the queue, which is then written front to back until it is done or a
 * write fails. Either way the writer is stopped, so these bytes are not sent again.
 */
#include "concurrency/unix/io/writer_exit_flush.hpp"

#include <cerrno>

#include <poll.h>
#include <unistd.h>

#include "concurrency/unix/io/writer_background.hpp"

namespace nimbic::Writer {

namespace {

// Limits a single wait; the time starts anew whenever the descriptor has become ready again.
constexpr int max_wait_ms = 1000;

// Uses of the descriptor beyond its watches: a write running on a helper thread.
bool helper_write_in_flight(const Raw_fd::t& fd) {
    int64_t watches = 0;
    for (Read_write::Key::t k : {Read_write::Key::t::Read, Read_write::Key::t::Write}) {
        if (!std::holds_alternative<Raw_fd::Watching::Not_watching>(
                Read_write::get(fd->watching, k))) {
            ++watches;
        }
    }
    return fd->num_active_syscalls > watches;
}

bool write_all(int fd, const unsigned char* p, int64_t len) {
    while (len > 0) {
        ssize_t n = ::write(fd, p, static_cast<size_t>(len));
        if (n > 0) {
            p += n;
            len -= n;
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd wait{fd, POLLOUT, 0};
            // An error or hang-up also makes poll return a positive number, and the next write
            // then reports it.
            if (::poll(&wait, 1, max_wait_ms) > 0) {
                continue;
            }
        }
        return false;
    }
    return true;
}

}  // namespace

namespace detail {
void write_pending_now(const t& w) {
    // While a helper thread is writing the head of the queue, writing it here as well could put
    // the same bytes out twice.
    if (is_stopped_permanently(w) || !Raw_fd::is_open(w->fd) || helper_write_in_flight(w->fd)) {
        return;
    }
    schedule_unscheduled(w, Destroy_or_keep::t::Keep);
    const int fd = plinth::Plinth_unix::File_descr::to_int(w->fd->file_descr);
    for (const auto& [v, kind] : w->scheduled) {
        // Going on after a failure would leave a gap in the output.
        if (!write_all(fd, v.buf.data() + v.pos, v.len)) {
            break;
        }
    }
    stop_permanently(w);
}
}  // namespace detail

}  // namespace nimbic::Writer
