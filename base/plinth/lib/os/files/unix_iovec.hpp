#pragma once

// I/O vectors (a slice of a buffer) and the gathered write of the slices of string vectors.
// A vector refers to its buffer, which it does not copy: a string's caller keeps the string
// alive while the vector is in use; a byte buffer is held by its handle.

#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include <sys/uio.h>

#include "base/plinth/lib/os/io/file_descr.hpp"
#include "base/sexp/core/bigstring.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth::Plinth_unix {

namespace IOVec {

template <typename Buf>
struct t {
    Buf buf;
    int64_t pos = 0;
    int64_t len = 0;
};
using string_t = t<std::string_view>;
using bigstring_t = t<parenlib::Bigstring::t>;

inline constexpr std::string_view empty_string_kind{};
const parenlib::Bigstring::t& empty_bigstring_kind();
template <typename Buf>
t<Buf> empty(Buf kind) {
    return {kind, 0, 0};
}

struct slice_options {
    std::optional<int64_t> pos = std::nullopt;
    std::optional<int64_t> len = std::nullopt;
};
// Checked in this order: Invalid_argument "IOVec.of_string: pos < 0", then ": len < 0" for a
// given negative length, then ": pos + len > length buf" (a `pos` past the end included).
string_t of_string(std::string_view s, slice_options o = {});
bigstring_t of_bigstring(const parenlib::Bigstring::t& b, slice_options o = {});

// Failure "IOVec.drop: n > length iovec"; Invalid_argument "IOVec.drop: n < 0", since a
// negative count would move the slice out of its buffer.
template <typename Buf>
t<Buf> drop(const t<Buf>& v, int64_t n);

// The count of leading vectors to use (all when absent); raises Invalid_argument
// "<loc>: count < 0" or "<loc>: count > n_iovecs".
int64_t checked_count(std::string_view loc, int64_t n_iovecs, std::optional<int64_t> count);

// The system's table of the first `count` vectors; `data(buf)` is the buffer's first byte.
// The vectors are trusted to lie within their buffers.
template <typename Buf, typename Data>
std::vector<::iovec> system_table(const std::vector<t<Buf>>& iovecs, int64_t count, Data&& data) {
    std::vector<::iovec> v(static_cast<size_t>(count));
    for (size_t i = 0; i < v.size(); ++i) {
        v[i].iov_base =
            const_cast<void*>(static_cast<const void*>(data(iovecs[i].buf) + iovecs[i].pos));
        v[i].iov_len = static_cast<size_t>(iovecs[i].len);
    }
    return v;
}

// The most vectors one gather of the system takes.
int64_t iov_max();

// ((buf B) (pos P) (len L)), B written by `sexp_of_buf`.
template <typename Buf, typename F>
parenlib::Sexp::t sexp_of_t(F&& sexp_of_buf, const t<Buf>& v) {
    using parenlib::Sexp::atom;
    using parenlib::Sexp::list;
    return list({list({atom("buf"), sexp_of_buf(v.buf)}),
                 list({atom("pos"), atom(std::to_string(v.pos))}),
                 list({atom("len"), atom(std::to_string(v.len))})});
}

// The vector of the record form ((buf B) (pos P) (len L)), B read by `buf_of_sexp`; a
// malformed record fails with the record reader's errors, naming "plinth_unix.IOVec.t". A
// slice that `of_string` (or `of_bigstring`, for a byte buffer) would refuse is refused with a
// conversion error carrying that operation's Invalid_argument and the record, so a vector read
// from text lies within its buffer like every vector made here. A `std::string_view` buffer
// read from an atom refers to that atom's text.
template <typename F>
auto t_of_sexp(F&& buf_of_sexp, const parenlib::Sexp::t& s);

namespace detail {
[[noreturn]] void drop_too_much();
[[noreturn]] void drop_negative();

// The three fields of the record form, the buffer unread.
struct parts {
    parenlib::Sexp::t buf;
    int64_t pos = 0;
    int64_t len = 0;
};
parts parts_of_sexp(const parenlib::Sexp::t& s);
// Raises the conversion error of `t_of_sexp` when the slice lies outside the buffer.
void check_read_slice(std::string_view buf, const parts& p, const parenlib::Sexp::t& s);
void check_read_slice(const parenlib::Bigstring::t& buf, const parts& p,
                      const parenlib::Sexp::t& s);
}  // namespace detail

template <typename F>
auto t_of_sexp(F&& buf_of_sexp, const parenlib::Sexp::t& s) {
    detail::parts p = detail::parts_of_sexp(s);
    using Buf = std::decay_t<std::invoke_result_t<F&, const parenlib::Sexp::t&>>;
    Buf buf = buf_of_sexp(p.buf);
    detail::check_read_slice(buf, p, s);
    return t<Buf>{std::move(buf), p.pos, p.len};
}

template <typename Buf>
t<Buf> drop(const t<Buf>& v, int64_t n) {
    if (n > v.len) {
        detail::drop_too_much();
    }
    if (n < 0) {
        detail::drop_negative();
    }
    return {v.buf, v.pos + n, v.len - n};
}

}  // namespace IOVec

struct writev_options {
    std::optional<int64_t> count = std::nullopt;
};
// The slices of the first `count` vectors (all by default), in order, as one write; the count
// written, which may be short. `Unix_error` "unix_writev" with an empty argument, not retried.
int64_t writev(File_descr::t fd, const std::vector<IOVec::string_t>& iovecs, writev_options o = {});
// One gathering write on a non-blocking descriptor; EAGAIN is raised like any failure
// ("unix_writev_assume_fd_is_nonblocking").
int64_t writev_assume_fd_is_nonblocking(File_descr::t fd,
                                        const std::vector<IOVec::string_t>& iovecs,
                                        writev_options o = {});

}  // namespace plinth::Plinth_unix
