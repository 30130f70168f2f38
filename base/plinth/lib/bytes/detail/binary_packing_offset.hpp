#pragma once

// Where each byte of a fixed-width field sits, shared by the packers of Binary_packing.

#include <cstdint>

#include "base/plinth/lib/bytes/binary_packing.hpp"

namespace plinth::Binary_packing::detail {

// Raises Binary_packing_invalid_byte_number with (byte number, width).
[[noreturn]] void invalid_byte_number(int64_t b, int64_t w);

// The offset from the field's start of byte b (0 the most significant) of a w-byte field.
inline int64_t offset(int64_t w, byte_order order, int64_t b) {
    if (b < 0 || b >= w) [[unlikely]] {
        invalid_byte_number(b, w);
    }
    return order == byte_order::Big_endian ? b : w - 1 - b;
}

}  // namespace plinth::Binary_packing::detail
