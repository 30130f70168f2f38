#pragma once

// Values to the bytes of their binary form and back, for the binary-form tests.

#include <algorithm>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "base/wirepack/lib/utils.hpp"

namespace bin_test {

using Bytes = std::vector<uint8_t>;

// The bytes that the converters B write for v.
template <typename B, typename T>
Bytes dump(const T& v) {
    wirepack::Common::buf b = wirepack::Utils::bin_dump(B::bin_writer_t, v);
    return Bytes(b.data(), b.data() + b.length());
}

// The value that B's safe reader reads from the whole of `bytes`.
template <typename B>
auto load(const Bytes& bytes) {
    wirepack::Common::buf b(static_cast<int64_t>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), b.data());
    wirepack::Common::pos p = 0;
    auto v = B::bin_read_t(b, p);
    EXPECT_EQ(p, b.length());
    return v;
}

}  // namespace bin_test
