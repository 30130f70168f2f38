#pragma once

// The wire encoding of S-expressions: per node a tag byte (0 atom, 1 list), a 4-byte
// big-endian length (an atom's bytes, a list's elements) and the payload. The size of an
// expression is 5 per node plus its atoms' bytes.
//
// Reading is incremental: on a prefix the unpacker returns what it decoded as an immutable
// control stack, and a later call resumes from it (any number of times). Sizing, packing and
// unpacking walk with explicit stacks, so the depth of an expression from a peer never reaches
// the call stack; the unpacker reserves nothing by a declared length or count before the
// bytes are there.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/lib/bytes/bigstring.hpp"
#include "base/plinth/lib/bytes/unpack_buffer.hpp"
#include "base/plinth/lib/core/staged.hpp"
#include "base/sexp/core/sexp.hpp"

namespace tolvar::Wire {

namespace Unpack_stack {

struct frame;

// `Done` (no list open) or `Unpack_sexps` (count, accumulated, stack): the innermost open
// list's unfinished elements counting the one being read (at least 1), its finished elements
// most recent first, and the enclosing levels. Copies share; freeing a deep stack does not
// recurse. A level keeps its finished elements as the runs that each call finished, shared
// with the stack it was resumed from, so a resumption copies none of them.
class t {
public:
    t() noexcept = default;  // Done
    t(const t&) noexcept = default;
    t(t&&) noexcept = default;
    t& operator=(const t&) noexcept = default;
    t& operator=(t&&) noexcept = default;
    ~t();

    bool is_done() const noexcept { return frame_ == nullptr; }
    // Requires: !is_done().
    int64_t count() const noexcept;
    // Gathered from the level's runs.
    std::vector<parenlib::Sexp::t> accumulated() const;
    const t& stack() const noexcept;

    friend bool operator==(const t& a, const t& b);

private:
    friend struct frames;           // the unpacker's access to the levels
    std::shared_ptr<frame> frame_;  // never changed once shared
};

inline const t done{};
// Requires: count >= 1.
t unpack_sexps(int64_t count, std::vector<parenlib::Sexp::t> accumulated, t stack);
// Structural.
bool operator==(const t& a, const t& b);

// "Done", or (Unpack_sexps count (accumulated ...) stack).
parenlib::Sexp::t sexp_of_t(const t& s);

}  // namespace Unpack_stack

template <typename V>
using unpack_result = plinth::Unpack_one::result<V, Unpack_stack::t>;

struct unpack_options {
    Unpack_stack::t stack = Unpack_stack::done;
    std::optional<int64_t> pos = std::nullopt;
    // Default: to the end of the buffer.
    std::optional<int64_t> len = std::nullopt;
};

// The expression in buf[pos, pos + len), or the stack and the offset (from pos) of the
// unfinished node's header, or "invalid sexp tag". Bytes after a finished expression are not
// read. A bad range raises Invalid_argument as `Ordered_collection_common.get_pos_len_exn`.
unpack_result<parenlib::Sexp::t> unpack_sexp(const plinth::Bigstring::t& buf,
                                             const unpack_options& o = {});
// As `unpack_sexp`, with `conv` applied once to the finished expression; what `conv` raises
// reaches the caller.
template <typename F>
auto unpack_sexp_conv(F&& conv, const plinth::Bigstring::t& buf, const unpack_options& o = {})
    -> unpack_result<std::invoke_result_t<F, parenlib::Sexp::t>>;

// A reusable packer: its buffer starts at 1 byte, grows to max(size, 2 x length) when an
// expression needs more and never shrinks. A call returns the buffer and the count of bytes
// holding the encoding; the buffer is valid until the packer's next call. Not for two threads
// at once.
class packer {
public:
    packer();
    std::pair<plinth::Bigstring::t, int64_t> operator()(const parenlib::Sexp::t& s);

private:
    plinth::Bigstring::t buf_;
};
plinth::Staged::t<packer> to_bigstring_reuse_buffer();

// The encoding as a string of exactly its size, packed by this thread's packer.
std::string to_string(const parenlib::Sexp::t& s);
// The one expression that `s` holds. Every failure is one error tagged "of_string failed"
// with `s` as an atom, wrapping "extra data" (the count of bytes left), the Failure "not
// enough data", or the unpack error tagged "invalid data".
parenlib::Sexp::t of_string(std::string_view s);

namespace detail {
// The packed size. An atom of 2^32 bytes or more, or a list of 2^32 elements or more, has no
// encoding: the error "Wire: length does not fit the 4-byte field" with the length.
int64_t num_packed_bytes(const parenlib::Sexp::t& s);
// Writes the encoding from `pos`, then raises "to_string bug" with (expression pos
// expected_size end) when it did not end at pos + expected_size. A header outside the buffer
// raises Invalid_argument "index out of bounds", an atom that does not fit Bigstring's error.
void blit_to_bigstring(const parenlib::Sexp::t& s, plinth::Bigstring::t& buf, int64_t pos,
                       int64_t expected_size);
// `n` as the length field, or the error of `num_packed_bytes` when n >= 2^32.
uint32_t length_field(uint64_t n);
// Test seam: how many finished elements this thread's unpacks have put into a saved stack or
// taken back out of one.
int64_t carried_elements();
}  // namespace detail

// ---- implementation ----

template <typename F>
auto unpack_sexp_conv(F&& conv, const plinth::Bigstring::t& buf, const unpack_options& o)
    -> unpack_result<std::invoke_result_t<F, parenlib::Sexp::t>> {
    using V = std::invoke_result_t<F, parenlib::Sexp::t>;
    using plinth::Unpack_one::Ok;
    unpack_result<parenlib::Sexp::t> r = unpack_sexp(buf, o);
    if (auto* ok = std::get_if<Ok<parenlib::Sexp::t>>(&r)) {
        return Ok<V>{conv(std::move(ok->value)), ok->n};
    }
    if (auto* more = std::get_if<plinth::Unpack_one::Not_enough_data<Unpack_stack::t>>(&r)) {
        return std::move(*more);
    }
    return std::get<plinth::Unpack_one::Invalid_data>(std::move(r));
}

}  // namespace tolvar::Wire
