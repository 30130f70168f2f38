/*
 * Builds a writer in a fixed order: its length is checked, then come the id, the monitor and the
 * record, and last the age check and the registration for the flush at shutdown, which both need
 * the finished record. The standard writers go through the same create on first use. The pointer
 * made lets the emergency flush see whether they exist without creating them.
 */
#include "concurrency/unix/io/writer_create.hpp"

#include <utility>

#include "base/plinth/lib/core/info.hpp"
#include "base/plinth/lib/os/files/unix_file_status.hpp"
#include "base/sexp/core/exception.hpp"
#include "concurrency/unix/io/writer_age.hpp"
#include "concurrency/unix/io/writer_exit_flush.hpp"
#include "concurrency/unix/io/writer_flush.hpp"
#include "concurrency/unix/scheduler/fd.hpp"

namespace nimbic::Writer {

namespace {

struct standard_writers {
    t out;
    t err;
};

// Set once both exist; never destroyed (see the writers flushed at shutdown).
const standard_writers* made = nullptr;

const standard_writers& standard() {
    static const standard_writers* writers = [] {
        t out = create(Fd::stdout_());
        const auto dev_and_ino = [](const Raw_fd::t& fd) {
            // Device and inode together identify a file, so a shell's 2>&1 gives equal pairs. One
            // shared writer then keeps the output of both in order, where two buffers could reach
            // the file in another order.
            plinth::Plinth_unix::stats s = plinth::Plinth_unix::fstat(fd->file_descr);
            return std::pair(s.st_dev, s.st_ino);
        };
        const auto err_id = dev_and_ino(Fd::stderr_());
        if (err_id == dev_and_ino(Fd::stdout_())) {
            return new standard_writers{out, out};
        }
        return new standard_writers{out, create(Fd::stderr_())};
    }();
    made = writers;
    return *writers;
}

}  // namespace

t create(Raw_fd::t fd, const create_options& o) {
    const int64_t buf_len = o.buf_len.value_or(default_buf_len);
    if (buf_len <= 0) {
        throw parenlib::Invalid_argument("Writer.create: buf_len <= 0");
    }
    const Id::t id = Id::create();
    // The pair copies fd for the monitor's description, so this must come before fd is moved into
    // the record.
    Monitor::t monitor = Monitor::create(
        {.info = plinth::Info::create("writer", std::pair(id, fd), [](const auto& p) {
             return parenlib::Sexp::list({Id::sexp_of_t(p.first), Raw_fd::sexp_of_t(p.second)});
         })});
    t w =
        std::make_shared<record>(id, std::move(fd), std::move(monitor), o.syscall,
                                 plinth::Bigstring::create(buf_len), o.raise_when_consumer_leaves);
    // An unlimited writer gets no check and so never starts the poll.
    if (const auto* a = std::get_if<At_most>(&o.buffer_age_limit)) {
        w->check_buffer_age = detail::Check_buffer_age::create(w, a->span);
    }
    detail::flush_at_shutdown(w);
    return w;
}

void detail::write_standard_writers_now() {
    // If out and err are one writer, the second call does nothing more: the first has either
    // stopped it or turned back for a reason that still holds.
    if (made) {
        detail::write_pending_now(made->out);
        detail::write_pending_now(made->err);
    }
}

const t& stdout_() {
    return standard().out;
}

const t& stderr_() {
    return standard().err;
}

}  // namespace nimbic::Writer
