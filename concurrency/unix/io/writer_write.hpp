#pragma once

// Handing bytes to a writer: every operation appends to the buffer or the queue, counts the
// bytes as received and starts the background writer, and returns at once. The guarded ones
// first refuse a writer whose close has completed.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "base/plinth/lib/bytes/bigbuffer.hpp"
#include "base/plinth/lib/bytes/substring.hpp"
#include "base/plinth/lib/lists/ordered_collection_common.hpp"
#include "base/sexp/core/format.hpp"
#include "base/wirepack/lib/type_class.hpp"
#include "base/wirepack/lib/write_ml.hpp"
#include "concurrency/unix/io/writer_flush.hpp"

namespace nimbic::Writer {

using pos_len = plinth::Ordered_collection_common::pos_len;

// ---- no closed check ----

namespace detail {
void write_inner(const t& w, std::string_view s, pos_len r = {});
void write_char_inner(const t& w, char c);
// The S-expression appended to `buf`, in human form (default indentation) or machine form.
void sexp_to_buffer(std::string& buf, const parenlib::Sexp::t& s, bool hum = true);
}  // namespace detail
void write_bigstring(const t& w, const plinth::Bigstring::t& b, pos_len r = {});

// ---- guarded ----

void write(const t& w, std::string_view s, pos_len r = {});
void write_substring(const t& w, const plinth::Substring::t& s);
void write_bigsubstring(const t& w, const plinth::Bigsubstring::t& s);
// The formatted text, written as one string.
template <typename... Args>
void writef(const t& w, std::string_view fmt, const Args&... args) {
    detail::ensure_can_write(w);
    detail::write_inner(w, parenlib::format(fmt, args...));
}
void write_char(const t& w, char c);
void newline(const t& w);
// The integer's non-negative remainder modulo 256.
void write_byte(const t& w, int64_t i);
// An unquoted atom is followed by one blank, so that consecutive S-expressions stay apart.
void write_sexp(const t& w, const parenlib::Sexp::t& s, bool hum = false);
// The length in decimal, a newline, then the string.
void send(const t& w, std::string_view s);

using formatter = plinth::Bigbuffer::Format::formatter;
// Chunks of text go to the writer; flushing does nothing.
formatter to_formatter(const t& w);

// ---- framed binary values: an 8-byte little-endian length, then the value ----

// A binary writer that wrote another number of bytes than its size announced.
struct Write_wirepack_bug {
    int64_t pos = 0;
    int64_t start_pos = 0;
    int64_t tot_len = 0;
    int64_t len = 0;
    int64_t len_len = 0;
    int64_t pos_len = 0;
    bool operator==(const Write_wirepack_bug&) const = default;
};
parenlib::Sexp::t sexp_of_write_wirepack_bug(const Write_wirepack_bug& b);
Write_wirepack_bug write_wirepack_bug_of_sexp(const parenlib::Sexp::t& s);

namespace detail {
inline constexpr int64_t frame_header_len = 8;
[[noreturn]] void write_wirepack_bug(const Write_wirepack_bug& b);
}  // namespace detail

template <typename T>
void write_wirepack(const t& w, const wirepack::Type_class::writer<T>& bin_writer, const T& v) {
    detail::ensure_can_write(w);
    const int64_t len = bin_writer.size(v);
    const int64_t tot_len = len + detail::frame_header_len;
    if (detail::is_stopped_permanently(w)) {
        detail::got_bytes(w, tot_len);
        return;
    }
    auto [buf, start] = detail::give_buf(w, tot_len);
    const int64_t pos_len = wirepack::Write_ml::bin_write_int_64bit(buf, start, len);
    const int64_t pos = bin_writer.write(buf, pos_len, v);
    if (pos - start != tot_len) {
        detail::write_wirepack_bug({.pos = pos,
                                    .start_pos = start,
                                    .tot_len = tot_len,
                                    .len = len,
                                    .len_len = detail::frame_header_len,
                                    .pos_len = pos_len});
    }
    detail::maybe_start_writer(w);
}

// ---- zero copy: the caller keeps the bytes unchanged until `flushed` ----

void schedule_bigstring(const t& w, const plinth::Bigstring::t& b, pos_len r = {});
void schedule_iovec(const t& w, const iovec& v);
// Queues the vectors in order and empties `q`.
void schedule_iovecs(const t& w, std::deque<iovec>& q);

}  // namespace nimbic::Writer
