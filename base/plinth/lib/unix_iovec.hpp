#pragma once

// I/O vectors (a slice of a buffer) and the gathered write of the slices of string vectors.
// A vector refers to its buffer, which it does not copy: the caller keeps the buffer alive
// while the vector is in use.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/plinth/lib/file_descr.hpp"
#include "base/sexp/bigstring.hpp"
#include "base/sexp/sexp.hpp"

namespace plinth::Plinth_unix {

namespace IOVec {

template <typename Buf>
struct t {
    Buf buf;
    int64_t pos = 0;
    int64_t len = 0;
};
using string_t = t<std::string_view>;
using bigstring_t = t<const parenlib::Bigstring::t*>;

inline constexpr std::string_view empty_string_kind{};
const parenlib::Bigstring::t* empty_bigstring_kind();
template <typename Buf>
t<Buf> empty(Buf kind) {
    return {kind, 0, 0};
}

struct slice_options {
    std::optional<int64_t> pos = std::nullopt;
    std::optional<int64_t> len = std::nullopt;
};
// Invalid_argument "IOVec.of_string: pos < 0" (": len < 0", ": pos + len > length buf").
string_t of_string(std::string_view s, slice_options o = {});
bigstring_t of_bigstring(const parenlib::Bigstring::t& b, slice_options o = {});

// Failure "IOVec.drop: n > length iovec".
template <typename Buf>
t<Buf> drop(const t<Buf>& v, int64_t n);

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

namespace detail {
[[noreturn]] void drop_too_much();
}  // namespace detail

template <typename Buf>
t<Buf> drop(const t<Buf>& v, int64_t n) {
    if (n > v.len) {
        detail::drop_too_much();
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
