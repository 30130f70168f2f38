#pragma once

// Buffers from byte lists and back, for the tests.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "base/wirepack/lib/common.hpp"

namespace wirepack_test {

inline wirepack::Common::buf buffer_of(std::initializer_list<uint8_t> bytes) {
    wirepack::Common::buf b(static_cast<int64_t>(bytes.size()));
    int64_t i = 0;
    for (uint8_t x : bytes) {
        b.set(i++, x);
    }
    return b;
}

inline std::vector<uint8_t> bytes_of(const wirepack::Common::buf& b, int64_t pos, int64_t len) {
    return std::vector<uint8_t>(b.data() + pos, b.data() + pos + len);
}

}  // namespace wirepack_test
