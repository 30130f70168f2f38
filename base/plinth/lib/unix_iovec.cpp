/*
 * Builds bounds-checked slices of buffers and writes several string slices with one system call.
 * Both slice constructors share one check, and both writes share the choice of how many vectors to
 * take. writev joins the bytes in a temporary string, while the non-blocking form hands the system
 * pointers into the callers' buffers.
 */
#include "base/plinth/lib/unix_iovec.hpp"

#include <limits>
#include <string>

#include <sys/uio.h>
#include <unistd.h>

#include "base/plinth/lib/unix_error.hpp"
#include "base/plinth/lib/unix_resources.hpp"
#include "base/sexp/exception.hpp"

namespace plinth::Plinth_unix {

namespace IOVec {

namespace {
// The slice of a buffer of `length` bytes; the messages start with `name`.
std::pair<int64_t, int64_t> slice(const char* name, int64_t length, const slice_options& o) {
    const int64_t pos = o.pos.value_or(0);
    if (pos < 0) {
        throw parenlib::Invalid_argument(std::string(name) + ": pos < 0");
    }
    // With length 5, pos 3 gives len 2 and pos 5 gives an empty slice; pos 7 gives -2 and is
    // reported as "len < 0".
    const int64_t len = o.len.value_or(length - pos);
    if (len < 0) {
        throw parenlib::Invalid_argument(std::string(name) + ": len < 0");
    }
    // Written as a subtraction because pos + len could overflow; len is already known not to be
    // negative.
    if (pos > length - len) {
        throw parenlib::Invalid_argument(std::string(name) + ": pos + len > length buf");
    }
    return {pos, len};
}
}  // namespace

const parenlib::Bigstring::t* empty_bigstring_kind() {
    // Allocated once and not deleted, so the pointer stays valid even while static objects are
    // destroyed.
    static const auto* empty = new parenlib::Bigstring::t(0);
    return empty;
}

string_t of_string(std::string_view s, slice_options o) {
    const auto [pos, len] = slice("IOVec.of_string", static_cast<int64_t>(s.size()), o);
    return {s, pos, len};
}

bigstring_t of_bigstring(const parenlib::Bigstring::t& b, slice_options o) {
    const auto [pos, len] = slice("IOVec.of_bigstring", b.length(), o);
    return {&b, pos, len};
}

int64_t iov_max() {
    // Asked once and then cached; if the initialiser throws, the next call tries again.
    static const int64_t max = sysconf(sysconf_name::IOV_MAX_);
    return max;
}

void detail::drop_too_much() {
    throw parenlib::Failure("IOVec.drop: n > length iovec");
}

}  // namespace IOVec

namespace {

// The first `count` vectors; the messages start with `name`.
size_t chosen(const char* name, size_t n, const writev_options& o) {
    if (!o.count) {
        return n;
    }
    if (*o.count < 0) {
        throw parenlib::Invalid_argument(std::string(name) + ": count < 0");
    }
    if (static_cast<uint64_t>(*o.count) > n) {
        throw parenlib::Invalid_argument(std::string(name) + ": count > n_iovecs");
    }
    return static_cast<size_t>(*o.count);
}

// substr cuts a len that runs past the buffer and throws std::out_of_range for a pos beyond its
// end.
std::string_view part(const IOVec::string_t& v) {
    return v.buf.substr(static_cast<size_t>(v.pos), static_cast<size_t>(v.len));
}

}  // namespace

int64_t writev(File_descr::t fd, const std::vector<IOVec::string_t>& iovecs, writev_options o) {
    const size_t n = chosen("writev", iovecs.size(), o);
    std::string all;
    size_t total = 0;
    for (size_t i = 0; i < n; ++i) {
        total += static_cast<size_t>(iovecs[i].len);
    }
    // One reservation avoids regrowing the string while the slices are appended.
    all.reserve(total);
    for (size_t i = 0; i < n; ++i) {
        all.append(part(iovecs[i]));
    }
    const ssize_t r = ::write(File_descr::to_int(fd), all.data(), all.size());
    if (r == -1) {
        raise_errno("unix_writev");
    }
    return r;
}

int64_t writev_assume_fd_is_nonblocking(File_descr::t fd,
                                        const std::vector<IOVec::string_t>& iovecs,
                                        writev_options o) {
    const size_t n = chosen("writev_assume_fd_is_nonblocking", iovecs.size(), o);
    std::vector<iovec> system(n);
    for (size_t i = 0; i < n; ++i) {
        const std::string_view p = part(iovecs[i]);
        // iov_base is not const, but writev only reads through it.
        system[i] = {const_cast<char*>(p.data()), p.size()};
    }
    const ssize_t r = ::writev(File_descr::to_int(fd), system.data(), static_cast<int>(n));
    if (r == -1) {
        raise_errno("unix_writev_assume_fd_is_nonblocking");
    }
    return r;
}

}  // namespace plinth::Plinth_unix
