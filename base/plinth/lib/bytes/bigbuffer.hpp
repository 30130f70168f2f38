#pragma once

// An extensible buffer of bytes whose storage is a byte buffer: bytes are appended at the end,
// and growth replaces the storage with one at least twice as large.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/plinth/lib/bytes/bigstring.hpp"
#include "base/plinth/lib/os/io/in_channel.hpp"
#include "base/plinth/lib/os/io/out_channel.hpp"
#include "base/sexp/core/format.hpp"

namespace plinth::Bigbuffer {

struct t {
    Bigstring::t storage;
    // Bytes held, and where the next one goes.
    int64_t used = 0;
    // The length of `storage`.
    int64_t capacity = 0;
    // The storage `reset` goes back to.
    Bigstring::t initial_storage;
};

// Storage of max(1, n) bytes.
t create(int64_t n);
std::string contents(const t& b);
// A new byte buffer of exactly the held bytes.
Bigstring::t big_contents(const t& b);
// The storage itself (only its first `length` bytes are contents), valid until the next
// growth or `reset`.
const Bigstring::t& volatile_contents(const t& b);
// Raises Invalid_argument "Bigbuffer.sub" for a range outside the contents.
std::string sub(const t& b, int64_t pos, int64_t len);

struct blit_options {
    std::optional<int64_t> src_pos = std::nullopt;
    std::optional<int64_t> src_len = std::nullopt;
    int64_t dst_pos = 0;
};
// Copies held bytes into `dst`.
void blit(const t& src, std::string& dst, blit_options o = {});
// Raises Invalid_argument "Bigbuffer.nth" outside 0 .. length - 1.
char nth(const t& b, int64_t pos);
inline int64_t length(const t& b) {
    return b.used;
}
// Empties the buffer and keeps the storage.
void clear(t& b);
// Empties the buffer and goes back to the first storage.
void reset(t& b);

void add_char(t& b, char c);
void add_string(t& b, std::string_view s);
// Raises Invalid_argument "Bigbuffer.add_substring" for a range outside `s`.
void add_substring(t& b, std::string_view s, int64_t offset, int64_t len);
// Appends `tmpl` with each $name, $(name) and ${name} replaced by f(name); a backslash makes
// the byte after it literal. A final "$" raises Invalid_argument "index out of bounds", an
// unclosed bracket Not_found; what came before stays appended.
void add_substitute(t& b, const std::function<std::string(const std::string&)>& f,
                    std::string_view tmpl);
void add_buffer(t& b, const t& other);
// Appends exactly `n` bytes read from `ic`; raises Invalid_argument "Bigbuffer.add_channel" for
// a negative `n`. When the channel ends or fails first the length is unchanged.
void add_channel(t& b, const In_channel::t& ic, int64_t n);
// Writes the held bytes to `oc`.
void output_buffer(const Out_channel::t& oc, const t& b);

namespace Format {
// Where formatted text goes in chunks (text, pos, len), and how it is flushed; the writers of
// the scheduler hand out the same type.
struct formatter {
    std::function<void(std::string_view, int64_t, int64_t)> output;
    std::function<void()> flush;
};
// Chunks go to the buffer; flushing does nothing. The buffer must outlive it.
formatter formatter_of_buffer(t& b);
// Appends the formatted text through a formatter of `b` made for this call, never flushed.
template <typename... Args>
void bprintf(t& b, std::string_view fmt, const Args&... args) {
    const std::string s = parenlib::format(fmt, args...);
    formatter_of_buffer(b).output(s, 0, static_cast<int64_t>(s.size()));
}
}  // namespace Format

namespace Printf {
// Appends the formatted text.
template <typename... Args>
void bprintf(t& b, std::string_view fmt, const Args&... args) {
    add_string(b, parenlib::format(fmt, args...));
}
}  // namespace Printf

}  // namespace plinth::Bigbuffer
