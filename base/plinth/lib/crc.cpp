/*
 * Computes the checksum one byte at a time, with a table lookup in place of eight single-bit
 * steps.
 */
#include "base/plinth/lib/crc.hpp"

#include <array>

#include "base/sexp/format.hpp"

namespace plinth::Crc {

namespace {
// Entry n: the remainder of the byte n; built on first use.
const std::array<uint32_t, 256>& table() {
    static const std::array<uint32_t, 256> entries = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[n] = c;
        }
        return t;
    }();
    return entries;
}
}  // namespace

int64_t crc32(std::string_view s) {
    const auto& t = table();
    // Starting from all ones makes leading zero bytes change the result. For empty input the final
    // inversion cancels this one and gives 0.
    uint32_t r = 0xFFFFFFFFu;
    for (char ch : s) {
        r = (r >> 8) ^ t[(r ^ static_cast<unsigned char>(ch)) & 0xFF];
    }
    // Widening from an unsigned value keeps the result non-negative.
    return static_cast<int64_t>(r ^ 0xFFFFFFFFu);
}

std::string crc32hex(std::string_view s) {
    return parenlib::format("%08X", crc32(s));
}

}  // namespace plinth::Crc
