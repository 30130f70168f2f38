/*
 * Wraps C streams so that failures of the system arrive as exceptions rather than return codes.
 * The reading functions clear errno, then use ferror to tell a failed stream from one that has
 * ended, and raise the text of errno.
 */
#include "base/sexp/core/channel.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/sexp/core/exception.hpp"

namespace parenlib::Sexp::Channel {

namespace {
[[noreturn]] void raise_sys_error(int err) {
    // An errno of zero means no cause was recorded, so the general input/output error stands in.
    throw Sys_error(std::strerror(err != 0 ? err : EIO));
}
}  // namespace

unsigned char input_byte(std::FILE* ic) {
    errno = 0;
    const int c = std::fgetc(ic);
    if (c == EOF) {
        if (std::ferror(ic) != 0) {
            raise_sys_error(errno);
        }
        throw End_of_file();
    }
    return static_cast<unsigned char>(c);
}

void unread_byte(std::FILE* ic, unsigned char c) {
    // The C library promises room for one pushed-back byte only, so a read must come between two
    // calls.
    if (std::ungetc(c, ic) == EOF) {
        raise_sys_error(errno);
    }
}

int64_t input_into(std::FILE* ic, char* buf, int64_t n) {
    if (n <= 0) {
        return 0;
    }
    errno = 0;
    const size_t got = std::fread(buf, 1, static_cast<size_t>(n), ic);
    // Bytes read before an error are returned as a normal short count.
    if (got == 0 && std::ferror(ic) != 0) {
        raise_sys_error(errno);
    }
    return static_cast<int64_t>(got);
}

int64_t input_some(std::FILE* ic, char* buf, int64_t n) {
    if (n <= 0) {
        return 0;
    }
    errno = 0;
    const int c = std::getc(ic);
    if (c == EOF) {
        if (std::ferror(ic) != 0) {
            raise_sys_error(errno);
        }
        return 0;
    }
    buf[0] = static_cast<char>(c);
    // The C library's own fields: the bytes its buffer holds, taken without a system call.
    const auto held = static_cast<int64_t>(ic->_IO_read_end - ic->_IO_read_ptr);
    // If 10 bytes remain buffered after the first and n is 4096, the call returns 11; if n is 1,
    // nothing more is read.
    const int64_t more = std::min(n - 1, held);
    return 1 + static_cast<int64_t>(std::fread(buf + 1, 1, static_cast<size_t>(more), ic));
}

void output_string(std::FILE* oc, std::string_view bytes) {
    if (bytes.empty()) {
        return;
    }
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), oc) != bytes.size()) {
        raise_sys_error(errno);
    }
}

std::FILE* open_in(const std::string& file) {
    std::FILE* f = nullptr;
    if (file.find('\0') != std::string::npos) {
        errno = ENOENT;  // a name holding a NUL names no file; cut, it would name another
    } else {
        f = std::fopen(file.c_str(), "rb");
    }
    if (f == nullptr) {
        throw Sys_error(file + ": " + std::strerror(errno));
    }
    return f;
}

void close_in(std::FILE* ic) {
    // The stream is gone even when fclose reports failure, so `ic` must not be used or closed
    // again.
    if (std::fclose(ic) != 0) {
        raise_sys_error(errno);
    }
}

void close_in_noerr(std::FILE* ic) noexcept {
    std::fclose(ic);
}

}  // namespace parenlib::Sexp::Channel
