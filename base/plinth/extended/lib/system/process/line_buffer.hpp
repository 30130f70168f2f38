#pragma once

// Cuts a stream of chunks of bytes into lines, handing each line, without its terminator, to
// a callback as soon as the terminator arrives. Only the unfinished line is held back.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace plinth_extended::Shell::line_buffer {

struct t {
    // The unfinished line; never holds `eol`.
    std::string buffer;
    char eol;
    std::function<void(const std::string&)> flush;
};

struct create_options {
    char eol = '\n';
};
t create(std::function<void(const std::string&)> flush, create_options o = {});
void add_char(t& b, char c);
// Adds s[pos .. pos + len); Invalid_argument "line_buffer.add_substring" when that is not
// inside `s`.
void add_substring(t& b, std::string_view s, int64_t pos, int64_t len);
void add_string(t& b, std::string_view s);
// Hands over the unfinished line, when it is not empty.
void flush(t& b);

namespace detail {
// The index of the first `eol` in s[pos .. pos + len).
std::optional<int64_t> nl_between(std::string_view s, char eol, int64_t pos, int64_t len);
}  // namespace detail

}  // namespace plinth_extended::Shell::line_buffer
