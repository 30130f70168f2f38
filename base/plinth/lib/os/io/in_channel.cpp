/*
 * Reads bytes, slices, lines and marshalled blocks from a buffered C stream. The helpers that take
 * a `FILE*` use unlocked stdio calls, so they must run inside `with_stream`, which holds the
 * channel for them. Bulk reads go through `read_some`, which hands out what is buffered or forces
 * a single refill. `input_all` and `input_lines` loop over calls that lock separately, so another
 * thread's reads can fall between their steps.
 */
#include "base/plinth/lib/os/io/in_channel.hpp"

#include <algorithm>
#include <cerrno>

#include "base/plinth/lib/os/io/sys_open.hpp"
#include "base/sexp/core/format.hpp"

namespace plinth::In_channel {

namespace {

void check_slice(const std::string& buf, int64_t pos, int64_t len, const char* name) {
    // Subtracting avoids the overflow that `pos + len` could hit. In a 10-byte buffer with `len`
    // 4, `pos` 6 passes and 7 fails; a `len` above the size makes the right side negative, which
    // refuses every `pos`.
    if (pos < 0 || len < 0 || pos > static_cast<int64_t>(buf.size()) - len) {
        throw parenlib::Invalid_argument(name);
    }
}

// At most `len` bytes into `out`, `len` > 0: the buffered ones, else one refill.
size_t read_some(std::FILE* f, char* out, size_t len) {
    if (Channel::buffered_input(f) == 0) {
        // Reading one byte refills the empty buffer and takes care of interruptions. The
        // `fread_unlocked` below is capped at what that refill left, so it needs no second system
        // call that could block; with `len` 1 the cap is 0 and this byte is the whole answer.
        const int ch = Channel::next_byte(f);
        if (ch == EOF) {
            return 0;
        }
        out[0] = static_cast<char>(ch);
        return 1 + ::fread_unlocked(out + 1, 1, std::min(len - 1, Channel::buffered_input(f)), f);
    }
    return ::fread_unlocked(out, 1, std::min(len, Channel::buffered_input(f)), f);
}

// Fills b[from .. b.length()), or less when the file ends first; answers where it stopped.
int64_t read_into(std::FILE* f, parenlib::Bigstring::t& b, int64_t from) {
    while (from < b.length()) {
        const size_t n = read_some(f, reinterpret_cast<char*>(b.data()) + from,
                                   static_cast<size_t>(b.length() - from));
        if (n == 0) {
            break;
        }
        from += static_cast<int64_t>(n);
    }
    return from;
}

[[noreturn]] void truncated() {
    throw parenlib::Failure("input_value: truncated object");
}

}  // namespace

const t& stdin_() {
    // Built on the first call and kept, so all callers share one lock and one open or closed
    // state.
    static const t c(stdin);
    return c;
}

t create(const std::string& path, create_options o) {
    using enum Sys_open::open_mode;
    const Plinth_unix::File_descr::t fd =
        Sys_open::plinth_sys_open(path, {Open_rdonly, o.binary ? Open_binary : Open_text}, 0);
    return t(Channel::adopt_descr(fd, "r"));
}

void close(const t& c) {
    Channel::fixed_close_channel(c);
}

int64_t input(const t& c, std::string& buf, int64_t pos, int64_t len) {
    check_slice(buf, pos, len, "input");
    // `read_some` may store a byte before it looks at `len`, and its `len - 1` would wrap at 0, so
    // an empty request must stop here.
    if (len == 0) {
        return 0;
    }
    return c.with_stream([&](std::FILE* f) {
        return static_cast<int64_t>(read_some(f, buf.data() + pos, static_cast<size_t>(len)));
    });
}

std::optional<std::monostate> really_input(const t& c, std::string& buf, int64_t pos, int64_t len) {
    check_slice(buf, pos, len, "really_input");
    // One hold of the lock covers the whole loop, so no other reader of the channel can take bytes
    // from the middle of the slice. A `len` of 0 succeeds without reading, even at end of file.
    return c.with_stream([&](std::FILE* f) -> std::optional<std::monostate> {
        size_t done = 0;
        while (done < static_cast<size_t>(len)) {
            const size_t n = read_some(f, buf.data() + pos + done, static_cast<size_t>(len) - done);
            if (n == 0) {
                return std::nullopt;
            }
            done += n;
        }
        return std::monostate{};
    });
}

std::optional<int64_t> input_byte(const t& c) {
    return c.with_stream([](std::FILE* f) -> std::optional<int64_t> {
        const int ch = Channel::next_byte(f);
        if (ch == EOF) {
            return std::nullopt;
        }
        return ch;
    });
}

std::optional<char> input_char(const t& c) {
    const std::optional<int64_t> b = input_byte(c);
    if (!b) {
        return std::nullopt;
    }
    return static_cast<char>(*b);
}

std::optional<int64_t> input_binary_int(const t& c) {
    std::string bytes(4, '\0');
    // A file that ends after one to three bytes also gives nothing, and those bytes are consumed.
    if (!really_input(c, bytes, 0, 4)) {
        return std::nullopt;
    }
    // The most significant byte is shifted in first. Going through `unsigned char` keeps a byte of
    // 0x80 or more from sign-extending over the bits already gathered. The bytes FF FF FF FE build
    // 0xFFFFFFFE, which the final cast turns into -2.
    uint32_t n = 0;
    for (char b : bytes) {
        n = (n << 8) | static_cast<unsigned char>(b);
    }
    return static_cast<int32_t>(n);
}

std::string input_all(const t& c) {
    constexpr int64_t chunk = 65536;
    std::string out;
    out.reserve(chunk);
    std::string scratch(chunk, '\0');
    // The request is never empty, so 0 can only mean end of file. `scratch` keeps stale bytes past
    // `n` after a short read, hence the bounded append.
    while (const int64_t n = input(c, scratch, 0, chunk)) {
        out.append(scratch, 0, static_cast<size_t>(n));
    }
    return out;
}

std::optional<parenlib::Bigstring::t> detail::input_block_data(const t& c) {
    using Marshal_block::header_size;
    using Marshal_block::max_block_length;
    return c.with_stream([](std::FILE* f) -> std::optional<parenlib::Bigstring::t> {
        parenlib::Bigstring::t header = parenlib::Bigstring::t::allocate(header_size);
        // Ending before the first byte is the normal end of a sequence of blocks; ending after 1
        // to 19 bytes is an error.
        if (const int64_t got = read_into(f, header, 0); got < header_size) {
            if (got == 0) {
                return std::nullopt;
            }
            truncated();
        }
        const int64_t data_len = Marshal_block::header_data_length(header, 0, "input_value");
        if (header_size + data_len > max_block_length) {
            throw parenlib::Failure(parenlib::format("input_value: block too long: %d > %d",
                                                     header_size + data_len, max_block_length));
        }
        // Grown as the bytes arrive, so a header alone never sizes the buffer.
        parenlib::Bigstring::t data = parenlib::Bigstring::t::allocate(0);
        // For `data_len` 10000 the buffers are 4096, 8192 and 10000 bytes long, and each round
        // reads just the part past `stored`. Doubling keeps the total copying proportional to the
        // block. A length of 0 skips the loop and answers an empty buffer.
        while (data.length() < data_len) {
            const int64_t stored = data.length();
            parenlib::Bigstring::t grown = parenlib::Bigstring::t::allocate(
                std::min(data_len, std::max<int64_t>(4096, 2 * stored)));
            std::copy_n(data.data(), stored, grown.data());
            data = grown;
            if (read_into(f, data, stored) < data.length()) {
                truncated();
            }
        }
        return data;
    });
}

std::optional<std::string> input_line(const t& c, line_options o) {
    return c.with_stream([o](std::FILE* f) -> std::optional<std::string> {
        std::string line;
        // Tells an empty line from end of file: after "a\n" the next call finds no byte and
        // answers nothing, while "\n" alone answers an empty line.
        bool any = false;
        for (;;) {
            // Whole runs of the buffer at once: one scan and one copy per line, byte by byte
            // only for the first byte after a refill.
            const std::string_view rest = Channel::buffered_bytes(f);
            if (rest.empty()) {
                const int ch = Channel::next_byte(f);
                if (ch == EOF) {
                    if (!any) {
                        return std::nullopt;
                    }
                    break;
                }
                any = true;
                if (ch == '\n') {
                    break;
                }
                line.push_back(static_cast<char>(ch));
                continue;
            }
            any = true;
            const size_t end = rest.find('\n');
            // `rest` views the stream's own buffer, so its bytes are copied before they are
            // consumed. With "ab\ncd" buffered, `end` is 2: "ab" is appended and 3 bytes are
            // skipped, newline included.
            if (end != std::string_view::npos) {
                line.append(rest.data(), end);
                Channel::skip_buffered(f, end + 1);
                break;
            }
            line.append(rest);
            Channel::skip_buffered(f, rest.size());
        }
        // Done on the assembled line, so a carriage return that arrived in an earlier refill than
        // its newline is still found. One is removed at most, also from a last line without a
        // newline.
        if (o.fix_win_eol && !line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        return line;
    });
}

std::vector<std::string> input_lines(const t& c, line_options o) {
    std::vector<std::string> lines;
    iter_lines(
        c, [&lines](const std::string& l) { lines.push_back(l); }, o);
    return lines;
}

std::vector<std::string> read_lines(const std::string& path) {
    return with_file(path, [](const t& c) { return input_lines(c); });
}

std::string read_all(const std::string& path) {
    return with_file(path, [](const t& c) { return input_all(c); });
}

}  // namespace plinth::In_channel
