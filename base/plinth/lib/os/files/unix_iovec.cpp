/*
 * Makes bounds-checked slices of strings and byte buffers, and writes several string slices with
 * one system call. Both constructors take their bounds from slice, and the check of a vector read
 * from an S-expression calls those constructors, so the same rules and messages apply. writev
 * joins the chosen slices into one string first, while writev_assume_fd_is_nonblocking passes a
 * table of pointers into the buffers. Neither one loops, so a short count goes back to the caller.
 */
#include "base/plinth/lib/os/files/unix_iovec.hpp"

#include <exception>
#include <limits>
#include <string>

#include <sys/uio.h>
#include <unistd.h>

#include "base/plinth/lib/os/files/unix_resources.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth::Plinth_unix {

namespace IOVec {

namespace {
// The slice of a buffer of `length` bytes; the messages start with `name`.
std::pair<int64_t, int64_t> slice(const char* name, int64_t length, const slice_options& o) {
    const int64_t pos = o.pos.value_or(0);
    if (pos < 0) {
        throw parenlib::Invalid_argument(std::string(name) + ": pos < 0");
    }
    if (o.len && *o.len < 0) {
        throw parenlib::Invalid_argument(std::string(name) + ": len < 0");
    }
    // An omitted length is negative only when `pos` lies past the end: a slice beyond the
    // buffer, not a bad length.
    const int64_t len = o.len.value_or(length - pos);
    // Comparing with length - len avoids the overflow that pos + len could have. For 10 bytes, pos
    // 4 without a length gives 6; pos 4 with len 7 raises, since 4 > 3; pos 10 gives an empty
    // slice; pos 12 without a length gives -2 and raises.
    if (len < 0 || pos > length - len) {
        throw parenlib::Invalid_argument(std::string(name) + ": pos + len > length buf");
    }
    return {pos, len};
}
}  // namespace

const parenlib::Bigstring::t& empty_bigstring_kind() {
    // Allocated on first use and never freed, so the reference stays valid even while static
    // objects are being destroyed.
    static const auto* empty = new parenlib::Bigstring::t(0);
    return *empty;
}

string_t of_string(std::string_view s, slice_options o) {
    const auto [pos, len] = slice("IOVec.of_string", static_cast<int64_t>(s.size()), o);
    return {s, pos, len};
}

bigstring_t of_bigstring(const parenlib::Bigstring::t& b, slice_options o) {
    const auto [pos, len] = slice("IOVec.of_bigstring", b.length(), o);
    return {b, pos, len};
}

int64_t iov_max() {
    // The system is asked once, on the first call; later calls return the saved value.
    static const int64_t max = sysconf(sysconf_name::IOV_MAX_);
    return max;
}

int64_t checked_count(std::string_view loc, int64_t n_iovecs, std::optional<int64_t> count) {
    const int64_t n = count.value_or(n_iovecs);
    if (n < 0) {
        throw parenlib::Invalid_argument(std::string(loc) + ": count < 0");
    }
    // Zero and the full number both pass: of 3 vectors, counts 0 to 3 are accepted and 4 raises.
    if (n > n_iovecs) {
        throw parenlib::Invalid_argument(std::string(loc) + ": count > n_iovecs");
    }
    return n;
}

namespace detail {
namespace {
// The buffer's S-expression, kept as it is for the caller's converter.
struct unread {
    static parenlib::Sexp::t sexp_of(const parenlib::Sexp::t& s) { return s; }
    static parenlib::Sexp::t of_sexp(const parenlib::Sexp::t& s) { return s; }
};
}  // namespace

constexpr auto describe(parenlib::tag<parts>) {
    return parenlib::record<parts>(
        "plinth_unix.IOVec.t", parenlib::field("buf", &parts::buf).conv<unread>(),
        parenlib::field("pos", &parts::pos), parenlib::field("len", &parts::len));
}

parts parts_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::derived_of_sexp<parts>(s);
}

namespace {
// Runs make for its checks alone and discards the vector. An Invalid_argument becomes a conversion
// error that carries the original exception and the record s; other exceptions pass through
// unchanged.
template <typename Make>
void check_by(Make&& make, const parenlib::Sexp::t& s) {
    try {
        make();
    } catch (const parenlib::Invalid_argument&) {
        parenlib::Conv::of_sexp_error_exn(std::current_exception(), s);
    }
}
}  // namespace

void check_read_slice(std::string_view buf, const parts& p, const parenlib::Sexp::t& s) {
    // Both fields are given explicitly, so a record with len -1 fails as "len < 0" and is not
    // treated as an omitted length.
    check_by([&] { of_string(buf, {.pos = p.pos, .len = p.len}); }, s);
}
void check_read_slice(const parenlib::Bigstring::t& buf, const parts& p,
                      const parenlib::Sexp::t& s) {
    check_by([&] { of_bigstring(buf, {.pos = p.pos, .len = p.len}); }, s);
}
}  // namespace detail

// The drop template in the header raises through these two functions, so the header needs no
// exception types.
void detail::drop_too_much() {
    throw parenlib::Failure("IOVec.drop: n > length iovec");
}
void detail::drop_negative() {
    throw parenlib::Invalid_argument("IOVec.drop: n < 0");
}

}  // namespace IOVec

namespace {

// The first `count` vectors (all by default).
size_t chosen(const char* name, size_t n, const writev_options& o) {
    // checked_count never returns a negative number, so the conversion to size_t keeps the value.
    return static_cast<size_t>(IOVec::checked_count(name, static_cast<int64_t>(n), o.count));
}

std::string_view part(const IOVec::string_t& v) {
    // The vector must lie within its buffer: substr throws std::out_of_range for a pos past the
    // end and shortens a len that reaches beyond it.
    return v.buf.substr(static_cast<size_t>(v.pos), static_cast<size_t>(v.len));
}

}  // namespace

int64_t writev(File_descr::t fd, const std::vector<IOVec::string_t>& iovecs, writev_options o) {
    const size_t n = chosen("writev", iovecs.size(), o);
    std::string all;
    size_t total = 0;
    for (size_t i = 0; i < n; ++i) {
        // Summing the lengths first lets the joined string be allocated once.
        total += static_cast<size_t>(iovecs[i].len);
    }
    all.reserve(total);
    for (size_t i = 0; i < n; ++i) {
        all.append(part(iovecs[i]));
    }
    // Since the slices are already joined, the number of vectors is not bound by iov_max() here.
    const ssize_t r = ::write(File_descr::to_int(fd), all.data(), all.size());
    if (r == -1) {
        raise_errno("unix_writev");
    }
    // The count may end inside a slice: for slices of 3 and 5 bytes, 4 means the first and one
    // byte of the second were written.
    return r;
}

int64_t writev_assume_fd_is_nonblocking(File_descr::t fd,
                                        const std::vector<IOVec::string_t>& iovecs,
                                        writev_options o) {
    const size_t n = chosen("writev_assume_fd_is_nonblocking", iovecs.size(), o);
    // The table points into the vectors' buffers without copying, so they must stay alive and
    // unchanged until the call returns.
    const std::vector<iovec> system = IOVec::system_table(
        iovecs, static_cast<int64_t>(n), [](std::string_view b) { return b.data(); });
    // Callers keep the count within iov_max(); it is passed to the system without a comparison.
    const ssize_t r = ::writev(File_descr::to_int(fd), system.data(), static_cast<int>(n));
    if (r == -1) {
        raise_errno("unix_writev_assume_fd_is_nonblocking");
    }
    return r;
}

}  // namespace plinth::Plinth_unix
