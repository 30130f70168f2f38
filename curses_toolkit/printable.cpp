/*
 * Replaces bytes that could control a terminal with question marks, keeping the length unchanged.
 * The text is walked once: ASCII is judged byte by byte, and anything higher is first measured as
 * a UTF-8 sequence, then tested for an encoded C1 control.
 */
#include "curses_toolkit/printable.hpp"

#include <cstddef>

namespace tolvar_curses::Printable {

namespace {

bool is_continuation(unsigned char b) {
    return b >= 0x80 && b <= 0xbf;
}

// The length of the valid UTF-8 sequence of two or more bytes at `i`, else 0. The bounds of
// the second byte rule out overlong forms, surrogates and code points above U+10FFFF.
std::size_t sequence_length(std::string_view s, std::size_t i) {
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    if (b >= 0xc2 && b <= 0xdf) {
        n = 2;
    } else if (b >= 0xe0 && b <= 0xef) {
        n = 3;
        // For example, e0 80 80 is refused as overlong and ed a0 80 as a surrogate.
        low = b == 0xe0 ? 0xa0 : 0x80;
        high = b == 0xed ? 0x9f : 0xbf;
    } else if (b >= 0xf0 && b <= 0xf4) {
        n = 4;
        low = b == 0xf0 ? 0x90 : 0x80;
        high = b == 0xf4 ? 0x8f : 0xbf;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as invalid, which also keeps the reads
    // below in bounds.
    if (s.size() - i < n) {
        return 0;
    }
    auto second = static_cast<unsigned char>(s[i + 1]);
    if (second < low || second > high) {
        return 0;
    }
    for (std::size_t k = 2; k < n; ++k) {
        if (!is_continuation(static_cast<unsigned char>(s[i + k]))) {
            return 0;
        }
    }
    return n;
}

// U+0080 .. U+009F.
bool is_c1(std::string_view s, std::size_t i) {
    // Reads the following byte, so call it only once sequence_length has accepted the position.
    return static_cast<unsigned char>(s[i]) == 0xc2 && static_cast<unsigned char>(s[i + 1]) <= 0x9f;
}

}  // namespace

std::string of_text(std::string_view text) {
    std::string out(text);
    std::size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            if (b < 0x20 || b == 0x7f) {
                out[i] = '?';
            }
            ++i;
            continue;
        }
        std::size_t n = sequence_length(text, i);
        if (n == 0) {
            out[i] = '?';
            // Only one byte is skipped, so e2 28 a1 becomes ?(? and the valid parenthesis
            // survives.
            ++i;
            continue;
        }
        if (is_c1(text, i)) {
            out.replace(i, n, n, '?');
        }
        i += n;
    }
    return out;
}

}  // namespace tolvar_curses::Printable
