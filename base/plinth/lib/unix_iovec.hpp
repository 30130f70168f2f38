#pragma once

// An I/O vector: bytes pos .. pos + len - 1 of a buffer, for the vectored transfers.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <sys/uio.h>

namespace plinth::Plinth_unix::IOVec {

template <typename Buf>
struct t {
    Buf buf;
    int64_t pos = 0;
    int64_t len = 0;
};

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

}  // namespace plinth::Plinth_unix::IOVec
