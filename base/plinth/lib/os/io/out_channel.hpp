#pragma once

// Blocking buffered output to files and descriptors; failures of the system raise Sys_error
// with its text. Open channels are flushed at normal process exit.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/os/io/channel.hpp"
#include "base/plinth/lib/os/io/marshal_block.hpp"

namespace plinth::Out_channel {

class t : public Channel::handle {
public:
    using handle::handle;
};

// Descriptors 1 and 2.
const t& stdout_();
const t& stderr_();

struct create_options {
    bool binary = true;
    bool append = false;
    int64_t perm = 0666;
};
// Opens `path` write-only and creates it, appending or truncating; `perm` less the umask.
t create(const std::string& path, create_options o = {});
// Flushes, then closes; a failed flush leaves the channel open. Closing twice does nothing.
void close(const t& c);

namespace detail {
// `close`; when its flush fails, the descriptor is closed all the same before that failure
// goes on, as nothing else can reach a channel that a scoped helper made.
void close_scoped(const t& c);
}  // namespace detail

template <typename F>
decltype(auto) with_file(const std::string& path, F&& f, create_options o = {}) {
    return Exn::protectx(std::forward<F>(f), create(path, o), detail::close_scoped);
}

// Binary and text mode are the same on this platform.
inline void set_binary_mode(const t&, bool) {}
// Flushing a closed channel does nothing.
void flush(const t& c);
// Writes buf[pos .. pos + len); Invalid_argument "output" for a slice outside `buf`.
void output(const t& c, std::string_view buf, int64_t pos, int64_t len);
void output_string(const t& c, std::string_view s);
void output_char(const t& c, char ch);
// The low 8 bits.
void output_byte(const t& c, int64_t b);
// The low 32 bits, big-endian.
void output_binary_int(const t& c, int64_t n);
// The block (`Marshal_block`) of `v`, written whole under one hold of the channel.
template <typename T>
void output_value(const t& c, const T& v) {
    const parenlib::Bigstring::t b = Marshal_block::block(v);
    output_string(c, std::string_view(reinterpret_cast<const char*>(b.data()),
                                      static_cast<size_t>(b.length())));
}
void newline(const t& c);
// Each line followed by a newline.
void output_lines(const t& c, const std::vector<std::string>& lines);

using Channel::length;
using Channel::pos;
using Channel::seek;

void write_lines(const std::string& path, const std::vector<std::string>& lines);
void write_all(const std::string& path, std::string_view data);

}  // namespace plinth::Out_channel
