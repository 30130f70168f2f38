#include "base/plinth/lib/os/io/channel.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth::Channel {

namespace {
constexpr size_t buffer_size = 4096;

// Why the last call on `f` failed; clears the error so the stream stays usable.
int stream_error(std::FILE* f) {
    const int err = errno;
    std::clearerr(f);
    return err;
}

// Takes the first `n` bytes `f` holds as written around it: the rest move to the buffer's
// start and stay held. The offset the stream caches is marked unknown, as the C library marks
// it after an append, whose offset only the descriptor knows.
void skip_pending(std::FILE* f, size_t n) {
    const std::string_view rest = pending_output(f).substr(n);
    if (!rest.empty()) {
        std::memmove(f->_IO_write_base, rest.data(), rest.size());
    }
    f->_IO_write_ptr = f->_IO_write_base + rest.size();
    f->_offset = -1;
}
}  // namespace

handle::handle(std::FILE* f) : state_(std::make_shared<state>()) {
    state_->stream = f;
    if (f != stdin && f != stdout && f != stderr) {
        std::setvbuf(f, nullptr, _IOFBF, buffer_size);
    }
}

std::FILE* handle::open_stream() const {
    if (state_->stream == nullptr) {
        raise_io_error(EBADF);
    }
    return state_->stream;
}

bool handle::is_open() const {
    std::lock_guard lock(state_->mutex);
    return state_->stream != nullptr;
}

Plinth_unix::File_descr::t handle::descr() const {
    return with_stream([](std::FILE* f) { return Plinth_unix::File_descr::of_int(::fileno(f)); });
}

// The channel's stream, leaving the channel closed; null when it was closed already.
std::FILE* take_stream(const handle& c) {
    std::lock_guard lock(c.state_->mutex);
    return std::exchange(c.state_->stream, nullptr);
}

void fixed_close_channel(const handle& c) {
    std::FILE* f = take_stream(c);
    if (f == nullptr) {
        return;
    }
    ::flockfile(f);
    const written w = write_through(f, {}, 0);
    // The C library's close would try what a failure left once more, with its own writes.
    skip_pending(f, pending_output(f).size());
    ::funlockfile(f);
    const bool closed = std::fclose(f) == 0;
    const int close_error = errno;
    if (w.error != 0) {
        Plinth_unix::unix_error(w.error, "error closing channel", "");
    }
    if (!closed) {
        Plinth_unix::unix_error(close_error, "error closing channel", "");
    }
}

void close_dropping_output(const handle& c) noexcept {
    std::FILE* f = take_stream(c);
    if (f == nullptr) {
        return;
    }
    ::flockfile(f);
    skip_pending(f, pending_output(f).size());
    ::funlockfile(f);
    std::fclose(f);
}

void raise_io_error(int err) {
    if (err == EAGAIN || err == EWOULDBLOCK) {
        throw parenlib::Sys_blocked_io();
    }
    throw parenlib::Sys_error(std::strerror(err != 0 ? err : EIO));
}

std::FILE* stream_of_descr(Plinth_unix::File_descr::t fd, const char* mode) {
    std::FILE* f = ::fdopen(Plinth_unix::File_descr::to_int(fd), mode);
    if (f == nullptr) {
        raise_io_error(errno);
    }
    return f;
}

std::FILE* adopt_descr(Plinth_unix::File_descr::t fd, const char* mode) {
    std::FILE* f = ::fdopen(Plinth_unix::File_descr::to_int(fd), mode);
    if (f == nullptr) {
        const int err = errno;
        ::close(Plinth_unix::File_descr::to_int(fd));
        raise_io_error(err);
    }
    return f;
}

void seek(const handle& c, int64_t pos) {
    c.with_stream([pos](std::FILE* f) {
        if (::fseeko(f, static_cast<off_t>(pos), SEEK_SET) != 0) {
            raise_io_error(stream_error(f));
        }
    });
}

int64_t pos(const handle& c) {
    return c.with_stream([](std::FILE* f) {
        const off_t p = ::ftello(f);
        if (p == -1) {
            raise_io_error(stream_error(f));
        }
        return static_cast<int64_t>(p);
    });
}

int64_t length(const handle& c) {
    return c.with_stream([](std::FILE* f) {
        struct stat st {};
        if (::fstat(::fileno(f), &st) != 0) {
            raise_io_error(errno);
        }
        return static_cast<int64_t>(st.st_size);
    });
}

size_t buffered_input(std::FILE* f) {
    // The C library's own fields.
    return static_cast<size_t>(f->_IO_read_end - f->_IO_read_ptr);
}

std::string_view buffered_bytes(std::FILE* f) {
    return {f->_IO_read_ptr, buffered_input(f)};
}

void skip_buffered(std::FILE* f, size_t n) {
    f->_IO_read_ptr += n;
}

std::string_view pending_output(std::FILE* f) {
    return {f->_IO_write_base, static_cast<size_t>(f->_IO_write_ptr - f->_IO_write_base)};
}

size_t output_room(std::FILE* f) {
    if (f->_IO_write_ptr == f->_IO_write_base) {
        // A stream that has not written since it was opened or moved offers its buffer only
        // once in output mode; entering it with nothing pending makes no system call.
        ::__overflow(f, EOF);
    }
    // A stream that buffers lines or nothing keeps its end below the pending bytes.
    return f->_IO_write_end > f->_IO_write_ptr
               ? static_cast<size_t>(f->_IO_write_end - f->_IO_write_ptr)
               : 0;
}

written write_through(std::FILE* f, std::string_view range, size_t min_len) {
    const std::string_view held = pending_output(f);
    if (held.empty() && range.empty()) {
        return {0, 0};
    }
    size_t sent = 0;  // of the held bytes
    size_t done = 0;  // of the range
    int error = 0;
    bool one_byte = false;
    for (;;) {
        ::iovec v[2] = {{const_cast<char*>(held.data()) + sent, held.size() - sent},
                        {const_cast<char*>(range.data()) + done, range.size() - done}};
        if (one_byte) {
            v[0].iov_len = std::min<size_t>(v[0].iov_len, 1);
            v[1].iov_len = 1 - v[0].iov_len;
        }
        const ssize_t k = ::writev(::fileno(f), v, 2);
        if (k == -1) {
            const int err = errno;
            if (err == EINTR) {
                continue;
            }
            if ((err == EAGAIN || err == EWOULDBLOCK) && v[0].iov_len + v[1].iov_len >= 2) {
                one_byte = true;
                continue;
            }
            error = err;
            break;
        }
        one_byte = false;
        const size_t of_held = std::min(static_cast<size_t>(k), held.size() - sent);
        sent += of_held;
        done += static_cast<size_t>(k) - of_held;
        if (sent == held.size() && done >= min_len) {
            break;
        }
    }
    if (sent + done > 0) {
        skip_pending(f, sent);
    }
    return {done, error};
}

int next_byte(std::FILE* f) {
    for (;;) {
        errno = 0;
        const int ch = ::getc_unlocked(f);
        if (ch != EOF || std::feof(f) != 0) {
            return ch;
        }
        const int err = stream_error(f);
        if (err != EINTR) {
            raise_io_error(err);
        }
    }
}

void write_bytes(std::FILE* f, std::string_view bytes) {
    if (bytes.empty()) {
        return;
    }
    if (bytes.size() <= output_room(f)) {
        std::memcpy(f->_IO_write_ptr, bytes.data(), bytes.size());
        f->_IO_write_ptr += bytes.size();
        return;
    }
    if (const written w = write_through(f, bytes, bytes.size()); w.error != 0) {
        raise_io_error(w.error);
    }
}

void flush_stream(std::FILE* f) {
    if (const written w = write_through(f, {}, 0); w.error != 0) {
        raise_io_error(w.error);
    }
}

}  // namespace plinth::Channel
