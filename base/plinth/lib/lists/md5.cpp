/*
 * Hashes the whole input in one libcrypto call and returns the digest by value, throwing unless
 * the call succeeds and reports exactly 16 bytes.
 */
#include "base/plinth/lib/lists/md5.hpp"

#include <openssl/evp.h>

#include "base/sexp/core/exception.hpp"

namespace plinth::Md5 {

std::array<unsigned char, 16> digest(std::string_view bytes) {
    std::array<unsigned char, 16> out{};
    unsigned int len = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), out.data(), &len, EVP_md5(), nullptr) != 1 ||
        len != out.size()) {
        throw parenlib::Failure("MD5 digest failed");
    }
    return out;
}

}  // namespace plinth::Md5
