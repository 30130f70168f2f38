#pragma once

// Fixed-width binary fields inside a caller's byte string: integers of 8 to 64 bits in either
// byte order, IEEE doubles, and text fields padded to a fixed length. A value out of its
// field's range raises before anything is written; a field outside the buffer raises
// Invalid_argument "index out of bounds" at the first checked byte that falls outside.

#include <cstdint>
#include <string>

namespace plinth::Binary_packing {

enum class byte_order { Big_endian, Little_endian };

void pack_unsigned_8(std::string& buf, int64_t pos, int64_t n);
int64_t unpack_unsigned_8(const std::string& buf, int64_t pos);
void pack_signed_8(std::string& buf, int64_t pos, int64_t n);
int64_t unpack_signed_8(const std::string& buf, int64_t pos);

void pack_unsigned_16(byte_order order, std::string& buf, int64_t pos, int64_t n);
int64_t unpack_unsigned_16(byte_order order, const std::string& buf, int64_t pos);
void pack_unsigned_16_big_endian(std::string& buf, int64_t pos, int64_t n);
int64_t unpack_unsigned_16_big_endian(const std::string& buf, int64_t pos);
void pack_unsigned_16_little_endian(std::string& buf, int64_t pos, int64_t n);
int64_t unpack_unsigned_16_little_endian(const std::string& buf, int64_t pos);

void pack_signed_16(byte_order order, std::string& buf, int64_t pos, int64_t n);
int64_t unpack_signed_16(byte_order order, const std::string& buf, int64_t pos);
void pack_signed_16_big_endian(std::string& buf, int64_t pos, int64_t n);
int64_t unpack_signed_16_big_endian(const std::string& buf, int64_t pos);
void pack_signed_16_little_endian(std::string& buf, int64_t pos, int64_t n);
int64_t unpack_signed_16_little_endian(const std::string& buf, int64_t pos);

void pack_unsigned_32_int(byte_order order, std::string& buf, int64_t pos, int64_t n);
int64_t unpack_unsigned_32_int(byte_order order, const std::string& buf, int64_t pos);
void pack_unsigned_32_int_big_endian(std::string& buf, int64_t pos, int64_t n);
int64_t unpack_unsigned_32_int_big_endian(const std::string& buf, int64_t pos);
void pack_unsigned_32_int_little_endian(std::string& buf, int64_t pos, int64_t n);
int64_t unpack_unsigned_32_int_little_endian(const std::string& buf, int64_t pos);

void pack_signed_32_int(byte_order order, std::string& buf, int64_t pos, int64_t n);
int64_t unpack_signed_32_int(byte_order order, const std::string& buf, int64_t pos);
void pack_signed_32_int_big_endian(std::string& buf, int64_t pos, int64_t n);
int64_t unpack_signed_32_int_big_endian(const std::string& buf, int64_t pos);
void pack_signed_32_int_little_endian(std::string& buf, int64_t pos, int64_t n);
int64_t unpack_signed_32_int_little_endian(const std::string& buf, int64_t pos);

void pack_signed_32(byte_order order, std::string& buf, int64_t pos, int32_t n);
int32_t unpack_signed_32(byte_order order, const std::string& buf, int64_t pos);

void pack_signed_64(byte_order order, std::string& buf, int64_t pos, int64_t n);
int64_t unpack_signed_64(byte_order order, const std::string& buf, int64_t pos);
void pack_signed_64_big_endian(std::string& buf, int64_t pos, int64_t n);
int64_t unpack_signed_64_big_endian(const std::string& buf, int64_t pos);
void pack_signed_64_little_endian(std::string& buf, int64_t pos, int64_t n);
int64_t unpack_signed_64_little_endian(const std::string& buf, int64_t pos);

// The native integer in 8 bytes; unpacking drops the top bit of the pattern, so values outside
// the native range wrap.
void pack_signed_64_int(byte_order order, std::string& buf, int64_t pos, int64_t n);
int64_t unpack_signed_64_int(byte_order order, const std::string& buf, int64_t pos);

void pack_float(byte_order order, std::string& buf, int64_t pos, double f);
double unpack_float(byte_order order, const std::string& buf, int64_t pos);

struct padding_options {
    char padding = '\0';
};
// Writes `s` at pos and pads it to `len` bytes; a text longer than `len` raises and writes
// nothing.
void pack_padded_fixed_string(std::string& buf, int64_t pos, int64_t len, const std::string& s,
                              padding_options o = {});
// The field without its trailing padding.
std::string unpack_padded_fixed_string(const std::string& buf, int64_t pos, int64_t len,
                                       padding_options o = {});

// Steps back from position p while the byte before it is `c` and not below `limit`; the
// position where it stops.
int64_t last_nonmatch_plus_one(const std::string& buf, int64_t p, int64_t limit, char c);

void register_exceptions();

}  // namespace plinth::Binary_packing
