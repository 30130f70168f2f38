#pragma once

// The block that `Bigstring_marshal` writes and reads, shared with the channels below it: a
// 20-byte header (the magic number, the length of the data that follows as 32-bit big-endian,
// three fields left zero), then the value's binary form. The data is decoded from a view of
// itself only and must be consumed exactly, so a block read as another type fails and never
// reaches past its end.

#include <cstdint>

#include "base/sexp/core/bigstring.hpp"
#include "base/wirepack/lib/binable.hpp"

namespace plinth::Marshal_block {

inline constexpr int64_t header_size = 20;
// The header holds the data length in 32 bits.
inline constexpr int64_t max_data_length = 0xFFFFFFFF;
// The longest block read from a descriptor or a channel; a longer one is refused before
// anything is allocated for it.
inline constexpr int64_t max_block_length = 100 * 1024 * 1024;

// Writes the header for `data_len` bytes at pos; Failure "Marshal.to_buffer: buffer overflow"
// when 20 + data_len > len.
void write_header(parenlib::Bigstring::t& b, int64_t pos, int64_t len, int64_t data_len);
// The data length of the header at pos, read without range checks; Failure "<loc>: bad object"
// for an unknown magic number.
int64_t header_data_length(const parenlib::Bigstring::t& b, int64_t pos, const char* loc);
// Failure "input_value_from_block: bad object".
[[noreturn]] void bad_object();

// A new buffer holding exactly the block of `v`.
template <typename T>
parenlib::Bigstring::t block(const T& v) {
    const int64_t data_len = wirepack::Binable::S<T>::bin_size_t(v);
    parenlib::Bigstring::t b = parenlib::Bigstring::t::allocate(header_size + data_len);
    write_header(b, 0, b.length(), data_len);
    wirepack::Binable::S<T>::bin_write_t(b, header_size, v);
    return b;
}

// The value of a block's data, which it must fill exactly.
template <typename T>
T decode_data(const parenlib::Bigstring::t& data) {
    int64_t at = 0;
    T v = wirepack::Binable::S<T>::bin_read_t(data, at);
    if (at != data.length()) {
        bad_object();
    }
    return v;
}

}  // namespace plinth::Marshal_block
