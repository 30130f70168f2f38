/*
 * Moves byte buffers between files and memory and converts them to and from a one-line escaped
 * form. Loading settles the range against the file's length before it allocates and reads; saving
 * hands the write to File_replace::write. Unescaping a whole escaped line gives the original bytes
 * plus the final newline, which passes through undecoded.
 */
#include "base/plinth/extended/lib/core/bin_io_utils.hpp"

#include "base/plinth/extended/lib/core/file_replace.hpp"
#include "base/plinth/lib/bytes/bigstring_io.hpp"
#include "base/plinth/lib/numbers/int64.hpp"
#include "base/plinth/lib/os/files/plinth_sys.hpp"
#include "base/plinth/lib/os/files/unix_names.hpp"
#include "base/plinth/lib/os/io/in_channel.hpp"
#include "base/plinth/lib/os/io/out_channel.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth_extended::Bin_io_utils {

namespace {

namespace Unix = plinth::Plinth_unix;

constexpr Unix::file_perm default_perm = 0666;

// The length of the range: to the end of the file when none is given. `size - len` cannot
// overflow, so neither can the test of the range's end.
int64_t range_length(int64_t pos, const std::optional<int64_t>& len, int64_t size) {
    if (!len) {
        // A start equal to the size is allowed and gives an empty range.
        if (pos > size) {
            detail::fail_load("pos > file size");
        }
        return size - pos;
    }
    if (*len < 0) {
        detail::fail_load("len < 0");
    }
    // With size 10, pos 8 and len 4 this tests 8 > 6 and fails. A len above the size makes the
    // right side negative, which a pos of 0 or more also exceeds.
    if (pos > size - *len) {
        detail::fail_load("pos + len > file size");
    }
    return *len;
}

}  // namespace

void detail::fail_load(std::string_view message) {
    throw parenlib::Failure("Plinth_extended.Bin_io_utils.load: " + std::string(message));
}

plinth::Bigstring::t detail::load_range(const std::string& path, const load_options& o) {
    // A negative start is rejected before the file is opened; range_length relies on that.
    const int64_t pos = o.pos.value_or(0);
    if (pos < 0) {
        fail_load("pos < 0");
    }
    return plinth::In_channel::with_file(path, [&](const plinth::In_channel::t& c) {
        const int64_t len = range_length(pos, o.len, plinth::In_channel::length(c));
        if (!plinth::Int64::to_int(len)) {
            fail_load("len exceeds maximum integer");
        }
        plinth::Bigstring::t bytes = plinth::Bigstring::create(len);
        plinth::In_channel::seek(c, pos);
        plinth::Bigstring::really_input(c, bytes);
        return bytes;
    });
}

void detail::save_bytes(const std::string& path, const plinth::Bigstring::t& bytes,
                        std::optional<Unix::file_perm> perm) {
    // An explicit permission is passed as given, without the umask; the default is masked here, so
    // a umask of 022 gives 0644.
    File_replace::write(
        path, [&](const plinth::Out_channel::t& c) { plinth::Bigstring::really_output(c, bytes); },
        {.temp_suffix = "tmp",
         .perm = perm.value_or(default_perm & ~Unix::current_umask()),
         .rename = plinth::Plinth_sys::rename});
}

plinth::Bigstring::t detail::escape_line(const plinth::Bigstring::t& bytes) {
    // At worst every byte doubles, and the final newline adds one: 3 bytes need at most 7.
    plinth::Bigstring::t out = plinth::Bigstring::create(2 * bytes.length() + 1);
    int64_t n = 0;
    for (int64_t i = 0; i < bytes.length(); ++i) {
        const unsigned char c = bytes.get(i);
        if (c == '\n' || c == '\\') {
            out.set(n++, '\\');
            out.set(n++, c == '\n' ? 'n' : '\\');
        } else {
            out.set(n++, c);
        }
    }
    out.set(n++, '\n');
    return plinth::Bigstring::sub(out, {.pos = 0, .len = n});
}

plinth::Bigstring::t detail::unescape_line(std::string_view line) {
    // Decoding never lengthens the text, so the line's own size is enough room.
    plinth::Bigstring::t out = plinth::Bigstring::create(static_cast<int64_t>(line.size()));
    int64_t n = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\\') {
            out.set(n++, static_cast<unsigned char>(line[i]));
            continue;
        }
        // Checked before stepping on, since the next read would otherwise be past the end of the
        // line.
        if (i + 1 == line.size()) {
            throw parenlib::Invalid_argument("index out of bounds");
        }
        ++i;
        // Each escape is consumed as a pair from the left, so two backslashes followed by n decode
        // to a backslash and an n, not to a newline.
        if (line[i] == '\\') {
            out.set(n++, '\\');
        } else if (line[i] == 'n') {
            out.set(n++, '\n');
        } else {
            throw parenlib::Failure("bug in write_robust or read_robust");
        }
    }
    return plinth::Bigstring::sub_shared(out, {.pos = 0, .len = n});
}

}  // namespace plinth_extended::Bin_io_utils
