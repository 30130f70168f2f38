#pragma once

// One value's binary form in a file of its own, optionally framed by its 8-byte length, and a
// line-safe form of the binary form: newline written as backslash-n, backslash doubled, one
// final newline.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/plinth/lib/bytes/bigstring.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/wirepack/lib/type_class.hpp"
#include "base/wirepack/lib/utils.hpp"

namespace plinth_extended::Bin_io_utils {

struct load_options {
    // Where the value starts; 0 by default.
    std::optional<int64_t> pos = std::nullopt;
    // How many bytes it takes; up to the end of the file by default.
    std::optional<int64_t> len = std::nullopt;
};

struct save_options {
    // Precede the value by its length, 8 bytes little-endian.
    bool header = false;
    // The file's permission; 0666 less the umask by default.
    std::optional<plinth::Plinth_unix::file_perm> perm = std::nullopt;
};

namespace detail {
// Failure "Plinth_extended.Bin_io_utils.load: <message>".
[[noreturn]] void fail_load(std::string_view message);
// The bytes of the range, read with one call.
plinth::Bigstring::t load_range(const std::string& path, const load_options& o);
void save_bytes(const std::string& path, const plinth::Bigstring::t& bytes,
                std::optional<plinth::Plinth_unix::file_perm> perm);
plinth::Bigstring::t escape_line(const plinth::Bigstring::t& bytes);
// A view of the decoded bytes.
plinth::Bigstring::t unescape_line(std::string_view line);
}  // namespace detail

// The value in the range of the file, which the reader must consume exactly.
template <typename T>
T load(const std::string& path, wirepack::Read_ml::reader<T> reader, load_options o = {}) {
    const plinth::Bigstring::t bytes = detail::load_range(path, o);
    int64_t pos = 0;
    T v = reader(bytes, pos);
    if (pos != bytes.length()) {
        detail::fail_load("garbage after data");
    }
    return v;
}

// Writes the value to a temporary file beside `path` and puts it in place with
// `File_replace::write`: after a crash `path` holds its old value or the new one, and once
// this returns the new one survives a crash. The file gets the option's permission and, for
// root, an existing target's owner. On any failure the temporary file is removed and the
// target left as it was; a failed rename raises Sys_error.
template <typename T>
void save(const std::string& path, const wirepack::Type_class::writer<T>& writer, const T& v,
          save_options o = {}) {
    detail::save_bytes(path, wirepack::Utils::bin_dump(writer, v, {.header = o.header}), o.perm);
}

template <typename T>
plinth::Bigstring::t to_line(const wirepack::Type_class::t<T>& bin, const T& v) {
    return detail::escape_line(wirepack::Utils::bin_dump(bin.writer, v, {.header = false}));
}

// The value of a line made by `to_line`, with or without its newline; bytes after the value
// are ignored. Failure "bug in write_robust or read_robust" on an unknown escape,
// Invalid_argument "index out of bounds" on a backslash that ends the line.
template <typename T>
T of_line(std::string_view line, const wirepack::Type_class::t<T>& bin) {
    int64_t pos = 0;
    return bin.reader.read(detail::unescape_line(line), pos);
}

}  // namespace plinth_extended::Bin_io_utils
