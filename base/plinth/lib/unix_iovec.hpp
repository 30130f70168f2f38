#pragma once

// An I/O vector: bytes pos .. pos + len - 1 of a buffer, for the vectored transfers.

#include <cstdint>

namespace plinth::Plinth_unix::IOVec {

template <typename Buf>
struct t {
    Buf buf;
    int64_t pos = 0;
    int64_t len = 0;
};

}  // namespace plinth::Plinth_unix::IOVec
