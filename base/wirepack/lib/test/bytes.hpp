#pragma once

// Buffers from byte lists and back, and what an after-tag reader raises, for the tests.

#include <cstdint>
#include <initializer_list>
#include <string>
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

// The text of the read error code an after-tag reader raises over one byte, or "none".
template <typename R>
std::string after_tag_failure(R read_after_tag) {
    const wirepack::Common::buf b = buffer_of({0x00});
    const unsigned char* c = b.data();
    try {
        read_after_tag(&c, b.data() + 1, 0);
    } catch (const wirepack::Unsafe_read_c::Error& e) {
        return wirepack::Common::Read_error_code::to_string(e.code());
    }
    return "none";
}

}  // namespace wirepack_test
