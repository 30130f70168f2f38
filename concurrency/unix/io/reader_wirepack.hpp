#pragma once

// Values in the binary format framed by an 8-byte little-endian length, as the writer frames
// them.

#include <cstdint>
#include <string>

#include "base/wirepack/lib/type_class.hpp"
#include "concurrency/kernel/core/deferred.hpp"
#include "concurrency/unix/io/reader.hpp"
#include "concurrency/unix/io/reader_refill.hpp"

namespace nimbic::Reader {

inline constexpr int64_t default_max_wirepack_len = 100 * 1024 * 1024;

struct read_wirepack_options {
    int64_t max_len = default_max_wirepack_len;
};

namespace Internal {
inline constexpr int64_t initial_wirepack_buf_len = 4096;
// Reads one frame's body into the first bytes of `wirepack_buf` and answers its length. The
// buffer grows (at least doubling, never beyond `max_len`) only as body bytes arrive.
Deferred::t<Read_result::t<int64_t>> read_wirepack_frame(const t& r, int64_t max_len);
// Fails with "Reader.read_wirepack" and "pos_ref <> len, (%d <> %d)".
[[noreturn]] void wrong_length(const t& r, int64_t pos, int64_t len);
// Raises the value decoder's failure being handled: one for want of bytes past the frame's end
// as "Reader.read_wirepack" with the pair (that failure, the reader), any other as it is.
[[noreturn]] void value_failed(const t& r);
// The value `reader` decodes from exactly the bytes of `frame`, which it must use up: the bytes
// after a frame, whether of a later frame, an earlier one or never written, are not its own.
template <typename T>
T read_frame_value(const t& r, const wirepack::Type_class::reader<T>& reader,
                   const plinth::Bigstring::t& frame) {
    int64_t pos = 0;
    T v = [&]() -> T {
        try {
            return reader.read(frame, pos);
        } catch (...) {
            value_failed(r);
        }
    }();
    if (pos != frame.length()) {
        wrong_length(r, pos, frame.length());
    }
    return v;
}
// Gives `wirepack_buf` back to its initial length when a large frame has left it longer than the
// read buffer, so that one large frame does not hold its memory for the reader's lifetime.
void shrink_wirepack_buf(const t& r);
}  // namespace Internal

// The next framed value, decoded by `reader`; Eof at the end of the input before a frame.
template <typename T>
Deferred::t<Read_result::t<T>> read_wirepack(const t& r, wirepack::Type_class::reader<T> reader,
                                             read_wirepack_options o = {}) {
    return Internal::do_read(r, [&] {
        return Deferred::map(
            Internal::read_wirepack_frame(r, o.max_len),
            [r, reader](const Read_result::t<int64_t>& frame) -> Read_result::t<T> {
                const auto* len = std::get_if<Read_result::Ok<int64_t>>(&frame);
                if (len == nullptr) {
                    return Read_result::Eof{};
                }
                // The view keeps the body while it is decoded, whatever becomes of the
                // reader's buffer.
                plinth::Bigstring::t body = r->wirepack_buf.share(0, len->value);
                Internal::shrink_wirepack_buf(r);
                return Read_result::Ok<T>{Internal::read_frame_value(r, reader, body)};
            });
    });
}

}  // namespace nimbic::Reader
