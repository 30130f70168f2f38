/*
 * Writes and checks the fixed-size header in front of a marshalled value. A writer stores the
 * header and then the data behind it; a reader passes the header to `header_data_length` and uses
 * the answer to fetch the data. Reading accepts either magic number, though `write_header` stores
 * only `magic_small`.
 */
#include "base/plinth/lib/os/io/marshal_block.hpp"

#include <cstring>
#include <string>

#include "base/sexp/core/exception.hpp"

namespace plinth::Marshal_block {

namespace {

constexpr uint32_t magic_small = 0x8495A6BE;
constexpr uint32_t magic_big = 0xEB6A5948;

uint32_t load_be32(const parenlib::Bigstring::t& b, int64_t pos) {
    const unsigned char* p = b.data() + pos;
    // Each byte is widened first, as a byte of 0x80 or more shifted by 24 would not fit in `int`.
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

void store_be32(parenlib::Bigstring::t& b, int64_t pos, uint32_t v) {
    unsigned char* p = b.data() + pos;
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

[[noreturn]] void fail(const std::string& what) {
    throw parenlib::Failure(what);
}

}  // namespace

void write_header(parenlib::Bigstring::t& b, int64_t pos, int64_t len, int64_t data_len) {
    // The first test keeps the cast to 32 bits below from cutting the length.
    if (data_len > max_data_length || header_size + data_len > len) {
        fail("Marshal.to_buffer: buffer overflow");
    }
    std::memset(b.data() + pos, 0, header_size);
    store_be32(b, pos, magic_small);
    store_be32(b, pos + 4, static_cast<uint32_t>(data_len));
}

int64_t header_data_length(const parenlib::Bigstring::t& b, int64_t pos, const char* loc) {
    const uint32_t magic = load_be32(b, pos);
    if (magic != magic_small && magic != magic_big) {
        fail(std::string(loc) + ": bad object");
    }
    return load_be32(b, pos + 4);
}

void bad_object() {
    fail("input_value_from_block: bad object");
}

}  // namespace plinth::Marshal_block
