#pragma once

// The pointer model: a read or write on raw addresses inside a buffer whose storage never
// moves. A cursor cell is an ordinary local address variable of the read that owns it, so it
// is released on every path without any bookkeeping.

#include <utility>

#include "base/wirepack/lib/common.hpp"
#include "base/wirepack/lib/encoding.hpp"

namespace wirepack::Unsafe_common {

// The address of byte `p` of `b`, which the caller has checked.
inline const unsigned char* get_buf_ptr(const Common::buf& b, Common::pos p) {
    return b.data() + p;
}
inline unsigned char* get_buf_ptr(Common::buf& b, Common::pos p) {
    return b.data() + p;
}
// The end address of `b`.
inline eptr get_eptr(const Common::buf& b) {
    return b.data() + b.length();
}
// The position of address `a` in `b`.
inline Common::pos get_buf_pos(const Common::buf& b, const unsigned char* a) {
    return a - b.data();
}

// The start of a pointer-level read at the cell's position: "index out of bounds" for a
// negative position, `Buffer_short` beyond the length (the length itself is accepted).
inline std::pair<const unsigned char*, eptr> get_read_init(const Common::buf& b, Common::pos p) {
    if (p < 0) {
        Common::array_bound_error();
    }
    if (p > b.length()) {
        Common::raise_buffer_short();
    }
    return {get_buf_ptr(b, p), get_eptr(b)};
}

}  // namespace wirepack::Unsafe_common
