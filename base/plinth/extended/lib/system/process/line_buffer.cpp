/*
 * Collects bytes until the terminator and passes the finished line to the callback, on the
 * caller's thread. Text after the last terminator waits in the buffer for more input or an
 * explicit flush.
 */
#include "base/plinth/extended/lib/system/process/line_buffer.hpp"

#include "base/sexp/core/exception.hpp"

namespace plinth_extended::Shell::line_buffer {

std::optional<int64_t> detail::nl_between(std::string_view s, char eol, int64_t pos, int64_t len) {
    const std::string_view range = s.substr(static_cast<size_t>(pos), static_cast<size_t>(len));
    const size_t i = range.find(eol);
    if (i == std::string_view::npos) {
        return std::nullopt;
    }
    return pos + static_cast<int64_t>(i);
}

t create(std::function<void(const std::string&)> flush, create_options o) {
    return {std::string(), o.eol, std::move(flush)};
}

void add_char(t& b, char c) {
    if (c != b.eol) {
        b.buffer.push_back(c);
        return;
    }
    std::string line = std::move(b.buffer);
    // Emptied before the callback runs, so a line is not delivered twice if the callback throws or
    // adds more text. A moved-from string has no guaranteed content, hence the clear.
    b.buffer.clear();
    b.flush(line);
}

void add_substring(t& b, std::string_view s, int64_t pos, int64_t len) {
    // Subtracting len from the size avoids the overflow that pos + len could cause.
    if (pos < 0 || len < 0 || pos > static_cast<int64_t>(s.size()) - len) {
        throw parenlib::Invalid_argument("line_buffer.add_substring");
    }
    while (std::optional<int64_t> i = detail::nl_between(s, b.eol, pos, len)) {
        std::string line = std::move(b.buffer);
        b.buffer.clear();
        line.append(s.substr(static_cast<size_t>(pos), static_cast<size_t>(*i - pos)));
        // With "x" buffered, adding "ab\ncd" delivers "xab", moves pos to 3 and len to 2, and
        // leaves "cd" buffered.
        len -= *i - pos + 1;
        pos = *i + 1;
        b.flush(line);
    }
    b.buffer.append(s.substr(static_cast<size_t>(pos), static_cast<size_t>(len)));
}

void add_string(t& b, std::string_view s) {
    add_substring(b, s, 0, static_cast<int64_t>(s.size()));
}

void flush(t& b) {
    if (b.buffer.empty()) {
        return;
    }
    std::string line = std::move(b.buffer);
    b.buffer.clear();
    b.flush(line);
}

}  // namespace plinth_extended::Shell::line_buffer
