/*
 * Stores appended bytes in one block of storage that is replaced by a larger one when full. An
 * append first makes room, then copies to position `used`, and advances `used` last, so a copy
 * that throws leaves the contents as they were. Bytes from `used` up to the capacity are spare
 * room and not contents, which is why ranges are checked against `used`. Template substitution
 * works on top of the character and string appends.
 */
#include "base/plinth/lib/bytes/bigbuffer.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <new>
#include <optional>
#include <utility>

#include "base/plinth/lib/bytes/bigstring_io.hpp"
#include "base/plinth/lib/lists/ordered_collection_common.hpp"

namespace plinth::Bigbuffer {

namespace {

// Makes room for `more` bytes; the new size comes from the old capacity plus `more`. A size
// beyond the integers is an allocation that cannot be made. Returns the storage replaced, which
// the bytes being added may view: the caller keeps it until they are copied.
Bigstring::t resize(t& b, int64_t more) {
    // Comparing with half the maximum keeps the doubling below from overflowing as well as the
    // sum.
    if (more > std::numeric_limits<int64_t>::max() / 2 - b.capacity) {
        throw std::bad_alloc();
    }
    // Enough for any fill level, as `used` is at most the old capacity: capacity 10 and 5 more
    // bytes give 30.
    Bigstring::t bigger = Bigstring::create(2 * (b.capacity + more));
    Bigstring::blit(b.storage, bigger, {.src_pos = 0, .src_len = b.used});
    // The length has to be read before `bigger` is moved from on the next line.
    b.capacity = bigger.length();
    return std::exchange(b.storage, std::move(bigger));
}

// Room for `n` more bytes; the replaced storage, if any, as `resize`. Requires: n >= 0.
std::optional<Bigstring::t> reserve(t& b, int64_t n) {
    // Written as a subtraction because `used + n` could overflow for a large `n`.
    if (n > b.capacity - b.used) {
        return resize(b, n);
    }
    return std::nullopt;
}

constexpr std::array<unsigned char, 28> latin1_letters = {
    0xC0, 0xC1, 0xC2, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCE, 0xCF, 0xD4, 0xD9, 0xDB, 0xDC,
    0xE0, 0xE1, 0xE2, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEE, 0xEF, 0xF4, 0xF9, 0xFB, 0xFC};

bool is_ident_byte(char c) {
    // Where char is signed, bytes from 0x80 up would be negative and fail to match the table.
    auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' ||
           std::find(latin1_letters.begin(), latin1_letters.end(), u) != latin1_letters.end();
}

// The identifier starting at `j` and the index after it.
std::pair<std::string, size_t> find_ident(std::string_view s, size_t j) {
    if (j >= s.size()) {
        throw parenlib::Invalid_argument("index out of bounds");
    }
    char open = s[j];
    if (open == '(' || open == '{') {
        char close = open == '(' ? ')' : '}';
        // Counts inner brackets of the same kind, so "(a(b)c)" gives the name "a(b)c"; brackets of
        // the other kind are ordinary bytes.
        int depth = 0;
        for (size_t k = j + 1; k < s.size(); ++k) {
            if (s[k] == open) {
                ++depth;
            } else if (s[k] == close) {
                if (depth == 0) {
                    return {std::string(s.substr(j + 1, k - j - 1)), k + 1};
                }
                --depth;
            }
        }
        throw parenlib::Not_found();
    }
    // The first byte is taken whatever it is and the test starts at the second, so an unbracketed
    // name is never empty: "$-x" names "-x".
    size_t end = j + 1;
    while (end < s.size() && is_ident_byte(s[end])) {
        ++end;
    }
    return {std::string(s.substr(j, end - j)), end};
}

}  // namespace

t create(int64_t n) {
    // At least one byte is allocated, even for a zero or negative `n`.
    Bigstring::t storage = Bigstring::create(std::max<int64_t>(1, n));
    return t{storage, 0, storage.length(), storage};
}

std::string contents(const t& b) {
    return Bigstring::to_string(b.storage, {.pos = 0, .len = b.used});
}

Bigstring::t big_contents(const t& b) {
    return Bigstring::sub(b.storage, {.pos = 0, .len = b.used});
}

const Bigstring::t& volatile_contents(const t& b) {
    return b.storage;
}

std::string sub(const t& b, int64_t pos, int64_t len) {
    // Once `len` is known not to be negative, `used - len` cannot overflow, whereas `pos + len`
    // could.
    if (pos < 0 || len < 0 || pos > b.used - len) {
        throw parenlib::Invalid_argument("Bigbuffer.sub");
    }
    return Bigstring::to_string(b.storage, {.pos = pos, .len = len});
}

void blit(const t& src, std::string& dst, blit_options o) {
    // Worked out against `used`, not the length of the storage, since the bytes beyond it are not
    // contents.
    auto [pos, len] = Ordered_collection_common::get_pos_len_exn(src.used, {o.src_pos, o.src_len});
    Bigstring::blit_bigstring_string(src.storage, dst,
                                     {.src_pos = pos, .src_len = len, .dst_pos = o.dst_pos});
}

char nth(const t& b, int64_t pos) {
    if (pos < 0 || pos >= b.used) {
        throw parenlib::Invalid_argument("Bigbuffer.nth");
    }
    return static_cast<char>(b.storage.get(pos));
}

void clear(t& b) {
    b.used = 0;
}

void reset(t& b) {
    b.used = 0;
    b.storage = b.initial_storage;
    // The first storage may be smaller than the grown one; a stale capacity would let appends run
    // past its end.
    b.capacity = b.storage.length();
}

void add_char(t& b, char c) {
    if (b.used >= b.capacity) {
        // The returned storage can be dropped at once, as `c` is a copy and views nothing.
        resize(b, 1);
    }
    b.storage.set(b.used, static_cast<unsigned char>(c));
    ++b.used;
}

void add_string(t& b, std::string_view s) {
    add_substring(b, s, 0, static_cast<int64_t>(s.size()));
}

void add_substring(t& b, std::string_view s, int64_t offset, int64_t len) {
    if (offset < 0 || len < 0 || offset > static_cast<int64_t>(s.size()) - len) {
        throw parenlib::Invalid_argument("Bigbuffer.add_substring");
    }
    // Named so that it lives past the copy below: `s` may view the bytes of the storage just
    // replaced.
    const std::optional<Bigstring::t> replaced = reserve(b, len);
    Bigstring::blit_string_bigstring(s, b.storage,
                                     {.src_pos = offset, .src_len = len, .dst_pos = b.used});
    b.used += len;
}

void add_substitute(t& b, const std::function<std::string(const std::string&)>& f,
                    std::string_view tmpl) {
    // `tmpl` may view the storage, which the appends below may replace more than once.
    const Bigstring::t held = b.storage;
    // The byte handled last; a space means that no backslash is pending.
    char previous = ' ';
    size_t i = 0;
    while (i < tmpl.size()) {
        char c = tmpl[i];
        if (c == '$') {
            if (previous == '\\') {
                add_char(b, '$');
                // No longer a backslash, so a following "$" starts a name: "\$$x" appends "$" and
                // then f("x").
                previous = '$';
                ++i;
            } else {
                auto [ident, next] = find_ident(tmpl, i + 1);
                add_string(b, f(ident));
                previous = ' ';
                i = next;
            }
        } else if (previous == '\\') {
            // Before a byte other than "$" the backslash is kept, so a backslash and "n" in the
            // template append both bytes.
            add_char(b, '\\');
            add_char(b, c);
            previous = c;
            ++i;
        } else {
            // A backslash is not appended yet, as the next byte decides what becomes of it.
            if (c != '\\') {
                add_char(b, c);
            }
            previous = c;
            ++i;
        }
    }
}

void add_buffer(t& b, const t& other) {
    int64_t n = other.used;
    reserve(b, n);  // `other` may be `b`: its storage is then the new one
    // When a buffer is added to itself the ranges do not overlap: with 3 bytes held, positions 0
    // to 2 are copied to 3 to 5.
    Bigstring::blit(other.storage, b.storage, {.src_pos = 0, .src_len = n, .dst_pos = b.used});
    b.used += n;
}

void add_channel(t& b, const In_channel::t& ic, int64_t n) {
    if (n < 0) {
        throw parenlib::Invalid_argument("Bigbuffer.add_channel");
    }
    reserve(b, n);
    Bigstring::really_input(ic, b.storage, {.pos = b.used, .len = n});
    // Reached after a complete read; if the read throws, the storage may have grown and spare
    // bytes may have changed, but not the contents.
    b.used += n;
}

void output_buffer(const Out_channel::t& oc, const t& b) {
    Bigstring::really_output(oc, b.storage, {.pos = 0, .len = b.used});
}

Format::formatter Format::formatter_of_buffer(t& b) {
    // Each chunk gets the range check of `add_substring`, and the buffer is captured by reference,
    // so chunks land at its current end.
    return {[&b](std::string_view s, int64_t pos, int64_t len) { add_substring(b, s, pos, len); },
            [] {}};
}

}  // namespace plinth::Bigbuffer
