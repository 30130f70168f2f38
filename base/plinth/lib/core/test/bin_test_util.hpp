#pragma once

// Values to the bytes of their binary form and back, for the binary-form tests.

#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>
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

// How B's safe reader fails on the whole of `bytes`: the read error's code and position,
// "other" for another exception, "none" when it reads a value.
template <typename B>
std::string read_failure(const Bytes& bytes) {
    try {
        wirepack::Common::buf b(static_cast<int64_t>(bytes.size()));
        std::copy(bytes.begin(), bytes.end(), b.data());
        wirepack::Common::pos p = 0;
        B::bin_read_t(b, p);
    } catch (const wirepack::Common::Read_error& e) {
        return wirepack::Common::Read_error_code::to_string(e.code()) + " at " +
               std::to_string(e.position());
    } catch (const std::exception&) {
        return "other";
    }
    return "none";
}

}  // namespace bin_test
