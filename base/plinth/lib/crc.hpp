#pragma once

// The CRC-32 checksum of IEEE 802.3 (reflected polynomial 0xEDB88320).

#include <cstdint>
#include <string>
#include <string_view>

namespace plinth::Crc {
// The checksum, between 0 and 4294967295.
int64_t crc32(std::string_view s);
// The checksum as eight upper-case hexadecimal digits.
std::string crc32hex(std::string_view s);
}  // namespace plinth::Crc
