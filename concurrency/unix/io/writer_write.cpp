/*
 * Copies bytes into a writer's buffer, or queues caller-owned vectors beside it, then calls
 * `maybe_start_writer`. Strings, slices, substrings and bigstrings all end in `write_bytes`,
 * single characters in `write_char_inner`. Both count the bytes through `got_bytes` even when the
 * writer has permanently stopped, and then drop the bytes themselves. The `schedule_` functions
 * call `schedule_unscheduled` before `add_iovec`, so that earlier buffered bytes stay ahead of the
 * queued vector. S-expressions are printed into one shared scratch string first and copied from
 * there.
 */
#include "concurrency/unix/io/writer_write.hpp"

#include <algorithm>
#include <cstring>

#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/printer.hpp"
#include "concurrency/unix/scheduler/sexp_failure.hpp"

namespace nimbic::Writer {

namespace {

// Steps past the range check: count, copy what fits, put the rest where `give_buf` says.
void write_bytes(const t& w, const unsigned char* src, int64_t len) {
    if (detail::is_stopped_permanently(w)) {
        detail::got_bytes(w, len);
        return;
    }
    // With a buffer of 4096, `back` at 4090 and `len` 10, `available` is 6: six bytes fill the
    // buffer, `back` becomes 4096, and the remaining 4 go through `give_buf`.
    const int64_t available = std::min(len, w->buf.length() - w->back);
    if (available > 0) {
        detail::got_bytes(w, available);
        std::memcpy(w->buf.data() + w->back, src, static_cast<size_t>(available));
        w->back += available;
    }
    if (const int64_t rest = len - available; rest > 0) {
        // There is no `got_bytes` call on this path: as in `write_char_inner`, counting these
        // bytes is left to `give_buf`.
        auto [buf, pos] = detail::give_buf(w, rest);
        std::memcpy(buf.data() + pos, src + available, static_cast<size_t>(rest));
    }
    detail::maybe_start_writer(w);
}

void write_slice(const t& w, const unsigned char* src, int64_t length, pos_len r) {
    // A bad range raises here, before any byte is counted or copied.
    auto [pos, len] = plinth::Ordered_collection_common::get_pos_len_exn(length, r);
    write_bytes(w, src + pos, len);
}

const unsigned char* bytes_of(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// Reused by every `write_sexp`, which runs on the scheduler thread only.
std::string& sexp_scratch() {
    // Allocated once and never freed, so no destructor runs at exit. The megabyte reserved up
    // front spares ordinary prints from reallocating.
    static auto* scratch = [] {
        auto* s = new std::string();
        s->reserve(1 << 20);
        return s;
    }();
    return *scratch;
}

}  // namespace

// The quoted names are the ones used by the conversions in both directions, so renaming one
// changes the printed form as well as what can be read back.
constexpr auto describe(parenlib::tag<Write_wirepack_bug>) {
    using B = Write_wirepack_bug;
    return parenlib::record<B>(
        "writer.Write_wirepack_bug", parenlib::field("pos", &B::pos),
        parenlib::field("start_pos", &B::start_pos), parenlib::field("tot_len", &B::tot_len),
        parenlib::field("len", &B::len), parenlib::field("len_len", &B::len_len),
        parenlib::field("pos_len", &B::pos_len));
}

parenlib::Sexp::t sexp_of_write_wirepack_bug(const Write_wirepack_bug& b) {
    return parenlib::derived_sexp_of(b);
}

Write_wirepack_bug write_wirepack_bug_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::derived_of_sexp<Write_wirepack_bug>(s);
}

// Called by `write_wirepack` once the value has been encoded. For a size of 5 starting at 100,
// `tot_len` is 13 and `pos_len` 108, so any end position other than 113 is reported here.
void detail::write_wirepack_bug(const Write_wirepack_bug& b) {
    Sexp_failure::raise("write_wirepack", sexp_of_write_wirepack_bug(b));
}

namespace detail {
void write_inner(const t& w, std::string_view s, pos_len r) {
    write_slice(w, bytes_of(s), static_cast<int64_t>(s.size()), r);
}
}  // namespace detail

void write_bigstring(const t& w, const plinth::Bigstring::t& b, pos_len r) {
    write_slice(w, b.data(), b.length(), r);
}

namespace detail {
void write_char_inner(const t& w, char c) {
    if (is_stopped_permanently(w)) {
        got_bytes(w, 1);
        return;
    }
    // `back` equal to the length means full: the index would fall one past the end, so the
    // character goes to `give_buf` instead.
    if (w->back < w->buf.length()) {
        got_bytes(w, 1);
        w->buf.set(w->back++, static_cast<unsigned char>(c));
    } else {
        auto [buf, pos] = give_buf(w, 1);
        buf.set(pos, static_cast<unsigned char>(c));
    }
    maybe_start_writer(w);
}
}  // namespace detail

void write(const t& w, std::string_view s, pos_len r) {
    detail::ensure_can_write(w);
    detail::write_inner(w, s, r);
}

void write_substring(const t& w, const plinth::Substring::t& s) {
    detail::ensure_can_write(w);
    // Bypasses `write_slice`: the position and length come from the substring itself, which must
    // already lie within its base.
    write_bytes(w, bytes_of(*s.base) + s.pos, s.length);
}

void write_bigsubstring(const t& w, const plinth::Bigsubstring::t& s) {
    detail::ensure_can_write(w);
    write_bytes(w, s.base.data() + s.pos, s.length);
}

void write_char(const t& w, char c) {
    detail::ensure_can_write(w);
    detail::write_char_inner(w, c);
}

void newline(const t& w) {
    write_char(w, '\n');
}

void write_byte(const t& w, int64_t i) {
    // The remainder in C++ takes the sign of the dividend, hence the added 256: -1 gives 255, 300
    // gives 44.
    write_char(w, static_cast<char>(((i % 256) + 256) % 256));
}

void write_sexp(const t& w, const parenlib::Sexp::t& s, bool hum) {
    detail::ensure_can_write(w);
    std::string& text = sexp_scratch();
    text.clear();
    detail::sexp_to_buffer(text, s, hum);
    // The text is copied before this returns, so the next call may clear and reuse the scratch
    // string.
    detail::write_inner(w, text);
    // Parentheses and quotes mark their own ends, but the atoms abc and def written in turn would
    // read back as abcdef without the blank.
    if (!text.empty() && text.front() != '(' && text.front() != '"') {
        detail::write_char_inner(w, ' ');
    }
}

namespace detail {
void sexp_to_buffer(std::string& buf, const parenlib::Sexp::t& s, bool hum) {
    if (hum) {
        parenlib::Sexp::to_buffer_hum(buf, s);
    } else {
        parenlib::Sexp::to_buffer_mach(buf, s);
    }
}
}  // namespace detail

void send(const t& w, std::string_view s) {
    write(w, std::to_string(s.size()) + "\n");
    write(w, s);
}

formatter to_formatter(const t& w) {
    // The closure keeps its own copy of the handle, and the closed check is made for every chunk,
    // not when the formatter is made.
    return {[w](std::string_view s, int64_t pos, int64_t len) {
                detail::ensure_can_write(w);
                detail::write_inner(w, s, {.pos = pos, .len = len});
            },
            [] {}};
}

void schedule_bigstring(const t& w, const plinth::Bigstring::t& b, pos_len r) {
    detail::ensure_can_write(w);
    iovec v = plinth::Plinth_unix::IOVec::of_bigstring(b, {.pos = r.pos, .len = r.len});
    detail::schedule_unscheduled(w, Destroy_or_keep::t::Keep);
    detail::add_iovec(w, Destroy_or_keep::t::Keep, std::move(v), true);
    detail::maybe_start_writer(w);
}

void schedule_iovec(const t& w, const iovec& v) {
    detail::ensure_can_write(w);
    detail::schedule_unscheduled(w, Destroy_or_keep::t::Keep);
    detail::add_iovec(w, Destroy_or_keep::t::Keep, v, true);
    detail::maybe_start_writer(w);
}

void schedule_iovecs(const t& w, std::deque<iovec>& q) {
    detail::ensure_can_write(w);
    detail::schedule_unscheduled(w, Destroy_or_keep::t::Keep);
    for (iovec& v : q) {
        detail::add_iovec(w, Destroy_or_keep::t::Keep, std::move(v), true);
    }
    // The elements have been moved from, so they must not stay in the caller's queue.
    q.clear();
    detail::maybe_start_writer(w);
}

}  // namespace nimbic::Writer
