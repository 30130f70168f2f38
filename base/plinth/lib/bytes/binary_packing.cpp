/*
 * Writes and reads fixed-width integers, doubles and padded text inside a caller's string, without
 * changing its size. An integer pack runs its range check, then passes the value as a uint64_t to
 * a byte writer that asks offset where each byte goes. Unpacking gathers the bytes most
 * significant first and turns the pattern into a value with sign_extend, unsigned_value or
 * native_value. Macros generate the multi-byte pairs: those taking the order as an argument check
 * every byte position, while the fixed-order 4- and 8-byte ones check only the two ends.
 * register_exceptions gives the exceptions their printed forms.
 */
#include "base/plinth/lib/bytes/binary_packing.hpp"

#include <bit>
#include <variant>

#include "base/plinth/lib/bytes/detail/binary_packing_offset.hpp"
#include "base/sexp/conv/exn_magic.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth::Binary_packing {

namespace {

static_assert(sizeof(void*) == 8, "the native integer operations need a 64-bit word");

namespace Magic = parenlib::Exn_magic;

// Each field kind gets its own exception type holding the rejected value, so that
// register_exceptions can give each one a separate name.
#define PLINTH_PACKING_RANGE_EXN(Name)                                                             \
    class Name : public parenlib::Exn_magic::exn<Name, int64_t> {                                  \
        using exn::exn;                                                                            \
    };
PLINTH_PACKING_RANGE_EXN(Pack_unsigned_8_argument_out_of_range)
PLINTH_PACKING_RANGE_EXN(Pack_signed_8_argument_out_of_range)
PLINTH_PACKING_RANGE_EXN(Pack_unsigned_16_argument_out_of_range)
PLINTH_PACKING_RANGE_EXN(Pack_signed_16_argument_out_of_range)
PLINTH_PACKING_RANGE_EXN(Pack_unsigned_32_argument_out_of_range)
PLINTH_PACKING_RANGE_EXN(Pack_signed_32_argument_out_of_range)
#undef PLINTH_PACKING_RANGE_EXN

class Binary_packing_invalid_byte_number
    : public parenlib::Exn_magic::exn<Binary_packing_invalid_byte_number, int64_t, int64_t> {
    using exn::exn;
};

// The monostate holds no data: it keeps a place between the text and the length for the fixed word
// that register_exceptions prints there.
class Pack_padded_fixed_string_argument_too_long
    : public parenlib::Exn_magic::exn<Pack_padded_fixed_string_argument_too_long, std::string,
                                      std::monostate, int64_t> {
    using exn::exn;
};

constexpr int64_t max_int_32 = 2147483647;
constexpr int64_t min_int_32 = -max_int_32 - 1;
constexpr int64_t max_unsigned_32 = 4294967295;

// Both bounds are accepted values. E cannot be deduced from the arguments, so each caller names
// the exception it wants.
template <typename E>
void check_range(int64_t n, int64_t lo, int64_t hi) {
    if (n < lo || n > hi) {
        throw E(n);
    }
}

[[noreturn]] void out_of_bounds() {
    throw parenlib::Invalid_argument("index out of bounds");
}

// Byte `off` of the field at `pos`, raising when it falls outside the buffer; a sum past the
// integer range lies outside every buffer.
int64_t checked_index(const std::string& buf, int64_t pos, int64_t off) {
    int64_t i = 0;
    // The overflow test runs first, so i is compared only when it is the true sum. Only the sum
    // matters: in a 10-byte buffer, pos 8 with off 2 gives 10 and raises, while pos -1 with off 1
    // gives 0 and passes.
    if (__builtin_add_overflow(pos, off, &i) || i < 0 || i >= static_cast<int64_t>(buf.size())) {
        out_of_bounds();
    }
    return i;
}

void put(std::string& buf, int64_t pos, int64_t off, uint64_t v) {
    buf[static_cast<size_t>(checked_index(buf, pos, off))] = static_cast<char>(v & 0xff);
}
// Only for bytes between two checked ones, so the sum cannot overflow.
void put_unchecked(std::string& buf, int64_t i, uint64_t v) {
    buf[static_cast<size_t>(i)] = static_cast<char>(v & 0xff);
}
uint64_t get(const std::string& buf, int64_t pos, int64_t off) {
    // Going through unsigned char keeps a byte such as 0xff at 255; a signed char would widen to a
    // negative number and fill the upper bits.
    return static_cast<unsigned char>(buf[static_cast<size_t>(checked_index(buf, pos, off))]);
}
// The caller must already have shown that i lies in the buffer, as unpack_ends_checked does by
// reading both ends first.
uint64_t get_unchecked(const std::string& buf, int64_t i) {
    return static_cast<unsigned char>(buf[static_cast<size_t>(i)]);
}

using detail::offset;

// Byte b of value v in a w-byte field.
uint64_t byte_of(int w, uint64_t v, int b) {
    // The result still carries the more significant bytes, and the put functions mask them off.
    // For w 4, v 0x11223344 and b 1 the shift is 16, which leaves 0x1122 and stores 0x22.
    return v >> (8 * (w - 1 - b));
}

// Most significant byte first, every byte checked.
void pack_bytes(int w, byte_order order, std::string& buf, int64_t pos, uint64_t v) {
    // Bytes stored before a failing one stay in buf: a 4-byte big-endian field at pos 8 of a
    // 10-byte string writes two bytes and then raises.
    for (int b = 0; b < w; ++b) {
        put(buf, pos, offset(w, order, b), byte_of(w, v, b));
    }
}
uint64_t unpack_bytes(int w, byte_order order, const std::string& buf, int64_t pos) {
    uint64_t v = 0;
    for (int b = 0; b < w; ++b) {
        // Each step makes room for the next less significant byte, so 0x12 followed by 0x34 gives
        // 0x1234 in either byte order.
        v = (v << 8) | get(buf, pos, offset(w, order, b));
    }
    return v;
}

// The byte-order-specific wide fields check only their two end bytes: the most significant end
// first for 4 bytes, pos first for 8.
void pack_ends_checked(int w, byte_order order, std::string& buf, int64_t pos, uint64_t v) {
    // For 4 bytes this gives offsets 0 then 3 in big-endian order and 3 then 0 in little-endian;
    // for 8 bytes it is 0 then 7 in both. The order decides which end has already been written if
    // the other one raises.
    int64_t first = w == 4 ? offset(w, order, 0) : 0;
    int64_t second = first == 0 ? w - 1 : 0;
    auto byte_at = [&](int64_t off) {
        // The mapping in offset is its own inverse, so it also turns a position back into a byte
        // number: offset 1 of an 8-byte little-endian field holds byte 6, as 8 - 1 - 1 = 6.
        return byte_of(w, v, static_cast<int>(offset(w, order, off)));
    };
    put(buf, pos, first, byte_at(first));
    put(buf, pos, second, byte_at(second));
    if (w == 4) {
        // In both orders bytes 1 and 2 occupy the two inner offsets, which lie between the ends
        // checked above.
        put_unchecked(buf, pos + offset(w, order, 1), byte_of(w, v, 1));
        put_unchecked(buf, pos + offset(w, order, 2), byte_of(w, v, 2));
    } else {
        // Offsets 1 to 6 of the 8-byte field remain, as 0 and 7 are already stored.
        for (int64_t off = 1; off < w - 1; ++off) {
            put_unchecked(buf, pos + off, byte_at(off));
        }
    }
}
uint64_t unpack_ends_checked(int w, byte_order order, const std::string& buf, int64_t pos) {
    get(buf, pos, 0);
    get(buf, pos, w - 1);
    // The two reads above serve only their bounds checks and their results are dropped. They must
    // stay ahead of the loop, which indexes without checking.
    uint64_t v = 0;
    for (int b = 0; b < w; ++b) {
        v = (v << 8) | get_unchecked(buf, pos + offset(w, order, b));
    }
    return v;
}

// The value of a w-byte two's-complement pattern.
int64_t sign_extend(int w, uint64_t v) {
    // The left shift puts the field's sign bit at bit 63 and the signed right shift copies it back
    // down. For w 1 the shift is 56, so 0xff becomes -1 and 0x7f stays 127; for w 8 it is 0 and
    // the pattern is kept. A w of 0 would shift by 64, which is undefined.
    int shift = 64 - 8 * w;
    return static_cast<int64_t>(v << shift) >> shift;
}
// The unused width gives this the same call shape as sign_extend, which the macros rely on. In the
// signed_64 pairs the cast keeps all 64 bits, so negative values come back intact.
int64_t unsigned_value(int, uint64_t v) {
    return static_cast<int64_t>(v);
}
// The native integer of an 8-byte pattern: the top bit is dropped.
int64_t native_value(int, uint64_t v) {
    // Shifting left by one discards bit 63 and makes bit 62 the sign, which the right shift then
    // spreads: 0x7fffffffffffffff reads as -1, and 0x4000000000000000 as -4611686018427387904.
    return sign_extend(8, v << 1) >> 1;
}

void range_unsigned_8(int64_t n) {
    check_range<Pack_unsigned_8_argument_out_of_range>(n, 0, 255);
}
void range_signed_8(int64_t n) {
    check_range<Pack_signed_8_argument_out_of_range>(n, -128, 127);
}
void range_unsigned_16(int64_t n) {
    check_range<Pack_unsigned_16_argument_out_of_range>(n, 0, 65535);
}
void range_signed_16(int64_t n) {
    check_range<Pack_signed_16_argument_out_of_range>(n, -32768, 32767);
}
void check_unsigned_32_in_range(int64_t n) {
    check_range<Pack_unsigned_32_argument_out_of_range>(n, 0, max_unsigned_32);
}
void check_signed_32_in_range(int64_t n) {
    check_range<Pack_signed_32_argument_out_of_range>(n, min_int_32, max_int_32);
}
// Fills the range argument of the macros for 64-bit fields, where each int64_t fits.
void any_value(int64_t) {}

}  // namespace

// Defined here because the exception type is local to this source file, while the inline offset in
// the detail header needs to raise it.
[[noreturn]] void detail::invalid_byte_number(int64_t b, int64_t w) {
    throw Binary_packing_invalid_byte_number(b, w);
}

void pack_unsigned_8(std::string& buf, int64_t pos, int64_t n) {
    range_unsigned_8(n);
    put(buf, pos, 0, static_cast<uint64_t>(n));
}
int64_t unpack_unsigned_8(const std::string& buf, int64_t pos) {
    return unsigned_value(1, get(buf, pos, 0));
}
void pack_signed_8(std::string& buf, int64_t pos, int64_t n) {
    range_signed_8(n);
    // A negative n converts to its two's-complement pattern, of which put keeps the low byte: -2
    // is stored as 0xfe, and unpack_signed_8 extends it back to -2.
    put(buf, pos, 0, static_cast<uint64_t>(n));
}
int64_t unpack_signed_8(const std::string& buf, int64_t pos) {
    return sign_extend(1, get(buf, pos, 0));
}

// The pair `name` with the byte order as an argument.
#define PLINTH_PACKING_GENERIC(name, w, range, value_of)                                           \
    void pack_##name(byte_order order, std::string& buf, int64_t pos, int64_t n) {                 \
        range(n);                                                                                  \
        pack_bytes(w, order, buf, pos, static_cast<uint64_t>(n));                                  \
    }                                                                                              \
    int64_t unpack_##name(byte_order order, const std::string& buf, int64_t pos) {                 \
        return value_of(w, unpack_bytes(w, order, buf, pos));                                      \
    }
// The arguments are the name, the width in bytes, the range check and the conversion from pattern
// to value. Signed and unsigned pairs store bytes alike and differ only in the last two:
// big-endian bytes 0xff 0xfe read as 65534 unsigned and -2 signed.
PLINTH_PACKING_GENERIC(unsigned_16, 2, range_unsigned_16, unsigned_value)
PLINTH_PACKING_GENERIC(signed_16, 2, range_signed_16, sign_extend)
PLINTH_PACKING_GENERIC(unsigned_32_int, 4, check_unsigned_32_in_range, unsigned_value)
PLINTH_PACKING_GENERIC(signed_32_int, 4, check_signed_32_in_range, sign_extend)
PLINTH_PACKING_GENERIC(signed_64, 8, any_value, unsigned_value)
PLINTH_PACKING_GENERIC(signed_64_int, 8, any_value, native_value)
#undef PLINTH_PACKING_GENERIC

// The pair `name` fixed to one byte order, through `pack` and `unpack`.
#define PLINTH_PACKING_ORDERED(name, w, range, value_of, pack, unpack, order, suffix)              \
    void pack_##name##_##suffix(std::string& buf, int64_t pos, int64_t n) {                        \
        range(n);                                                                                  \
        pack(w, byte_order::order, buf, pos, static_cast<uint64_t>(n));                            \
    }                                                                                              \
    int64_t unpack_##name##_##suffix(const std::string& buf, int64_t pos) {                        \
        return value_of(w, unpack(w, byte_order::order, buf, pos));                                \
    }
#define PLINTH_PACKING_BOTH_ORDERS(name, w, range, value_of, pack, unpack)                         \
    PLINTH_PACKING_ORDERED(name, w, range, value_of, pack, unpack, Big_endian, big_endian)         \
    PLINTH_PACKING_ORDERED(name, w, range, value_of, pack, unpack, Little_endian, little_endian)
PLINTH_PACKING_BOTH_ORDERS(unsigned_16, 2, range_unsigned_16, unsigned_value, pack_bytes,
                           unpack_bytes)
PLINTH_PACKING_BOTH_ORDERS(signed_16, 2, range_signed_16, sign_extend, pack_bytes, unpack_bytes)
PLINTH_PACKING_BOTH_ORDERS(unsigned_32_int, 4, check_unsigned_32_in_range, unsigned_value,
                           pack_ends_checked, unpack_ends_checked)
PLINTH_PACKING_BOTH_ORDERS(signed_32_int, 4, check_signed_32_in_range, sign_extend,
                           pack_ends_checked, unpack_ends_checked)
PLINTH_PACKING_BOTH_ORDERS(signed_64, 8, any_value, unsigned_value, pack_ends_checked,
                           unpack_ends_checked)
#undef PLINTH_PACKING_BOTH_ORDERS
#undef PLINTH_PACKING_ORDERED

void pack_signed_32(byte_order order, std::string& buf, int64_t pos, int32_t n) {
    // Widening to int64_t keeps the value, and each int32_t lies within the signed 32-bit bounds,
    // so the range check cannot raise here.
    pack_signed_32_int(order, buf, pos, n);
}
int32_t unpack_signed_32(byte_order order, const std::string& buf, int64_t pos) {
    // The cast loses nothing, since sign_extend with width 4 yields only values that fit in 32
    // bits.
    return static_cast<int32_t>(unpack_signed_32_int(order, buf, pos));
}

void pack_float(byte_order order, std::string& buf, int64_t pos, double f) {
    // The double travels as its raw bit pattern, so no rounding occurs and -0.0 stays distinct
    // from 0.0.
    pack_signed_64(order, buf, pos, std::bit_cast<int64_t>(f));
}
double unpack_float(byte_order order, const std::string& buf, int64_t pos) {
    // This must go through signed_64: the signed_64_int reader drops the top bit, which is the
    // sign bit of a double.
    return std::bit_cast<double>(unpack_signed_64(order, buf, pos));
}

void pack_padded_fixed_string(std::string& buf, int64_t pos, int64_t len, const std::string& s,
                              padding_options o) {
    auto slen = static_cast<int64_t>(s.size());
    auto size = static_cast<int64_t>(buf.size());
    // Passing this test also shows that len is not negative, so len - slen is a valid padding
    // count further down.
    if (slen > len) {
        throw Pack_padded_fixed_string_argument_too_long(s, std::monostate{}, len);
    }
    // When s is longer than buf, size - slen is negative and no pos is accepted.
    if (pos < 0 || pos > size - slen) {
        throw parenlib::Invalid_argument("String.blit");
    }
    buf.replace(static_cast<size_t>(pos), s.size(), s);
    // The text is already in buf at this point. With a 10-byte buf, pos 6, len 5 and a 3-byte s,
    // bytes 6 to 8 are written and then this raises, because 5 > 4.
    if (len > size - pos) {
        throw parenlib::Invalid_argument("String.fill");
    }
    // As many bytes are inserted as removed, so buf keeps its size. A text that fills the field
    // makes the count 0, and a start equal to the size of buf is still valid for replace.
    buf.replace(static_cast<size_t>(pos + slen), static_cast<size_t>(len - slen),
                static_cast<size_t>(len - slen), o.padding);
}

int64_t last_nonmatch_plus_one(const std::string& buf, int64_t p, int64_t limit, char c) {
    // The limit test comes first, so an empty range reads nothing; otherwise get raises if p - 1
    // is outside buf. Casting back to char lets bytes above 0x7f match c where char is signed.
    // Scanning "ab  " for a space from p 4 down to limit 0 stops at 2.
    while (p > limit && static_cast<char>(get(buf, p, -1)) == c) {
        --p;
    }
    return p;
}

std::string unpack_padded_fixed_string(const std::string& buf, int64_t pos, int64_t len,
                                       padding_options o) {
    int64_t end = 0;
    if (__builtin_add_overflow(pos, len, &end)) {
        // Past the integer range the scan's first byte lies outside the buffer, or the length
        // is negative.
        if (len > 0) {
            out_of_bounds();
        }
        throw parenlib::Invalid_argument("String.sub");
    }
    // A field with a positive len that runs past the end of buf raises in this scan, at its first
    // read. Text that itself ends in the padding character loses those characters too.
    end = last_nonmatch_plus_one(buf, end, pos, o.padding);
    int64_t n = end - pos;
    // A field of padding alone leaves n at 0 and gives an empty string. A negative len skips the
    // scan and leaves end below pos, so n is negative and is refused here.
    if (pos < 0 || n < 0 || pos > static_cast<int64_t>(buf.size()) - n) {
        throw parenlib::Invalid_argument("String.sub");
    }
    return buf.substr(static_cast<size_t>(pos), static_cast<size_t>(n));
}

void register_exceptions() {
    // Each carries what it rejected, which may lie past the native int: written in 64 bits.
    auto int_ = [](int64_t n) { return parenlib::Conv::sexp_of_int64(n); };
    // One converter follows the name for each value the exception carries, in the order its
    // constructor takes them.
    Magic::register1<Pack_unsigned_8_argument_out_of_range>(
        "binary_packing.Pack_unsigned_8_argument_out_of_range", int_);
    Magic::register1<Pack_signed_8_argument_out_of_range>(
        "binary_packing.Pack_signed_8_argument_out_of_range", int_);
    Magic::register1<Pack_unsigned_16_argument_out_of_range>(
        "binary_packing.Pack_unsigned_16_argument_out_of_range", int_);
    Magic::register1<Pack_signed_16_argument_out_of_range>(
        "binary_packing.Pack_signed_16_argument_out_of_range", int_);
    Magic::register1<Pack_unsigned_32_argument_out_of_range>(
        "binary_packing.Pack_unsigned_32_argument_out_of_range", int_);
    Magic::register1<Pack_signed_32_argument_out_of_range>(
        "binary_packing.Pack_signed_32_argument_out_of_range", int_);
    Magic::register2<Binary_packing_invalid_byte_number>(
        "binary_packing.Binary_packing_invalid_byte_number", int_, int_);
    using parenlib::Sexp::atom;
    using parenlib::Sexp::list;
    Magic::register3<Pack_padded_fixed_string_argument_too_long>(
        "binary_packing.Pack_padded_fixed_string_argument_too_long",
        [](const std::string& s) {
            // The text and the length become labelled pairs: "hello" rejected for a 3-byte field
            // yields (s hello), longer_than and (len 3).
            return list({atom("s"), atom(s)});
        },
        [](std::monostate) { return atom("longer_than"); },
        [](int64_t len) {
            return list({atom("len"), parenlib::Conv::sexp_of_int64(len)});
        });
}

}  // namespace plinth::Binary_packing
