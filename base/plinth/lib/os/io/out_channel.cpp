/*
 * Writes strings, bytes, integers and lines to a buffered channel. The output calls here end in
 * `output_string`, which holds the channel for one `write_bytes`; a line and its newline are two
 * such calls, so another thread's output can land between them.
 */
#include "base/plinth/lib/os/io/out_channel.hpp"

#include "base/plinth/lib/os/io/sys_open.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth::Out_channel {

const t& stdout_() {
    static const t c(stdout);
    return c;
}

const t& stderr_() {
    static const t c(stderr);
    return c;
}

t create(const std::string& path, create_options o) {
    using enum Sys_open::open_mode;
    const Plinth_unix::File_descr::t fd =
        Sys_open::plinth_sys_open(path,
                                  {o.append ? Open_append : Open_trunc,
                                   o.binary ? Open_binary : Open_text, Open_wronly, Open_creat},
                                  o.perm);
    return t(Channel::adopt_descr(fd, o.append ? "a" : "w"));
}

void flush(const t& c) {
    // `with_stream` raises on a closed channel, so this check is what lets `close` be called
    // twice.
    if (c.is_open()) {
        c.with_stream(Channel::flush_stream);
    }
}

void close(const t& c) {
    // Flushing as a separate step lets a failure raise before the close, with the unwritten bytes
    // still held for another try.
    flush(c);
    Channel::fixed_close_channel(c);
}

void detail::close_scoped(const t& c) {
    try {
        close(c);
    } catch (...) {
        // This call is `noexcept`, so the rethrow below still carries the failure of `close`.
        Channel::close_dropping_output(c);
        throw;
    }
}

void output(const t& c, std::string_view buf, int64_t pos, int64_t len) {
    // Written as a subtraction because `pos + len` could overflow; once it passes, the `substr`
    // below stays in range.
    if (pos < 0 || len < 0 || pos > static_cast<int64_t>(buf.size()) - len) {
        throw parenlib::Invalid_argument("output");
    }
    output_string(c, buf.substr(static_cast<size_t>(pos), static_cast<size_t>(len)));
}

void output_string(const t& c, std::string_view s) {
    c.with_stream([s](std::FILE* f) { Channel::write_bytes(f, s); });
}

void output_char(const t& c, char ch) {
    output_string(c, std::string_view(&ch, 1));
}

void output_byte(const t& c, int64_t b) {
    // Both 0x1FF and -1 write the byte 0xFF.
    output_char(c, static_cast<char>(b & 0xff));
}

void output_binary_int(const t& c, int64_t n) {
    // The conversion keeps the value modulo 2^32: -2 goes out as FF FF FF FE, which
    // `input_binary_int` reads back as -2, while 2^32 + 5 comes back as 5.
    const auto u = static_cast<uint32_t>(n);
    const char bytes[4] = {static_cast<char>(u >> 24), static_cast<char>(u >> 16),
                           static_cast<char>(u >> 8), static_cast<char>(u)};
    output_string(c, std::string_view(bytes, 4));
}

void newline(const t& c) {
    output_char(c, '\n');
}

void output_lines(const t& c, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        output_string(c, line);
        newline(c);
    }
}

void write_lines(const std::string& path, const std::vector<std::string>& lines) {
    with_file(path, [&lines](const t& c) { output_lines(c, lines); });
}

void write_all(const std::string& path, std::string_view data) {
    with_file(path, [data](const t& c) { output_string(c, data); });
}

}  // namespace plinth::Out_channel
