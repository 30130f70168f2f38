/*
 * Allocates zeroed byte buffers and copies text in and out.
 */
#include "base/sexp/bigstring.hpp"

#include <cassert>
#include <cstring>

namespace parenlib::Bigstring {

// The allocation runs before the assert, so a negative length must not reach `new`.
t::t(int64_t length) : length_(length), data_(new unsigned char[length > 0 ? length : 0]()) {
    assert(length >= 0);
}

t create(int64_t length) {
    return t(length);
}

t of_string(std::string_view s) {
    t b(static_cast<int64_t>(s.size()));
    // An empty view may hold a null pointer, which `memcpy` does not accept.
    if (!s.empty()) {
        std::memcpy(b.data(), s.data(), s.size());
    }
    return b;
}

std::string sub_string(const t& b, int64_t pos, int64_t len) {
    assert(pos >= 0 && len >= 0 && pos + len <= b.length());
    return std::string(reinterpret_cast<const char*>(b.data()) + pos, static_cast<size_t>(len));
}

}  // namespace parenlib::Bigstring
