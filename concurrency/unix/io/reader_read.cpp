/*
 * Reads are built as handlers given to loop: a handler copies from the window at r->pos of
 * r->available bytes, consumes what it took, and answers a value to finish or nullopt to be called
 * again with more input. Partial results live in the handler's captures between calls. The
 * Internal functions start such handlers directly, and public ones such as read_char wrap them in
 * do_read; code already inside do_read, such as recv, calls the Internal ones. Delimited reads
 * share one engine, until, and differ in the function that shapes its result. read_line also has a
 * shortcut for a line that is already buffered.
 */
#include "concurrency/unix/io/reader_read.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/sexp/core/exception.hpp"
#include "concurrency/kernel/core/clock.hpp"
#include "concurrency/unix/io/reader_refill.hpp"
#include "concurrency/unix/scheduler/sexp_failure.hpp"

namespace nimbic::Reader {

using Internal::consume;
using Internal::do_read;
using Internal::fill;
using Internal::loop;

namespace {

// Address of the first unread byte. It is computed from r->pos, so a pointer taken before a
// consume still names the old start, and the next bytes need a fresh call.
const char* buffered(const t& r) {
    return reinterpret_cast<const char*>(r->buf.data()) + r->pos;
}

// Substring or Bigsubstring, named for messages.
template <typename Slice>
struct slice_kind;
template <>
struct slice_kind<plinth::Substring> {
    static constexpr const char* name = "substring";
};
template <>
struct slice_kind<plinth::Bigsubstring> {
    static constexpr const char* name = "bigsubstring";
};

// Copies as much as both sides allow: with 10 bytes buffered and a slice of 4, it copies 4 and
// leaves 6 for the next read. The slice itself is not advanced; a caller that goes on filling it
// must drop the prefix.
template <typename Slice>
int64_t take_into(const t& r, typename Slice::t& s) {
    int64_t n = std::min(r->available, s.length);
    Slice::blit_from_bigstring(s, r->buf, r->pos, n);
    consume(r, n);
    return n;
}

template <typename Slice>
Deferred::t<Read_result::t<int64_t>> read_slice(const t& r, typename Slice::t s) {
    // An empty slice would otherwise answer Ok with 0 bytes and consume nothing, so a caller
    // repeating the read until Eof would never get further.
    if (s.length == 0) {
        plinth::Plinth_printf::invalid_argf("Reader.read_%s with empty string",
                                            slice_kind<Slice>::name);
    }
    // Both branches of the handler give a value, so the first fill settles the read and a count
    // below the slice's length is a normal answer.
    return loop<Read_result::t<int64_t>>(
        r, [s](const t& r, fill f) mutable -> std::optional<Read_result::t<int64_t>> {
            if (f == fill::Eof) {
                return Read_result::Eof{};
            }
            return Read_result::Ok<int64_t>{take_into<Slice>(r, s)};
        });
}

template <typename Slice>
Deferred::t<Really_read::t> really_read_slice(const t& r, typename Slice::t s) {
    // Nothing is left to fill, so the answer is Ok without waiting for input, even when the reader
    // is at its end.
    if (s.length == 0) {
        return Deferred::return_(Really_read::t{Really_read::Ok{}});
    }
    // The handler keeps its own copies of stored and s and updates them at each fill. For a slice
    // of 10 and fills of 4, 3 and 5 bytes, stored goes 4, 7, 10, and 2 bytes of the last fill stay
    // buffered. An end of file after the second fill reports 7.
    int64_t stored = 0;
    return loop<Really_read::t>(
        r, [s, stored](const t& r, fill f) mutable -> std::optional<Really_read::t> {
            if (f == fill::Eof) {
                return Really_read::Eof{stored};
            }
            int64_t n = take_into<Slice>(r, s);
            stored += n;
            s = Slice::drop_prefix(s, n);
            if (s.length == 0) {
                return Really_read::Ok{};
            }
            return std::nullopt;
        });
}

plinth::Substring::t string_slice(const string_ptr& s, slice_options o) {
    return plinth::Substring::create(s, o);
}

// The length of a line that ended with its newline, less one carriage return before it.
size_t without_cr(std::string_view line) {
    // back() needs a non-empty string, hence the first test. A line ending in two carriage returns
    // loses just the last one.
    return !line.empty() && line.back() == '\r' ? line.size() - 1 : line.size();
}

}  // namespace

namespace Internal {

Deferred::t<Read_result::t<int64_t>> read_substring(const t& r, const plinth::Substring::t& s) {
    return read_slice<plinth::Substring>(r, s);
}
Deferred::t<Read_result::t<int64_t>> read_bigsubstring(const t& r,
                                                       const plinth::Bigsubstring::t& s) {
    return read_slice<plinth::Bigsubstring>(r, s);
}
Deferred::t<Really_read::t> really_read_substring(const t& r, const plinth::Substring::t& s) {
    return really_read_slice<plinth::Substring>(r, s);
}
Deferred::t<Really_read::t> really_read_bigsubstring(const t& r, const plinth::Bigsubstring::t& s) {
    return really_read_slice<plinth::Bigsubstring>(r, s);
}

Deferred::t<Read_result::t<char>> read_char(const t& r) {
    return loop<Read_result::t<char>>(
        r, [](const t& r, fill f) -> std::optional<Read_result::t<char>> {
            if (f == fill::Eof) {
                return Read_result::Eof{};
            }
            // Copied out before the consume, which gives up the byte.
            char c = *buffered(r);
            consume(r, 1);
            return Read_result::Ok<char>{c};
        });
}

std::optional<int64_t> first_char(const t& r, const Delimiter::t& d) {
    const char* start = buffered(r);
    const char* end = start + r->available;
    const char* found = nullptr;
    if (const auto* c = std::get_if<Delimiter::Char>(&d)) {
        found =
            static_cast<const char*>(std::memchr(start, c->c, static_cast<size_t>(r->available)));
    } else {
        const auto& pred = std::get<Delimiter::Pred>(d).f;
        found = std::find_if(start, end, [&pred](char c) { return pred(c); });
        // find_if reports no match as end; it becomes null here so that both kinds of delimiter
        // share the test below.
        if (found == end) {
            found = nullptr;
        }
    }
    if (found == nullptr) {
        return std::nullopt;
    }
    // Counted from the start of the buffer, not from the first unread byte: with r->pos at 5 and a
    // match on the third unread byte, the result is 7. take_through relies on this when it
    // subtracts r->pos.
    return r->pos + (found - start);
}

namespace {

// How a delimited read ended; the bytes taken come with it.
enum class ending { Delim, Eof, Max_exceeded };

// Appends the bytes before the delimiter at offset `i`, and the delimiter too when it is kept;
// consumes them and the delimiter.
void take_through(const t& r, int64_t i, bool keep_delim, std::string& taken) {
    // The count includes the delimiter. With r->pos at 5 and i at 7, n is 3: all 3 bytes are
    // consumed, and 3 or 2 are appended depending on keep_delim. Consuming the delimiter even when
    // it is not kept stops the next read from finding it again.
    int64_t n = i - r->pos + 1;
    taken.append(buffered(r), static_cast<size_t>(keep_delim ? n : n - 1));
    consume(r, n);
}

// The engine of the delimited reads; `k(ending, taken)` turns its result into the caller's, in
// the same step, so that a result found in buffered bytes costs no further job. Fills without a
// delimiter are copied into one growing string and the buffer is refilled in place: a peer
// trickling bytes costs memory in proportion to the bytes, not to the fills.
template <typename R, typename K>
Deferred::t<R> until(const t& r, const Delimiter::t& d, bool keep_delim, std::optional<int64_t> max,
                     K k) {
    // A delimiter among the buffered bytes: the result at once, without a step to keep.
    if (r->available > 0) {
        if (std::optional<int64_t> i = first_char(r, d)) {
            std::string taken;
            take_through(r, *i, keep_delim, taken);
            return Deferred::return_(k(ending::Delim, std::move(taken)));
        }
    }
    // Starts empty and is moved into the handler, which is mutable so that the string can grow
    // from fill to fill.
    std::string taken;
    return loop<R>(r,
                   [d, keep_delim, max, k,
                    taken = std::move(taken)](const t& r, fill f) mutable -> std::optional<R> {
                       if (f == fill::Eof) {
                           return k(ending::Eof, std::move(taken));
                       }
                       // Only the new bytes are searched. A delimiter is a single byte and cannot
                       // straddle two fills, so what is already in taken holds none.
                       if (std::optional<int64_t> i = first_char(r, d)) {
                           take_through(r, *i, keep_delim, taken);
                           return k(ending::Delim, std::move(taken));
                       }
                       taken.append(buffered(r), static_cast<size_t>(r->available));
                       consume(r, r->available);
                       // The maximum is compared only after a fill without a delimiter. With a
                       // maximum of 4, fills of "abc" and "de" end as Max_exceeded with all 5
                       // bytes, whereas a delimiter found in a fill gives Delim whatever the
                       // length before it.
                       if (max && static_cast<int64_t>(taken.size()) > *max) {
                           return k(ending::Max_exceeded, std::move(taken));
                       }
                       return std::nullopt;
                   });
}

// End of file: Eof when nothing was taken.
template <typename R>
R at_eof(std::string&& taken) {
    // Input that ends right after a delimiter therefore yields no empty last piece: "a\nb\n" split
    // at newlines gives "a", "b" and then Eof.
    if (taken.empty()) {
        return Read_until::Eof{};
    }
    return Read_until::Eof_without_delim{std::move(taken)};
}

Read_until::with_max result_with_max(ending e, std::string&& taken) {
    switch (e) {
    case ending::Delim:
        return Read_until::Ok{std::move(taken)};
    case ending::Max_exceeded:
        return Read_until::Max_exceeded{std::move(taken)};
    // Falls out of the switch to at_eof, which tells a partial piece from a plain end of file.
    case ending::Eof:
        break;
    }
    return at_eof<Read_until::with_max>(std::move(taken));
}

// Without a maximum there is no Max_exceeded.
void check_no_max(ending e) {
    if (e == ending::Max_exceeded) {
        throw parenlib::Assert_failure("reader", __LINE__, 0);
    }
}

Read_until::t without_max(ending e, std::string&& taken) {
    check_no_max(e);
    if (e == ending::Delim) {
        return Read_until::Ok{std::move(taken)};
    }
    return at_eof<Read_until::t>(std::move(taken));
}

// A line that ended with its newline loses one carriage return before it.
void drop_cr(ending e, std::string& line) {
    // Works on the joined string, so a carriage return and newline that arrived in separate fills
    // are still treated as a pair. At end of file no newline followed, and a final carriage return
    // is ordinary data.
    if (e == ending::Delim) {
        line.resize(without_cr(line));
    }
}

Read_until::t line_of(ending e, std::string&& taken) {
    // Must come before without_max, which moves the string into the result.
    drop_cr(e, taken);
    return without_max(e, std::move(taken));
}

Read_result::t<std::string> whole_line(ending e, std::string&& taken) {
    check_no_max(e);
    // Both conditions are needed: an empty string that ended with a delimiter is a blank line and
    // is answered as Ok, and a non-empty one at end of file is a last line without a newline.
    if (e == ending::Eof && taken.empty()) {
        return Read_result::Eof{};
    }
    drop_cr(e, taken);
    return Read_result::Ok<std::string>{std::move(taken)};
}

constexpr Delimiter::Char newline{'\n'};

}  // namespace

Deferred::t<Read_until::with_max> read_until_gen(const t& r, const Delimiter::t& d, bool keep_delim,
                                                 std::optional<int64_t> max) {
    return until<Read_until::with_max>(r, d, keep_delim, max, result_with_max);
}

Deferred::t<Read_until::t> read_until(const t& r, const Delimiter::t& d, bool keep_delim) {
    return until<Read_until::t>(r, d, keep_delim, std::nullopt, without_max);
}

Deferred::t<Read_until::t> read_line_gen(const t& r) {
    // The newline is not kept, because drop_cr looks at the last byte and would see the newline
    // instead of the carriage return.
    return until<Read_until::t>(r, newline, false, std::nullopt, line_of);
}

Deferred::t<Read_result::t<std::string>> read_line(const t& r) {
    return until<Read_result::t<std::string>>(r, newline, false, std::nullopt, whole_line);
}

}  // namespace Internal

Deferred::t<Read_result::t<int64_t>> read(const t& r, const string_ptr& s, slice_options o) {
    // Goes to the public read_substring, which calls do_read, so do_read is entered once and not
    // again here.
    return read_substring(r, string_slice(s, o));
}
Deferred::t<Read_result::t<int64_t>> read_substring(const t& r, const plinth::Substring::t& s) {
    return do_read(r, [&] { return Internal::read_substring(r, s); });
}
Deferred::t<Read_result::t<int64_t>> read_bigsubstring(const t& r,
                                                       const plinth::Bigsubstring::t& s) {
    return do_read(r, [&] { return Internal::read_bigsubstring(r, s); });
}
Deferred::t<Really_read::t> really_read(const t& r, const string_ptr& s, slice_options o) {
    return really_read_substring(r, string_slice(s, o));
}
Deferred::t<Really_read::t> really_read_substring(const t& r, const plinth::Substring::t& s) {
    return do_read(r, [&] { return Internal::really_read_substring(r, s); });
}
Deferred::t<Really_read::t> really_read_bigsubstring(const t& r, const plinth::Bigsubstring::t& s) {
    return do_read(r, [&] { return Internal::really_read_bigsubstring(r, s); });
}
Deferred::t<Read_result::t<char>> read_char(const t& r) {
    return do_read(r, [&] { return Internal::read_char(r); });
}
Deferred::t<Read_until::t> read_until(const t& r, const Delimiter::t& d, bool keep_delim) {
    return do_read(r, [&] { return Internal::read_until(r, d, keep_delim); });
}
Deferred::t<Read_until::with_max> read_until_max(const t& r, const Delimiter::t& d, bool keep_delim,
                                                 int64_t max) {
    return do_read(r, [&] { return Internal::read_until_gen(r, d, keep_delim, max); });
}
Deferred::t<Read_result::t<std::string>> read_line(const t& r) {
    // A whole line among the buffered bytes of a free reader, the common case of reading a
    // file: answered without taking the reader or going through the delimited-read engine.
    if (r->state == State::t::Not_in_use && r->available > 0) {
        const char* start = buffered(r);
        if (const auto* nl = static_cast<const char*>(
                std::memchr(start, '\n', static_cast<size_t>(r->available)))) {
            std::string_view taken(start, static_cast<size_t>(nl - start));
            // Within the buffered bytes by the search: no call to check it.
            r->pos += static_cast<int64_t>(taken.size()) + 1;
            // Both fields move by the line plus its newline, which leaves the end of the window
            // where it was. For "ab\r\ncd" at position 0, taken has 3 bytes, r->pos becomes 4 and
            // r->available 2. The pointer start was computed earlier, so it still names the line
            // when the string "ab" is built from it.
            r->available -= static_cast<int64_t>(taken.size()) + 1;
            // The line's one string, built at its final length inside the result.
            return Deferred::return_(
                Read_result::t<std::string>(std::in_place_type<Read_result::Ok<std::string>>,
                                            std::string(start, without_cr(taken))));
        }
    }
    return do_read(r, [&] { return Internal::read_line(r); });
}

namespace {

// State of one really_read_line call. Each pending callback holds the shared pointer, which keeps
// the state alive across reads and timer waits; result is filled once, since both places that fill
// it return without scheduling another step.
struct line_wait {
    plinth::Span::t wait_time;
    t r;
    // What earlier reads took before hitting end of file. Those bytes are already consumed from
    // the reader, so they have to be kept here to be joined with the rest of the line.
    std::string pieces;
    bool have_piece = false;
    Ivar::t<std::optional<std::string>> result = Ivar::create<std::optional<std::string>>();

    // One attempt at the rest of the line; it schedules itself again through the clock after an
    // end of file. If the input holds "ab" and later gains "c\n", the first step stores "ab" and
    // the next one fills result with "abc".
    static void step(const std::shared_ptr<line_wait>& w) {
        Deferred::upon(Internal::read_line_gen(w->r), [w](const Read_until::t& x) {
            if (const auto* ok = std::get_if<Read_until::Ok>(&x)) {
                Ivar::fill(w->result, w->pieces + ok->value);
                return;
            }
            if (const auto* e = std::get_if<Read_until::Eof_without_delim>(&x)) {
                w->pieces += e->value;
                w->have_piece = true;
            }
            // Checked after the partial piece has been stored, so a reader closed in the middle of
            // a line still yields the bytes that were read; nullopt means there were none.
            if (is_closed(w->r)) {
                Ivar::fill(w->result, w->have_piece ? std::optional(w->pieces) : std::nullopt);
                return;
            }
            Deferred::upon(Clock::after(w->wait_time), [w](unit) { step(w); });
        });
    }
};

// Grows `b` towards `len` bytes only as they arrive, at least doubling it each time, so that a
// length announced by the input never sizes memory on its own.
Deferred::t<Really_read::t> really_read_growing(const t& r, const string_ptr& b, int64_t len) {
    // Answered without entering the loop, where a zero-length body at the very end of the input
    // would be reported as Eof.
    if (len == 0) {
        return Deferred::return_(Really_read::t{Really_read::Ok{}});
    }
    return loop<Really_read::t>(r, [b, len](const t& r, fill f) -> std::optional<Really_read::t> {
        // The string's size is the running count, so b must be empty when the read starts.
        int64_t stored = static_cast<int64_t>(b->size());
        if (f == fill::Eof) {
            return Really_read::Eof{stored};
        }
        // Stops at len, so that bytes belonging to whatever follows stay buffered.
        int64_t n = std::min(r->available, len - stored);
        if (stored + n > static_cast<int64_t>(b->capacity())) {
            // With len 1000, 100 bytes stored and 50 arriving, this reserves 200; with len 160 it
            // reserves 160. Since stored + n never exceeds len, the cap cannot make the
            // reservation too small for the append below.
            b->reserve(static_cast<size_t>(std::min(len, std::max(2 * stored, stored + n))));
        }
        b->append(buffered(r), static_cast<size_t>(n));
        consume(r, n);
        if (stored + n == len) {
            return Really_read::Ok{};
        }
        return std::nullopt;
    });
}

}  // namespace

Deferred::t<std::optional<std::string>> really_read_line(plinth::Span::t wait_time, const t& r) {
    auto w = std::make_shared<line_wait>(line_wait{wait_time, r, {}});
    // The first step starts at once; later ones run from the clock, and all of them answer through
    // the ivar read below.
    line_wait::step(w);
    return Ivar::read(w->result);
}

Deferred::t<Read_result::t<std::string>> recv(const t& r) {
    // One do_read covers both the length line and the body, so no other public read run through
    // do_read can take bytes between the two.
    return do_read(r, [&] {
        return Deferred::bind(Internal::read_line(r), [r](const Read_result::t<std::string>& line) {
            if (std::holds_alternative<Read_result::Eof>(line)) {
                return Deferred::return_(Read_result::t<std::string>{Read_result::Eof{}});
            }
            const std::string& text = std::get<Read_result::Ok<std::string>>(line).value;
            int64_t len = 0;
            try {
                len = plinth::Int::of_string(text);
            } catch (const parenlib::Failure&) {
                Sexp_failure::raise(
                    "Reader.recv got strange length",
                    parenlib::Sexp::list({parenlib::Sexp::atom(text), sexp_of_t(r)}));
            }
            // A negative number parses without a failure and needs its own test; as a length it
            // would make the byte count in really_read_growing negative.
            if (len < 0) {
                throw parenlib::Invalid_argument("String.create");
            }
            // Shared because the body is appended to over several fills and moved out only when
            // the whole of it is there.
            auto body = std::make_shared<std::string>();
            return Deferred::map(really_read_growing(r, body, len),
                                 [body](const Really_read::t& x) -> Read_result::t<std::string> {
                                     // An end of file before any length line is a plain Eof, but
                                     // here a length was promised: "5\nhello" answers "hello",
                                     // while "5\nhel" raises.
                                     if (std::holds_alternative<Really_read::Eof>(x)) {
                                         throw parenlib::Failure("Reader.recv got unexpected EOF");
                                     }
                                     return Read_result::Ok<std::string>{std::move(*body)};
                                 });
        });
    });
}

Deferred::t<Bounded_line::t> read_bounded_line(const t& r, int64_t max_len) {
    // Zero is accepted and lets just empty lines through.
    if (max_len < 0) {
        plinth::Plinth_printf::invalid_argf("Reader.read_bounded_line with negative max_len %d",
                                            max_len);
    }
    return do_read(r, [&] {
        std::string line;
        // Past the bound, the rest of the line is dropped up to its newline, so that its tail
        // never comes back as a line of its own.
        bool too_long = false;
        return loop<Bounded_line::t>(
            r,
            [max_len, line = std::move(line),
             too_long](const t& r, fill f) mutable -> std::optional<Bounded_line::t> {
                if (f == fill::Eof) {
                    // The long line ended with the input instead of a newline. It is still
                    // reported as Too_long, and the next call can answer Eof.
                    if (too_long) {
                        return Bounded_line::Too_long{};
                    }
                    if (line.empty()) {
                        return Bounded_line::Eof{};
                    }
                    return Bounded_line::Eof_without_newline{std::move(line)};
                }
                const char* start = buffered(r);
                if (too_long) {
                    const void* nl = std::memchr(start, '\n', static_cast<size_t>(r->available));
                    if (nl == nullptr) {
                        consume(r, r->available);
                        return std::nullopt;
                    }
                    // The newline is consumed with the tail, so the next read starts on the
                    // following line.
                    consume(r, static_cast<const char*>(nl) - start + 1);
                    return Bounded_line::Too_long{};
                }
                // Never negative, because a window is appended to line only when it fits in the
                // room.
                int64_t room = max_len - static_cast<int64_t>(line.size());
                // One byte past the room, written so that a bound of INT64_MAX does not overflow.
                int64_t window = r->available <= room ? r->available : room + 1;
                // The byte past the room lets a newline directly after max_len bytes count. With a
                // bound of 4, "abcd\n" has a window of 5 and gives Ok, while in "abcde\n" those 5
                // bytes hold no newline, so they are dropped and the next pass consumes the
                // newline and answers Too_long.
                const void* nl = std::memchr(start, '\n', static_cast<size_t>(window));
                if (nl != nullptr) {
                    int64_t n = static_cast<const char*>(nl) - start;
                    line.append(start, static_cast<size_t>(n));
                    consume(r, n + 1);
                    return Bounded_line::Ok{std::move(line)};
                }
                // start is still read after this, in the append below, so that append depends on
                // consume moving the window and leaving the bytes in place.
                consume(r, window);
                // True only when the window took the extra byte, which means max_len + 1 bytes of
                // this line have passed without a newline.
                if (window > room) {
                    too_long = true;
                    line = std::string();
                    return std::nullopt;
                }
                line.append(start, static_cast<size_t>(window));
                return std::nullopt;
            });
    });
}

}  // namespace nimbic::Reader
