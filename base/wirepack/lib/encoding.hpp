#pragma once

// The one encoder and decoder of every base form, on raw addresses. Every layer (pointer-level,
// position-checked, bridges, derived converters) calls these and only adds its own checks and
// error shapes.
//
// An encoder takes the start address, the end address and the value, checks that all the
// form's bytes fit before writing any, and returns the address after them. A decoder takes the
// cursor (advanced past what it reads) and the end address. The `rewind` policy says where a
// decoder leaves the cursor on a read error: `start` puts it back on the failing value's first
// byte (the pointer-level layer), `stay` leaves it where the position-checked layer's rules
// want it (after a consumed code byte or length). After `Buffer_short` the cursor stands after
// the code byte of a number whose payload is missing, else where it was.

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/sexp/conv/conv_vec.hpp"
#include "base/wirepack/lib/common.hpp"

namespace wirepack::Unsafe_common {
// Where a write begins; writers return the address after their last byte.
using sptr = unsigned char*;
// One past the last usable byte.
using eptr = const unsigned char*;
// The cursor of a pointer-level read: the cell holding the address of the next byte.
using sptr_ptr = const unsigned char**;
}  // namespace wirepack::Unsafe_common

namespace wirepack::Encoding {

using uchar = unsigned char;
using Common::Read_error_code::constant;

enum class rewind : bool { start, stay };

// The largest string length and array count a reader accepts.
inline constexpr int64_t max_string_length = (int64_t{1} << 57) - 9;
inline constexpr int64_t max_array_length = (int64_t{1} << 54) - 1;
inline constexpr int64_t max_int = (int64_t{1} << 62) - 1;
inline constexpr int64_t min_int = -(int64_t{1} << 62);

inline void need(const uchar* p, const uchar* e, int64_t n) {
    if (e - p < n) [[unlikely]] {
        Common::raise_buffer_short();
    }
}

inline uchar* write_byte(uchar* p, const uchar* e, uchar b) {
    need(p, e, 1);
    p[0] = b;
    return p + 1;
}
inline uchar read_byte(const uchar*& c, const uchar* e) {
    need(c, e, 1);
    return *c++;
}

template <int N>
inline void store_le(uchar* p, uint64_t v) {
    for (int i = 0; i < N; ++i) {
        p[i] = static_cast<uchar>(v >> (8 * i));
    }
}
template <int N>
inline void store_be(uchar* p, uint64_t v) {
    for (int i = 0; i < N; ++i) {
        p[N - 1 - i] = static_cast<uchar>(v >> (8 * i));
    }
}
template <int N>
inline uint64_t load_le(const uchar* p) {
    uint64_t v = 0;
    for (int i = 0; i < N; ++i) {
        v |= uint64_t{p[i]} << (8 * i);
    }
    return v;
}
template <int N>
inline uint64_t load_be(const uchar* p) {
    uint64_t v = 0;
    for (int i = 0; i < N; ++i) {
        v = (v << 8) | p[i];
    }
    return v;
}
// Whether a 64-bit value lies in the native int's 63-bit range.
inline bool fits_int(int64_t v) {
    return v >= min_int && v <= max_int;
}
// Whether a count is one the nat0 reader gives back: 0 to 2^62 - 1.
inline bool fits_nat0(int64_t v) {
    return v >= 0 && v <= max_int;
}

// ---- sizes ----

inline int64_t size_int(int64_t n) {
    if (n >= 0) {
        return n < 128 ? 1 : n < 32768 ? 3 : n < (int64_t{1} << 31) ? 5 : 9;
    }
    return n >= -128 ? 2 : n >= -32768 ? 3 : n >= -(int64_t{1} << 31) ? 5 : 9;
}
inline int64_t size_nat0(int64_t n) {
    return n < 128 ? 1 : n < 65536 ? 3 : n < (int64_t{1} << 32) ? 5 : 9;
}

// ---- the integer and length codes ----

// The code byte, then v in W little-endian bytes, checked before anything is written.
template <int W>
inline uchar* put_coded(uchar* p, const uchar* e, uchar code, uint64_t v) {
    need(p, e, W + 1);
    p[0] = code;
    store_le<W>(p + 1, v);
    return p + W + 1;
}

// Any 64-bit value in the integer code (int, int32, int64, nativeint write the same bytes).
inline uchar* write_int(uchar* p, const uchar* e, int64_t n) {
    const auto bits = static_cast<uint64_t>(n);
    if (n >= 0 && n < 128) {
        return write_byte(p, e, static_cast<uchar>(n));
    }
    if (n >= -128 && n < 0) {
        return put_coded<1>(p, e, 0xFF, bits);
    }
    if (n >= -32768 && n < 32768) {
        return put_coded<2>(p, e, 0xFE, bits);
    }
    if (n >= -(int64_t{1} << 31) && n < (int64_t{1} << 31)) {
        return put_coded<4>(p, e, 0xFD, bits);
    }
    return put_coded<8>(p, e, 0xFC, bits);
}

// A native int in the integer code; a value past its 63 bits, which the reader would refuse,
// is refused with the reader's `Int_overflow` before anything is written.
inline uchar* write_native_int(uchar* p, const uchar* e, int64_t n) {
    if (!fits_int(n)) {
        Unsafe_read_c::raise_code(constant::Int_overflow);
    }
    return write_int(p, e, n);
}

// A non-negative count in the length code. A count its reader refuses (past 2^62 - 1, or
// negative, which the unsigned code would hold as past it) is refused with the reader's
// `Nat0_overflow` before anything is written.
inline uchar* write_nat0(uchar* p, const uchar* e, int64_t n) {
    if (!fits_nat0(n)) {
        Unsafe_read_c::raise_code(constant::Nat0_overflow);
    }
    const auto bits = static_cast<uint64_t>(n);
    if (n < 128) {
        return write_byte(p, e, static_cast<uchar>(n));
    }
    if (n < 65536) {
        return put_coded<2>(p, e, 0xFE, bits);
    }
    if (n < (int64_t{1} << 32)) {
        return put_coded<4>(p, e, 0xFD, bits);
    }
    return put_coded<8>(p, e, 0xFC, bits);
}

// Which integer reader: the accepted codes and the code error.
enum class int_kind : uint8_t { int_, int32, int64, nativeint };

template <int_kind K>
constexpr constant code_error() {
    switch (K) {
    case int_kind::int_:
        return constant::Int_code;
    case int_kind::int32:
        return constant::Int32_code;
    case int_kind::int64:
        return constant::Int64_code;
    case int_kind::nativeint:
        return constant::Nativeint_code;
    }
    return constant::Int_code;
}

// Fails with `c`; the cursor goes back to `start` or to just after the code byte.
template <rewind R>
[[noreturn]] inline void fail_after_code(const uchar*& c, const uchar* start, constant code) {
    c = R == rewind::start ? start : start + 1;
    Unsafe_read_c::raise_code(code);
}

// The W payload bytes after the code byte at c, the cursor moved past them; `Buffer_short`
// with the cursor after the code byte when they do not fit.
template <int W>
inline const uchar* take(const uchar*& c, const uchar* e) {
    const uchar* body = c + 1;
    if (e - body < W) [[unlikely]] {
        c = body;
        Common::raise_buffer_short();
    }
    c = body + W;
    return body;
}

template <int_kind K, rewind R>
inline int64_t read_int(const uchar*& c, const uchar* e) {
    const uchar* start = c;
    const uchar code = read_byte(c, e);
    if (code < 0x80) {
        return code;
    }
    c = start;
    switch (code) {
    case 0xFF: {
        const uchar b = *take<1>(c, e);
        if (b < 0x80) {
            fail_after_code<R>(c, start, constant::Neg_int8);
        }
        return static_cast<int64_t>(b) - 256;
    }
    case 0xFE:
        return static_cast<int16_t>(load_le<2>(take<2>(c, e)));
    case 0xFD:
        return static_cast<int32_t>(load_le<4>(take<4>(c, e)));
    case 0xFC:
        if constexpr (K != int_kind::int32) {
            const auto v = static_cast<int64_t>(load_le<8>(take<8>(c, e)));
            if (K == int_kind::int_ && !fits_int(v)) {
                fail_after_code<R>(c, start, constant::Int_overflow);
            }
            return v;
        }
        break;
    default:
        break;
    }
    Unsafe_read_c::raise_code(code_error<K>());
}

template <rewind R>
inline int64_t read_nat0(const uchar*& c, const uchar* e) {
    const uchar* start = c;
    const uchar code = read_byte(c, e);
    if (code < 0x80) {
        return code;
    }
    c = start;
    switch (code) {
    case 0xFE:
        return static_cast<int64_t>(load_le<2>(take<2>(c, e)));
    case 0xFD:
        return static_cast<int64_t>(load_le<4>(take<4>(c, e)));
    case 0xFC: {
        const uint64_t v = load_le<8>(take<8>(c, e));
        if (v > static_cast<uint64_t>(max_int)) {
            fail_after_code<R>(c, start, constant::Nat0_overflow);
        }
        return static_cast<int64_t>(v);
    }
    default:
        break;
    }
    Unsafe_read_c::raise_code(constant::Nat0_code);
}

// ---- one-byte forms ----

// A byte that must be 0 or 1 (unit accepts 0 only); the cursor never moves on failure.
inline bool read_flag(const uchar*& c, const uchar* e, constant code) {
    need(c, e, 1);
    const uchar b = c[0];
    if (b > 1) {
        Unsafe_read_c::raise_code(code);
    }
    ++c;
    return b == 1;
}
inline void read_unit(const uchar*& c, const uchar* e) {
    need(c, e, 1);
    if (c[0] != 0) {
        Unsafe_read_c::raise_code(constant::Unit_code);
    }
    ++c;
}

// ---- fixed-width forms ----

inline uchar* write_float(uchar* p, const uchar* e, double x) {
    need(p, e, 8);
    store_le<8>(p, std::bit_cast<uint64_t>(x));
    return p + 8;
}
inline double read_float(const uchar*& c, const uchar* e) {
    need(c, e, 8);
    const double x = std::bit_cast<double>(load_le<8>(c));
    c += 8;
    return x;
}

template <int N, bool BigEndian>
inline uchar* write_fixed(uchar* p, const uchar* e, uint64_t v) {
    need(p, e, N);
    if constexpr (BigEndian) {
        store_be<N>(p, v);
    } else {
        store_le<N>(p, v);
    }
    return p + N;
}
// A native int in 8 bytes, refused as `write_native_int` refuses it.
template <bool BigEndian>
inline uchar* write_fixed_int(uchar* p, const uchar* e, int64_t n) {
    if (!fits_int(n)) {
        Unsafe_read_c::raise_code(constant::Int_overflow);
    }
    return write_fixed<8, BigEndian>(p, e, static_cast<uint64_t>(n));
}
// N bytes as an unsigned number.
template <int N, bool BigEndian>
inline uint64_t read_fixed(const uchar*& c, const uchar* e) {
    need(c, e, N);
    const uint64_t v = BigEndian ? load_be<N>(c) : load_le<N>(c);
    c += N;
    return v;
}
// 8 bytes that must hold a native int; else `Int_overflow`, the cursor not moved.
template <bool BigEndian>
inline int64_t read_fixed_int(const uchar*& c, const uchar* e) {
    need(c, e, 8);
    const auto v = static_cast<int64_t>(BigEndian ? load_be<8>(c) : load_le<8>(c));
    if (!fits_int(v)) {
        Unsafe_read_c::raise_code(constant::Int_overflow);
    }
    c += 8;
    return v;
}

// ---- hashed-constructor tags ----

// The 31-bit hash of a constructor name, as a signed number.
constexpr int64_t hash_variant(std::string_view name) {
    uint32_t h = 0;
    for (char ch : name) {
        h = (223 * h + static_cast<unsigned char>(ch)) & 0x7FFFFFFFu;
    }
    return h >= 0x40000000u ? static_cast<int64_t>(h) - 0x80000000LL : static_cast<int64_t>(h);
}
inline uchar* write_variant_tag(uchar* p, const uchar* e, int64_t hash) {
    return write_fixed<4, false>(p, e, static_cast<uint64_t>(2 * hash + 1));
}
// The hash of a 4-byte tag; `Variant_tag` (cursor not moved) when its lowest bit is clear.
inline int64_t read_variant_int(const uchar*& c, const uchar* e) {
    need(c, e, 4);
    const auto v = static_cast<int32_t>(load_le<4>(c));
    if ((v & 1) == 0) {
        Unsafe_read_c::raise_code(constant::Variant_tag);
    }
    c += 4;
    return v >> 1;
}

// ---- bulk forms ----

// The length code and the bytes, checked together before anything is written. The bytes may
// lie in the buffer written to (a view of it): they are moved before the length code goes down
// over them.
inline uchar* write_bytes(uchar* p, const uchar* e, const void* data, int64_t n) {
    const int64_t head = size_nat0(n);
    need(p, e, head);
    if (e - p - head < n) {
        Common::raise_buffer_short();
    }
    std::memmove(p + head, data, static_cast<std::size_t>(n));
    return write_nat0(p, e, n) + n;
}
inline uchar* write_raw(uchar* p, const uchar* e, const void* data, int64_t n) {
    need(p, e, n);
    std::memmove(p, data, static_cast<std::size_t>(n));
    return p + n;
}

// A length whose payload of `width` bytes per unit must lie before the end; `limit` bounds the
// count with `too_long`. Returns the count with the cursor after the length.
template <rewind R>
inline int64_t read_length(const uchar*& c, const uchar* e, int64_t width, int64_t limit,
                           constant too_long) {
    const uchar* start = c;
    const int64_t n = read_nat0<R>(c, e);
    if (n > limit) {
        if constexpr (R == rewind::start) {
            c = start;
        }
        Unsafe_read_c::raise_code(too_long);
    }
    if ((e - c) / width < n) {
        Common::raise_buffer_short();
    }
    return n;
}

template <rewind R>
inline std::string read_string(const uchar*& c, const uchar* e) {
    const int64_t n = read_length<R>(c, e, 1, max_string_length, constant::String_too_long);
    std::string s(reinterpret_cast<const char*>(c), static_cast<std::size_t>(n));
    c += n;
    return s;
}

template <rewind R>
inline parenlib::Bigstring::t read_bigstring(const uchar*& c, const uchar* e) {
    const int64_t n = read_length<R>(c, e, 1, max_int, constant::Nat0_overflow);
    parenlib::Bigstring::t b(n);
    std::memcpy(b.data(), c, static_cast<std::size_t>(n));
    c += n;
    return b;
}

// Floats of type F (float or double) as their little-endian IEEE bytes.
template <typename F>
inline uchar* write_floats(uchar* p, const F* xs, int64_t n) {
    constexpr int W = sizeof(F);
    using bits = std::conditional_t<W == 4, uint32_t, uint64_t>;
    for (int64_t i = 0; i < n; ++i) {
        store_le<W>(p + i * W, std::bit_cast<bits>(xs[i]));
    }
    return p + n * W;
}
template <typename F>
inline void read_floats(const uchar*& c, F* xs, int64_t n) {
    constexpr int W = sizeof(F);
    using bits = std::conditional_t<W == 4, uint32_t, uint64_t>;
    for (int64_t i = 0; i < n; ++i) {
        xs[i] = std::bit_cast<F>(static_cast<bits>(load_le<W>(c + i * W)));
    }
    c += n * W;
}
// Room for the length code of n and n floats of width W.
inline void need_counted(const uchar* p, const uchar* e, int64_t n, int64_t w) {
    const int64_t head = size_nat0(n);
    need(p, e, head);
    if ((e - p - head) / w < n) {
        Common::raise_buffer_short();
    }
}

inline uchar* write_float_array(uchar* p, const uchar* e, const std::vector<double>& v) {
    const auto n = static_cast<int64_t>(v.size());
    need_counted(p, e, n, 8);
    p = write_nat0(p, e, n);
    return write_floats(p, v.data(), n);
}
template <rewind R>
inline std::vector<double> read_float_array(const uchar*& c, const uchar* e) {
    const int64_t n = read_length<R>(c, e, 8, max_array_length, constant::Array_too_long);
    std::vector<double> v(static_cast<std::size_t>(n));
    read_floats(c, v.data(), n);
    return v;
}

template <typename F>
inline uchar* write_vec(uchar* p, const uchar* e, const parenlib::Conv::float_vec<F>& v) {
    const auto n = static_cast<int64_t>(v->size());
    need_counted(p, e, n, sizeof(F));
    p = write_nat0(p, e, n);
    return write_floats(p, v->data(), n);
}
template <typename F, rewind R>
inline parenlib::Conv::float_vec<F> read_vec(const uchar*& c, const uchar* e) {
    const int64_t n = read_length<R>(c, e, sizeof(F), max_int, constant::Nat0_overflow);
    auto v = std::make_shared<std::vector<F>>(static_cast<std::size_t>(n));
    read_floats(c, v->data(), n);
    return v;
}

template <typename F>
inline uchar* write_mat(uchar* p, const uchar* e, const parenlib::Conv::float_mat<F>& m) {
    const int64_t head = size_nat0(m->rows) + size_nat0(m->cols);
    need(p, e, head);
    if (m->rows != 0 && (e - p - head) / static_cast<int64_t>(sizeof(F)) / m->rows < m->cols) {
        Common::raise_buffer_short();
    }
    p = write_nat0(p, e, m->rows);
    p = write_nat0(p, e, m->cols);
    return write_floats(p, m->data.data(), m->rows * m->cols);
}
template <typename F, rewind R>
inline parenlib::Conv::float_mat<F> read_mat(const uchar*& c, const uchar* e) {
    const uchar* start = c;
    const int64_t rows = read_nat0<R>(c, e);
    const int64_t cols = read_nat0<R>(c, e);
    // rows x cols x width is checked against the remaining bytes by division, so no product
    // can overflow.
    const int64_t room = (e - c) / static_cast<int64_t>(sizeof(F));
    if (rows != 0 && room / rows < cols) {
        if constexpr (R == rewind::start) {
            c = start;
        }
        Common::raise_buffer_short();
    }
    auto m = std::make_shared<parenlib::Conv::float_mat_data<F>>();
    m->rows = rows;
    m->cols = cols;
    m->data.resize(static_cast<std::size_t>(rows * cols));
    read_floats(c, m->data.data(), rows * cols);
    return m;
}

}  // namespace wirepack::Encoding
