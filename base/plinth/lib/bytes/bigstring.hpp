#pragma once

// The byte buffer of the system: a fixed-length array of bytes outside every other object,
// read and written in place by system calls. `t` is the S-expression library's buffer (a
// handle: copies share the bytes). Ranged operations take an optional position (default 0)
// and length (default the rest) and check them before any work.

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "base/plinth/lib/lists/ordered_collection_common.hpp"
#include "base/plinth/lib/numbers/byte_units.hpp"
#include "base/plinth/lib/os/io/file_descr.hpp"
#include "base/sexp/conv/exn_magic.hpp"
#include "base/sexp/core/bigstring.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/wirepack/lib/binable.hpp"

namespace plinth::Bigstring {

using t = parenlib::Bigstring::t;
using pos_len = Ordered_collection_common::pos_len;

// A transfer that stopped early: the bytes this call moved, and the cause (`End_of_file` or
// `Unix_error`). Prints as (bigstring.IOError count cause).
class IOError : public parenlib::Exn_magic::exn<IOError, int64_t, std::exception_ptr> {
    using exn::exn;

public:
    int64_t transferred() const { return std::get<0>(carried()); }
    const std::exception_ptr& cause() const { return std::get<1>(carried()); }
};

struct create_options {
    // The budget of unreachable buffer memory the allocation counts against. Storage here
    // goes back the moment its last buffer does, so no budget changes when that happens.
    std::optional<Byte_units::t> max_mem_waiting_gc = std::nullopt;
};
// A new buffer of `size` bytes, contents not initialised; a negative size raises
// std::bad_alloc.
t create(int64_t size, create_options o = {});
// A buffer of `n` bytes whose byte i is f(i), called for i = 0, 1, ... in order.
template <typename F>
t init(int64_t n, F&& f);

inline int64_t length(const t& b) {
    return b.length();
}
// Raise Invalid_argument "index out of bounds" outside 0 .. length - 1.
char get(const t& b, int64_t i);
void set(t& b, int64_t i, char c);
inline bool is_mmapped(const t& b) {
    return b.is_mmapped();
}

// The range check of every ranged operation: "<loc>: pos < 0", "<loc>: len < 0",
// "Bigstring.<loc>: length(bstr) < pos + len".
void check_args(std::string_view loc, int64_t pos, int64_t len, const t& b);
// `len`, or the length of `b` minus `pos`.
int64_t get_opt_len(const t& b, int64_t pos, std::optional<int64_t> len);
// The resolved (pos, len) of a ranged operation named `loc`, checked by `check_args`.
std::pair<int64_t, int64_t> checked_range(std::string_view loc, const t& b, pos_len r);

// A new buffer holding a copy of the range.
t sub(const t& b, pos_len r = {});
// A view of the range on the same bytes; a bad range raises "Bigarray.sub: bad sub-array".
t sub_shared(const t& b, pos_len r = {});

struct blit_options {
    std::optional<int64_t> src_pos = std::nullopt;
    std::optional<int64_t> src_len = std::nullopt;
    int64_t dst_pos = 0;
};
// Copies between buffers, overlapping ranges as if through a temporary copy.
void blit(const t& src, t& dst, blit_options o = {});
void blit_string_bigstring(std::string_view src, t& dst, blit_options o = {});
void blit_bigstring_string(const t& src, std::string& dst, blit_options o = {});

t of_string(std::string_view s, pos_len r = {});
std::string to_string(const t& b, pos_len r = {});

// The index, from the start of the buffer, of the first byte `c` in the range.
std::optional<int64_t> find(char c, const t& b, pos_len r = {});

// Releases the storage now; see `parenlib::Bigstring::t::destroy`.
void destroy(t& b);

// Maps the first `n` bytes of the open file (all of it for n = -1) read-write; `shared`
// mappings write through to the file. A shorter file is first extended to n bytes.
t map_file(bool shared, Plinth_unix::File_descr::t fd, int64_t n);

parenlib::Sexp::t sexp_of_t(const t& b);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
// The nine binary converters: the length, then the bytes.
using Bin_io = wirepack::Binable::S<t>;

// ---- unchecked integer accessors: the caller keeps pos .. pos + width inside the buffer ----

namespace detail {
inline uint16_t swap_bytes(uint16_t v) {
    return __builtin_bswap16(v);
}
inline uint32_t swap_bytes(uint32_t v) {
    return __builtin_bswap32(v);
}
inline uint64_t swap_bytes(uint64_t v) {
    return __builtin_bswap64(v);
}
template <typename U>
U load(const t& b, int64_t pos, bool big_endian) {
    U v;
    std::memcpy(&v, b.data() + pos, sizeof v);
    return big_endian ? swap_bytes(v) : v;
}
template <typename U>
void store(t& b, int64_t pos, U v, bool big_endian) {
    if (big_endian) {
        v = swap_bytes(v);
    }
    std::memcpy(b.data() + pos, &v, sizeof v);
}
int64_t checked_int63(uint64_t v);
}  // namespace detail

#define PLINTH_BIGSTRING_ACCESSORS(suffix, big)                                                    \
    inline int64_t unsafe_get_int16_##suffix(const t& b, int64_t pos) {                            \
        return static_cast<int16_t>(detail::load<uint16_t>(b, pos, big));                          \
    }                                                                                              \
    inline int64_t unsafe_get_uint16_##suffix(const t& b, int64_t pos) {                           \
        return detail::load<uint16_t>(b, pos, big);                                                \
    }                                                                                              \
    inline void unsafe_set_int16_##suffix(t& b, int64_t pos, int64_t v) {                          \
        detail::store(b, pos, static_cast<uint16_t>(v), big);                                      \
    }                                                                                              \
    inline void unsafe_set_uint16_##suffix(t& b, int64_t pos, int64_t v) {                         \
        detail::store(b, pos, static_cast<uint16_t>(v), big);                                      \
    }                                                                                              \
    inline int64_t unsafe_get_int32_##suffix(const t& b, int64_t pos) {                            \
        return static_cast<int32_t>(detail::load<uint32_t>(b, pos, big));                          \
    }                                                                                              \
    inline void unsafe_set_int32_##suffix(t& b, int64_t pos, int64_t v) {                          \
        detail::store(b, pos, static_cast<uint32_t>(v), big);                                      \
    }                                                                                              \
    inline int64_t unsafe_get_int64_##suffix##_exn(const t& b, int64_t pos) {                      \
        return detail::checked_int63(detail::load<uint64_t>(b, pos, big));                         \
    }                                                                                              \
    inline void unsafe_set_int64_##suffix(t& b, int64_t pos, int64_t v) {                          \
        detail::store(b, pos, static_cast<uint64_t>(v), big);                                      \
    }                                                                                              \
    inline int32_t unsafe_get_int32_t_##suffix(const t& b, int64_t pos) {                          \
        return static_cast<int32_t>(detail::load<uint32_t>(b, pos, big));                          \
    }                                                                                              \
    inline void unsafe_set_int32_t_##suffix(t& b, int64_t pos, int32_t v) {                        \
        detail::store(b, pos, static_cast<uint32_t>(v), big);                                      \
    }                                                                                              \
    inline int64_t unsafe_get_int64_t_##suffix(const t& b, int64_t pos) {                          \
        return static_cast<int64_t>(detail::load<uint64_t>(b, pos, big));                          \
    }                                                                                              \
    inline void unsafe_set_int64_t_##suffix(t& b, int64_t pos, int64_t v) {                        \
        detail::store(b, pos, static_cast<uint64_t>(v), big);                                      \
    }

static_assert(std::endian::native == std::endian::little);
PLINTH_BIGSTRING_ACCESSORS(le, false)
PLINTH_BIGSTRING_ACCESSORS(be, true)
#undef PLINTH_BIGSTRING_ACCESSORS

namespace detail {
// Registers IOError's form and tunes the allocator for large buffers; called by `init`.
void init();
}  // namespace detail

// ---- implementation ----

template <typename F>
t init(int64_t n, F&& f) {
    t b = create(n);
    for (int64_t i = 0; i < n; ++i) {
        b.set(i, static_cast<unsigned char>(f(i)));
    }
    return b;
}

}  // namespace plinth::Bigstring
