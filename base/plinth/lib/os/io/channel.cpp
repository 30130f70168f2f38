#include "base/plinth/lib/os/io/channel.hpp"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth::Channel {

namespace {
constexpr size_t buffer_size = 4096;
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

void fixed_close_channel(const handle& c) {
    std::FILE* f = nullptr;
    {
        std::lock_guard lock(c.state_->mutex);
        f = c.state_->stream;
        c.state_->stream = nullptr;
    }
    if (f != nullptr && std::fclose(f) != 0) {
        Plinth_unix::unix_error(errno, "error closing channel", "");
    }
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

namespace {
// Why the last call on `f` failed; clears the error so the stream stays usable.
int stream_error(std::FILE* f) {
    const int err = errno;
    std::clearerr(f);
    return err;
}
}  // namespace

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

void skip_pending(std::FILE* f, size_t n, size_t written) {
    const std::string_view rest = pending_output(f).substr(n);
    if (!rest.empty()) {
        std::memmove(f->_IO_write_base, rest.data(), rest.size());
    }
    f->_IO_write_ptr = f->_IO_write_base + rest.size();
    // The descriptor's offset as the stream caches it; negative when unknown.
    if (f->_offset >= 0) {
        f->_offset += static_cast<off_t>(written);
    }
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
    while (!bytes.empty()) {
        errno = 0;
        const size_t n = ::fwrite_unlocked(bytes.data(), 1, bytes.size(), f);
        bytes.remove_prefix(n);
        if (!bytes.empty()) {
            const int err = stream_error(f);
            if (err != EINTR) {
                raise_io_error(err);
            }
        }
    }
}

void flush_stream(std::FILE* f) {
    while (::fflush_unlocked(f) != 0) {
        const int err = stream_error(f);
        if (err != EINTR) {
            raise_io_error(err);
        }
    }
}

}  // namespace plinth::Channel
