/*
 * Gives position-based converters for the base types and containers by passing each pointer-level
 * converter to `make`, `make1`, `make2` or `make3`. A writer takes a position and returns the one
 * after the value; a reader takes a position cell and moves it once the value is complete. For
 * containers the caller's safe element converters are turned into pointer-level ones, handed to
 * the container converter, and called back for the elements. The converters keep no state between
 * calls. A converter is picked by name, so a value must be read with the counterpart of the
 * converter that wrote it.
 */
#pragma once

// The ready-made safe converters of `Write_c` and `Read_c`: the bridges applied to the
// pointer-level converters (one position check, then raw addresses). Unlike `Write_ml` and
// `Read_ml` they leave the position cell unchanged on every failure. Containers take the safe
// element converters first.

#include <utility>

#include "base/wirepack/lib/bridges.hpp"
#include "base/wirepack/lib/unsafe_read_c.hpp"
#include "base/wirepack/lib/unsafe_write_c.hpp"

namespace wirepack::Write_c {

// The pattern of the plain writers below. A position equal to the buffer's length passes the check
// in `make`; whether the value then fits is for the pointer-level writer to decide from the end
// address. If the writer starts at position 5 and stops 3 bytes on, the result is 8.
inline pos bin_write_unit(buf& b, pos p, const std::monostate& v) {
    return make(Unsafe_write_c::bin_write_unit, b, p, v);
}
// Scalars are taken by `const` reference like other values. This gives the plain writers one
// shape, (buffer, position, value), the shape in which `unmake` calls an element writer, so they
// can be passed to the container writers as they are.
inline pos bin_write_bool(buf& b, pos p, const bool& v) {
    return make(Unsafe_write_c::bin_write_bool, b, p, v);
}
inline pos bin_write_string(buf& b, pos p, const std::string& v) {
    return make(Unsafe_write_c::bin_write_string, b, p, v);
}
inline pos bin_write_char(buf& b, pos p, const char& v) {
    return make(Unsafe_write_c::bin_write_char, b, p, v);
}
// Several writers here take `int64_t`, so the compiler cannot notice when the wrong one is used.
// `bin_write_int`, `bin_write_nat0`, `bin_write_int64` and `bin_write_nativeint` are separate
// choices, each with a reader of the same name.
inline pos bin_write_int(buf& b, pos p, const int64_t& v) {
    return make(Unsafe_write_c::bin_write_int, b, p, v);
}
inline pos bin_write_nat0(buf& b, pos p, const int64_t& v) {
    return make(Unsafe_write_c::bin_write_nat0, b, p, v);
}
inline pos bin_write_float(buf& b, pos p, const double& v) {
    return make(Unsafe_write_c::bin_write_float, b, p, v);
}
inline pos bin_write_int32(buf& b, pos p, const int32_t& v) {
    return make(Unsafe_write_c::bin_write_int32, b, p, v);
}
inline pos bin_write_int64(buf& b, pos p, const int64_t& v) {
    return make(Unsafe_write_c::bin_write_int64, b, p, v);
}
inline pos bin_write_nativeint(buf& b, pos p, const int64_t& v) {
    return make(Unsafe_write_c::bin_write_nativeint, b, p, v);
}
inline pos bin_write_float32_vec(buf& b, pos p, const parenlib::Conv::float32_vec& v) {
    return make(Unsafe_write_c::bin_write_float32_vec, b, p, v);
}
inline pos bin_write_float64_vec(buf& b, pos p, const parenlib::Conv::float64_vec& v) {
    return make(Unsafe_write_c::bin_write_float64_vec, b, p, v);
}
inline pos bin_write_vec(buf& b, pos p, const parenlib::Conv::vec& v) {
    return make(Unsafe_write_c::bin_write_vec, b, p, v);
}
inline pos bin_write_float32_mat(buf& b, pos p, const parenlib::Conv::float32_mat& v) {
    return make(Unsafe_write_c::bin_write_float32_mat, b, p, v);
}
inline pos bin_write_float64_mat(buf& b, pos p, const parenlib::Conv::float64_mat& v) {
    return make(Unsafe_write_c::bin_write_float64_mat, b, p, v);
}
inline pos bin_write_mat(buf& b, pos p, const parenlib::Conv::mat& v) {
    return make(Unsafe_write_c::bin_write_mat, b, p, v);
}
inline pos bin_write_bigstring(buf& b, pos p, const parenlib::Bigstring::t& v) {
    return make(Unsafe_write_c::bin_write_bigstring, b, p, v);
}
// Takes the vector as a whole, without an element writer. A `std::vector<double>` written through
// `Bin` uses the list form instead, so the two sides must agree on which is meant.
inline pos bin_write_float_array(buf& b, pos p, const std::vector<double>& v) {
    return make(Unsafe_write_c::bin_write_float_array, b, p, v);
}
inline pos bin_write_variant_tag(buf& b, pos p, const int64_t& v) {
    return make(Unsafe_write_c::bin_write_variant_tag, b, p, v);
}
inline pos bin_write_int_64bit(buf& b, pos p, const int64_t& v) {
    return make(Unsafe_write_c::bin_write_int_64bit, b, p, v);
}
inline pos bin_write_int64_bits(buf& b, pos p, const int64_t& v) {
    return make(Unsafe_write_c::bin_write_int64_bits, b, p, v);
}
inline pos bin_write_network16_int(buf& b, pos p, const int64_t& v) {
    return make(Unsafe_write_c::bin_write_network16_int, b, p, v);
}
inline pos bin_write_network32_int(buf& b, pos p, const int64_t& v) {
    return make(Unsafe_write_c::bin_write_network32_int, b, p, v);
}
// Takes `int32_t`, while `bin_write_network32_int` takes `int64_t`; the reader of the same name
// returns the matching width.
inline pos bin_write_network32_int32(buf& b, pos p, const int32_t& v) {
    return make(Unsafe_write_c::bin_write_network32_int32, b, p, v);
}
inline pos bin_write_network64_int(buf& b, pos p, const int64_t& v) {
    return make(Unsafe_write_c::bin_write_network64_int, b, p, v);
}
inline pos bin_write_network64_int64(buf& b, pos p, const int64_t& v) {
    return make(Unsafe_write_c::bin_write_network64_int64, b, p, v);
}

// The safe writer of container X over one element: the bridge over its pointer-level writer.
#define WIREPACK_BRIDGED_WRITER1(X)                                                                \
    template <typename E1, typename T>                                                             \
    pos bin_write_##X(E1 e1, buf& b, pos p, const T& v) {                                          \
        return make1(                                                                              \
            [](auto&&... a) {                                                                      \
                return Unsafe_write_c::bin_write_##X(std::forward<decltype(a)>(a)...);             \
            },                                                                                     \
            e1, b, p, v);                                                                          \
    }

// Example: `bin_write_list(bin_write_bool, b, 4, v)` checks position 4, then runs the list writer
// from the buffer's start plus 4. When that writer reaches an element at start plus 6, the wrapped
// `bin_write_bool` is called with position 6 and does its own position check. An element that is
// itself a container needs a lambda for `e1`, because the writers generated here are templates and
// cannot be passed by bare name.
WIREPACK_BRIDGED_WRITER1(ref)
WIREPACK_BRIDGED_WRITER1(lazy)
WIREPACK_BRIDGED_WRITER1(option)
WIREPACK_BRIDGED_WRITER1(list)
WIREPACK_BRIDGED_WRITER1(array)
WIREPACK_BRIDGED_WRITER1(array_no_length)

#undef WIREPACK_BRIDGED_WRITER1

template <typename E1, typename E2, typename T>
pos bin_write_pair(E1 e1, E2 e2, buf& b, pos p, const T& v) {
    // Both element writers are wrapped with the same buffer start, so their positions count from
    // the start of the buffer and not from the start of the pair. `e1` and `e2` reach the pair
    // writer in this order.
    return make2(
        [](auto&&... a) { return Unsafe_write_c::bin_write_pair(std::forward<decltype(a)>(a)...); },
        e1, e2, b, p, v);
}
// `T` is deduced without a constraint, unlike in `make`, so a value that is not a suitable triple
// is reported from inside the pointer-level writer's instantiation.
template <typename E1, typename E2, typename E3, typename T>
pos bin_write_triple(E1 e1, E2 e2, E3 e3, buf& b, pos p, const T& v) {
    // If an element writer throws, the exception leaves through here and no position is returned.
    // Nothing on this path restores bytes already written, so the caller should regard the buffer
    // after `p` as undefined content.
    return make3(
        [](auto&&... a) {
            return Unsafe_write_c::bin_write_triple(std::forward<decltype(a)>(a)...);
        },
        e1, e2, e3, b, p, v);
}
template <typename E1, typename E2, typename T>
pos bin_write_hashtbl(E1 e1, E2 e2, buf& b, pos p, const T& v) {
    // The generic lambda stands for the writer's name: the wrapped element writers are closures
    // whose types exist only inside `make2`, so the arguments are forwarded and the call is
    // resolved there.
    return make2(
        [](auto&&... a) {
            return Unsafe_write_c::bin_write_hashtbl(std::forward<decltype(a)>(a)...);
        },
        e1, e2, b, p, v);
}

}  // namespace wirepack::Write_c

namespace wirepack::Read_c {

// The pattern of the plain readers below. `make` reads with a local cursor and stores its final
// position in the cell at the end, so a caller can retry from the same cell after a failure.
inline std::monostate bin_read_unit(const buf& b, pos_ref p) {
    return make(Unsafe_read_c::bin_read_unit, b, p);
}
// Exceptions other than read errors pass through these readers unchanged. `Binable::S` by default
// wraps them in `Read_exc`, so a handler written for one kind of reader may not catch what the
// other raises.
inline bool bin_read_bool(const buf& b, pos_ref p) {
    return make(Unsafe_read_c::bin_read_bool, b, p);
}
// Returns an object of its own; the cell then stands after the string, ready for the next read
// from the same buffer.
inline std::string bin_read_string(const buf& b, pos_ref p) {
    return make(Unsafe_read_c::bin_read_string, b, p);
}
inline char bin_read_char(const buf& b, pos_ref p) {
    return make(Unsafe_read_c::bin_read_char, b, p);
}
// As with the writers, the result type does not show which form was read; the readers returning
// `int64_t` are told apart by name.
inline int64_t bin_read_int(const buf& b, pos_ref p) {
    return make(Unsafe_read_c::bin_read_int, b, p);
}
inline int64_t bin_read_nat0(const buf& b, pos_ref p) {
    return make(Unsafe_read_c::bin_read_nat0, b, p);
}
inline double bin_read_float(const buf& b, pos_ref p) {
    return make(Unsafe_read_c::bin_read_float, b, p);
}
inline int32_t bin_read_int32(const buf& b, pos_ref p) {
    return make(Unsafe_read_c::bin_read_int32, b, p);
}
inline int64_t bin_read_int64(const buf& b, pos_ref p) {
    return make(Unsafe_read_c::bin_read_int64, b, p);
}
inline int64_t bin_read_nativeint(const buf& b, pos_ref p) {
    return make(Unsafe_read_c::bin_read_nativeint, b, p);
}
inline parenlib::Conv::float32_vec bin_read_float32_vec(const buf& b, pos_ref p) {
    return make(Unsafe_read_c::bin_read_float32_vec, b, p);
}
inline parenlib::Conv::float64_vec bin_read_float64_vec(const buf& b, pos_ref p) {
    return make(Unsafe_read_c::bin_read_float64_vec, b, p);
}
inline parenlib::Conv::vec bin_read_vec(const buf& b, pos_ref p) {
    return make(Unsafe_read_c::bin_read_vec, b, p);
}
inline parenlib::Conv::float32_mat bin_read_float32_mat(const buf& b, pos_ref p) {
    return make(Unsafe_read_c::bin_read_float32_mat, b, p);
}
inline parenlib::Conv::float64_mat bin_read_float64_mat(const buf& b, pos_ref p) {
    return make(Unsafe_read_c::bin_read_float64_mat, b, p);
}
inline parenlib::Conv::mat bin_read_mat(const buf& b, pos_ref p) {
    return make(Unsafe_read_c::bin_read_mat, b, p);
}
inline parenlib::Bigstring::t bin_read_bigstring(const buf& b, pos_ref p) {
    return make(Unsafe_read_c::bin_read_bigstring, b, p);
}
inline std::vector<double> bin_read_float_array(const buf& b, pos_ref p) {
    return make(Unsafe_read_c::bin_read_float_array, b, p);
}
inline int64_t bin_read_variant_int(const buf& b, pos_ref p) {
    return make(Unsafe_read_c::bin_read_variant_int, b, p);
}
inline int64_t bin_read_variant_tag(const buf& b, pos_ref p) {
    return make(Unsafe_read_c::bin_read_variant_tag, b, p);
}
inline int64_t bin_read_int_64bit(const buf& b, pos_ref p) {
    return make(Unsafe_read_c::bin_read_int_64bit, b, p);
}
inline int64_t bin_read_int64_bits(const buf& b, pos_ref p) {
    return make(Unsafe_read_c::bin_read_int64_bits, b, p);
}
inline int64_t bin_read_network16_int(const buf& b, pos_ref p) {
    return make(Unsafe_read_c::bin_read_network16_int, b, p);
}
inline int64_t bin_read_network32_int(const buf& b, pos_ref p) {
    return make(Unsafe_read_c::bin_read_network32_int, b, p);
}
// Returns `int32_t`, so it can serve as the element reader for a container of `int32_t` without a
// conversion.
inline int32_t bin_read_network32_int32(const buf& b, pos_ref p) {
    return make(Unsafe_read_c::bin_read_network32_int32, b, p);
}
inline int64_t bin_read_network64_int(const buf& b, pos_ref p) {
    return make(Unsafe_read_c::bin_read_network64_int, b, p);
}
inline int64_t bin_read_network64_int64(const buf& b, pos_ref p) {
    return make(Unsafe_read_c::bin_read_network64_int64, b, p);
}
// The safe reader of container X over one element: the bridge over its pointer-level reader.
#define WIREPACK_BRIDGED_READER1(X)                                                                \
    template <typename E1>                                                                         \
    auto bin_read_##X(E1 e1, const buf& b, pos_ref p) {                                            \
        return make1(                                                                              \
            [](auto&&... a) {                                                                      \
                return Unsafe_read_c::bin_read_##X(std::forward<decltype(a)>(a)...);               \
            },                                                                                     \
            e1, b, p);                                                                             \
    }

// Inside a container, the element reader works on a temporary position taken from the shared
// cursor, and the cursor moves on after the element succeeds. If the third element of a list
// starting at 0 fails, the caller's cell still holds 0, although two elements were read. The
// result type is deduced from the container reader, which gets the wrapped `e1`.
WIREPACK_BRIDGED_READER1(ref)
WIREPACK_BRIDGED_READER1(lazy)
WIREPACK_BRIDGED_READER1(option)
WIREPACK_BRIDGED_READER1(list)
WIREPACK_BRIDGED_READER1(array)

#undef WIREPACK_BRIDGED_READER1

template <typename E1, typename E2>
auto bin_read_pair(E1 e1, E2 e2, const buf& b, pos_ref p) {
    // `e2` starts where the cursor stands after the preceding read, so the element readers must be
    // given in the order used for writing.
    return make2(
        [](auto&&... a) { return Unsafe_read_c::bin_read_pair(std::forward<decltype(a)>(a)...); },
        e1, e2, b, p);
}
template <typename E1, typename E2, typename E3>
auto bin_read_triple(E1 e1, E2 e2, E3 e3, const buf& b, pos_ref p) {
    // The element readers are captured by reference inside `make3`. This is sound because the
    // whole read finishes before the call returns; a reader kept for later use would need copies.
    return make3(
        [](auto&&... a) { return Unsafe_read_c::bin_read_triple(std::forward<decltype(a)>(a)...); },
        e1, e2, e3, b, p);
}
template <typename E1, typename E2>
auto bin_read_hashtbl(E1 e1, E2 e2, const buf& b, pos_ref p) {
    // The readers are passed in the same order as the writers of `bin_write_hashtbl`. Swapping two
    // readers of the same type would still compile, so the compiler does not guard this order.
    return make2(
        [](auto&&... a) {
            return Unsafe_read_c::bin_read_hashtbl(std::forward<decltype(a)>(a)...);
        },
        e1, e2, b, p);
}

}  // namespace wirepack::Read_c
