/*
 * Computes a table-driven CRC-32, also available as hex text, and a bit-by-bit 24-bit CRC over
 * byte strings.
 */
#include "base/plinth/lib/bytes/crc.hpp"

#include <array>

#include "base/sexp/core/format.hpp"

namespace plinth::Crc {

namespace {

// Entry n is the effect of shifting byte n out through eight reflected steps, worked out at
// compile time.
constexpr std::array<uint32_t, 256> crc32_table = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
        }
        table[n] = c;
    }
    return table;
}();

}  // namespace

int64_t crc32(std::string_view s) {
    uint32_t c = 0xFFFFFFFFU;
    for (char ch : s) {
        c = crc32_table[(c ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFU;
}

std::string crc32hex(std::string_view s) {
    return parenlib::format("%08X", crc32(s));
}

int64_t crc_octets(std::string_view s) {
    uint32_t crc = 0xB704CEU;
    for (char ch : s) {
        // The byte enters at bits 16 to 23, the top of the register. A bit shifted into bit 24
        // triggers the polynomial, whose own bit 24 clears it.
        crc ^= static_cast<uint32_t>(static_cast<unsigned char>(ch)) << 16;
        for (int i = 0; i < 8; ++i) {
            crc <<= 1;
            if ((crc & 0x1000000U) != 0) {
                crc ^= 0x1864CFBU;
            }
        }
    }
    return crc & 0xFFFFFFU;
}

}  // namespace plinth::Crc
