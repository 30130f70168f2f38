#pragma once

// Checksums of byte strings.

#include <cstdint>
#include <string>
#include <string_view>

namespace plinth::Crc {

// The CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320, register starting at all ones,
// final complement), 0 .. 4294967295.
int64_t crc32(std::string_view s);
// `crc32` as eight upper-case hexadecimal digits.
std::string crc32hex(std::string_view s);
// The 24-bit CRC of OpenPGP armour (initial value 0xB704CE, polynomial 0x1864CFB, no
// reflection).
int64_t crc_octets(std::string_view s);

}  // namespace plinth::Crc
