/*
 * Hashes a few short byte strings and compares each digest, spelled as lowercase hex, with its
 * expected text.
 */
#include "base/plinth/lib/lists/md5.hpp"

#include <string>

#include <gtest/gtest.h>

namespace plinth {
namespace {

// The high half of a byte comes first, so 0xd4 gives "d4", and a small byte keeps its leading
// zero.
std::string hex(const std::array<unsigned char, 16>& d) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : d) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

TEST(Md5, DigestsOfTheReferenceSuite) {
    struct row {
        std::string bytes;
        const char* digest;
    };
    // The explicit length 3 keeps the zero byte inside the last input.
    const row rows[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {std::string("x\0y", 3), "d0052f619b09de75e087155859875c3e"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.bytes);
        EXPECT_EQ(hex(Md5::digest(r.bytes)), r.digest);
    }
}

}  // namespace
}  // namespace plinth
