#pragma once

// MD5 digests (RFC 1321), computed by libcrypto.

#include <array>
#include <string_view>

namespace plinth::Md5 {

// The 16 raw digest bytes of `bytes`; raises Failure "MD5 digest failed" if libcrypto fails.
std::array<unsigned char, 16> digest(std::string_view bytes);

}  // namespace plinth::Md5
