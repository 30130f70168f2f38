#pragma once

// Blocking buffered input from files and descriptors. End of file is an empty answer, never
// `End_of_file`; failures of the system raise Sys_error with its text.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/os/io/channel.hpp"
#include "base/plinth/lib/os/io/marshal_block.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth::In_channel {

class t : public Channel::handle {
public:
    using handle::handle;
};

// Descriptor 0.
const t& stdin_();

struct create_options {
    bool binary = true;
};
// Opens `path` read-only, close-on-exec; Sys_error "PATH: text" when it cannot.
t create(const std::string& path, create_options o = {});
// Closes the channel; closing twice does nothing.
void close(const t& c);

// `f(channel)`, the channel closed on every path; a failure of `f` and of the close together
// raise `Exn.Finally`.
template <typename F>
decltype(auto) with_file(const std::string& path, F&& f, create_options o = {}) {
    return Exn::protectx(std::forward<F>(f), create(path, o), [](const t& c) { close(c); });
}

// `f()`, or nothing when it raises `End_of_file`.
template <typename F>
auto may_eof(F&& f) -> std::optional<std::invoke_result_t<F>> {
    try {
        return f();
    } catch (const parenlib::End_of_file&) {
        return std::nullopt;
    }
}

// At most `len` bytes into buf[pos..]: what is buffered, else one read; 0 only at end of file
// or for `len` 0. Invalid_argument "input" for a slice outside `buf`.
int64_t input(const t& c, std::string& buf, int64_t pos, int64_t len);
// Exactly `len` bytes into buf[pos..], or nothing when the file ends first (what was read stays
// in `buf`). Invalid_argument "really_input" for a slice outside `buf`.
std::optional<std::monostate> really_input(const t& c, std::string& buf, int64_t pos, int64_t len);
std::optional<int64_t> input_byte(const t& c);
std::optional<char> input_char(const t& c);
// Four bytes, big-endian, signed.
std::optional<int64_t> input_binary_int(const t& c);
std::string input_all(const t& c);

namespace detail {
// The data of the next block; nothing at end of file before its first byte. Failure
// "input_value: truncated object" when the file ends inside the block, "input_value: bad object"
// for an unknown header, and "input_value: block too long" for a block over
// `Marshal_block::max_block_length`, refused before anything is allocated for it.
std::optional<parenlib::Bigstring::t> input_block_data(const t& c);
}  // namespace detail
// The next block (`Marshal_block`) decoded as T, which the block does not record; a block of
// another type fails as `Marshal_block::decode_data` does, after being consumed.
template <typename T>
std::optional<T> unsafe_input_value(const t& c) {
    std::optional<parenlib::Bigstring::t> data = detail::input_block_data(c);
    if (!data) {
        return std::nullopt;
    }
    return Marshal_block::decode_data<T>(*data);
}

struct line_options {
    bool fix_win_eol = true;
};
// The next line without its newline (and, with `fix_win_eol`, without a carriage return
// before it); the last line may lack the newline.
std::optional<std::string> input_line(const t& c, line_options o = {});
std::vector<std::string> input_lines(const t& c, line_options o = {});
template <typename A, typename F>
A fold_lines(const t& c, A init, F&& f, line_options o = {}) {
    while (std::optional<std::string> line = input_line(c, o)) {
        init = f(std::move(init), *line);
    }
    return init;
}
template <typename F>
void iter_lines(const t& c, F&& f, line_options o = {}) {
    while (std::optional<std::string> line = input_line(c, o)) {
        f(*line);
    }
}

using Channel::length;
using Channel::pos;
using Channel::seek;
// Binary and text mode are the same on this platform.
inline void set_binary_mode(const t&, bool) {}

std::vector<std::string> read_lines(const std::string& path);
std::string read_all(const std::string& path);

}  // namespace plinth::In_channel
