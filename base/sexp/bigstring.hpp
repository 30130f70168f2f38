#pragma once

// A fixed-length array of bytes, the byte buffer that the S-expression readers and converters
// accept. It holds only what they need (length, byte access, creation, copying a range out);
// the byte-buffer subsystem of the base library builds its input and output calls on it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace parenlib::Bigstring {

class t {
public:
    // A buffer of `length` zero bytes. Requires: length >= 0.
    explicit t(int64_t length);

    int64_t length() const noexcept { return length_; }
    // Requires: 0 <= i < length().
    unsigned char get(int64_t i) const noexcept { return data_[i]; }
    void set(int64_t i, unsigned char c) noexcept { data_[i] = c; }
    const unsigned char* data() const noexcept { return data_.get(); }
    unsigned char* data() noexcept { return data_.get(); }

private:
    int64_t length_;
    std::unique_ptr<unsigned char[]> data_;
};

// A buffer of `length` bytes.
t create(int64_t length);
// A buffer holding a copy of the bytes of `s`.
t of_string(std::string_view s);
// A new string holding the `len` bytes of `b` from index `pos` on.
// Requires: 0 <= pos, 0 <= len, pos + len <= length(b).
std::string sub_string(const t& b, int64_t pos, int64_t len);

}  // namespace parenlib::Bigstring
