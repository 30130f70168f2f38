/*
 * Binds the converters of several modules to one set of names, so that code composing converters
 * needs a single namespace. For a scalar type each name is a constant: a reference to a record in
 * `Type_class`, or a pointer to a function in a writer or reader module. For a container each name
 * is a template: the record builders take element records as template arguments, while the writers
 * and readers forward their run-time arguments. A record bundles the same operations for callers
 * that pass a converter around as one object. No state is kept here; buffers, positions and
 * cursors belong to the caller.
 */
#pragma once

// The standard namespace that converters refer to: every sizer, and for each standard type the
// type class `bin_X`, the writer record `bin_writer_X`, the unsafe and safe writers
// `bin_write_X_` and `bin_write_X`, the reader record `bin_reader_X`, the safe and unsafe
// readers `bin_read_X` and `bin_read_X_`, and the after-tag reader `bin_read_X__`, which always
// fails with `Variant_wrong_type` and the type's name. Containers take their elements'
// converters first.

#include "base/wirepack/lib/type_class.hpp"

namespace wirepack::Std {

using Size::bin_size_array;
using Size::bin_size_array_no_length;
using Size::bin_size_bigstring;
using Size::bin_size_bool;
using Size::bin_size_char;
using Size::bin_size_float;
using Size::bin_size_float32_mat;
using Size::bin_size_float32_vec;
using Size::bin_size_float64_mat;
using Size::bin_size_float64_vec;
using Size::bin_size_float_array;
using Size::bin_size_hashtbl;
using Size::bin_size_int;
using Size::bin_size_int32;
using Size::bin_size_int64;
using Size::bin_size_int64_bits;
using Size::bin_size_int_16bit;
using Size::bin_size_int_32bit;
using Size::bin_size_int_64bit;
using Size::bin_size_int_8bit;
using Size::bin_size_lazy;
using Size::bin_size_lazy_t;
using Size::bin_size_list;
using Size::bin_size_mat;
using Size::bin_size_nat0;
using Size::bin_size_nativeint;
using Size::bin_size_network16_int;
using Size::bin_size_network32_int;
using Size::bin_size_network32_int32;
using Size::bin_size_network64_int;
using Size::bin_size_network64_int64;
using Size::bin_size_option;
using Size::bin_size_pair;
using Size::bin_size_ref;
using Size::bin_size_string;
using Size::bin_size_triple;
using Size::bin_size_unit;
using Size::bin_size_variant_tag;
using Size::bin_size_vec;

// A reference, so `Std::bin_unit` and `Type_class::bin_unit` are the same object. The container
// builders take records by reference as template arguments, and those are told apart by object
// identity. A copy here would make a list built over one name a different instantiation from a
// list built over the other.
inline constexpr const auto& bin_unit = Type_class::bin_unit;
// The writer half alone, for callers that only produce bytes. Builders expect matching halves:
// `bin_writer_hashtbl` takes writer records such as this one, `bin_reader_array` takes reader
// records, and `bin_list` takes whole type classes.
inline constexpr const auto& bin_writer_unit = Type_class::bin_writer_unit;
// Plain `auto` turns the function into a constant pointer. That works only while the source name
// stands for a single function; an overload set or an undeduced template would not compile here.
// The single trailing underscore marks the pointer level: the writer takes a cursor and the end
// pointer, and returns the cursor after the last byte written.
inline constexpr auto bin_write_unit_ = Unsafe_write_c::bin_write_unit;
// Without the underscore the writer takes the buffer and a start position, and returns the next
// position as an index. The two levels cannot be swapped at a call site;
// `Unsafe_common::get_buf_pos` turns the pointer result into such an index.
inline constexpr auto bin_write_unit = Write_ml::bin_write_unit;
inline constexpr const auto& bin_reader_unit = Type_class::bin_reader_unit;
// The position is passed by reference and is moved past the value on success, so successive reads
// can share one variable.
inline constexpr auto bin_read_unit = Read_ml::bin_read_unit;
// Takes the address of the caller's cursor together with the end pointer, and moves the cursor
// itself. A caller that tracks a position must convert the cursor back afterwards.
inline constexpr auto bin_read_unit_ = Unsafe_read_c::bin_read_unit;
// Both the value type and the reported name are template arguments. The name therefore needs no
// run-time parameter, and the result fits wherever an after-tag reader is expected as a plain
// function pointer. The type has to be spelled out because a function that always fails has no
// value to deduce it from.
inline constexpr auto bin_read_unit__ = Type_class::wrong_type<std::monostate, Form::names::unit>;
inline constexpr const auto& bin_bool = Type_class::bin_bool;
inline constexpr const auto& bin_writer_bool = Type_class::bin_writer_bool;
inline constexpr auto bin_write_bool_ = Unsafe_write_c::bin_write_bool;
inline constexpr auto bin_write_bool = Write_ml::bin_write_bool;
inline constexpr const auto& bin_reader_bool = Type_class::bin_reader_bool;
inline constexpr auto bin_read_bool = Read_ml::bin_read_bool;
inline constexpr auto bin_read_bool_ = Unsafe_read_c::bin_read_bool;
// `bool`, `char`, `int` and `float` are C++ keywords, so their name constants end in an
// underscore. That underscore has nothing to do with the pointer level marked by the converters'
// own suffixes.
inline constexpr auto bin_read_bool__ = Type_class::wrong_type<bool, Form::names::bool_>;
// The value is a `std::string`, which owns its bytes, so a string that was read stays valid after
// the buffer is gone. Its size is the length prefix plus the content: "abc" takes 1 + 3 = 4 bytes.
inline constexpr const auto& bin_string = Type_class::bin_string;
inline constexpr const auto& bin_writer_string = Type_class::bin_writer_string;
inline constexpr auto bin_write_string_ = Unsafe_write_c::bin_write_string;
inline constexpr auto bin_write_string = Write_ml::bin_write_string;
inline constexpr const auto& bin_reader_string = Type_class::bin_reader_string;
inline constexpr auto bin_read_string = Read_ml::bin_read_string;
inline constexpr auto bin_read_string_ = Unsafe_read_c::bin_read_string;
inline constexpr auto bin_read_string__ = Type_class::wrong_type<std::string, Form::names::string>;
inline constexpr const auto& bin_char = Type_class::bin_char;
inline constexpr const auto& bin_writer_char = Type_class::bin_writer_char;
inline constexpr auto bin_write_char_ = Unsafe_write_c::bin_write_char;
inline constexpr auto bin_write_char = Write_ml::bin_write_char;
inline constexpr const auto& bin_reader_char = Type_class::bin_reader_char;
inline constexpr auto bin_read_char = Read_ml::bin_read_char;
inline constexpr auto bin_read_char_ = Unsafe_read_c::bin_read_char;
inline constexpr auto bin_read_char__ = Type_class::wrong_type<char, Form::names::char_>;
// `int`, `int64` and `nativeint` all use int64_t as their C++ type, so the compiler cannot catch
// one being passed for another. Their sizers agree as well, since each calls `Encoding::size_int`.
// The name given to the after-tag reader does differ, so a mix-up in these rows would show up as a
// misleading error text.
inline constexpr const auto& bin_int = Type_class::bin_int;
inline constexpr const auto& bin_writer_int = Type_class::bin_writer_int;
inline constexpr auto bin_write_int_ = Unsafe_write_c::bin_write_int;
inline constexpr auto bin_write_int = Write_ml::bin_write_int;
inline constexpr const auto& bin_reader_int = Type_class::bin_reader_int;
inline constexpr auto bin_read_int = Read_ml::bin_read_int;
inline constexpr auto bin_read_int_ = Unsafe_read_c::bin_read_int;
inline constexpr auto bin_read_int__ = Type_class::wrong_type<int64_t, Form::names::int_>;
// `float` here means the C++ `double`, sized at a fixed 8 bytes whatever its value. Four-byte
// floats appear only as the elements of the float32 vectors and matrices.
inline constexpr const auto& bin_float = Type_class::bin_float;
inline constexpr const auto& bin_writer_float = Type_class::bin_writer_float;
inline constexpr auto bin_write_float_ = Unsafe_write_c::bin_write_float;
inline constexpr auto bin_write_float = Write_ml::bin_write_float;
inline constexpr const auto& bin_reader_float = Type_class::bin_reader_float;
inline constexpr auto bin_read_float = Read_ml::bin_read_float;
inline constexpr auto bin_read_float_ = Unsafe_read_c::bin_read_float;
inline constexpr auto bin_read_float__ = Type_class::wrong_type<double, Form::names::float_>;
// The value type is int32_t, but the size still varies with the value, as it does for `int`. The
// sizer with a fixed width of four bytes is `bin_size_int_32bit`, which takes an int64_t.
inline constexpr const auto& bin_int32 = Type_class::bin_int32;
inline constexpr const auto& bin_writer_int32 = Type_class::bin_writer_int32;
inline constexpr auto bin_write_int32_ = Unsafe_write_c::bin_write_int32;
inline constexpr auto bin_write_int32 = Write_ml::bin_write_int32;
inline constexpr const auto& bin_reader_int32 = Type_class::bin_reader_int32;
inline constexpr auto bin_read_int32 = Read_ml::bin_read_int32;
inline constexpr auto bin_read_int32_ = Unsafe_read_c::bin_read_int32;
inline constexpr auto bin_read_int32__ = Type_class::wrong_type<int32_t, Form::names::int32>;
inline constexpr const auto& bin_int64 = Type_class::bin_int64;
inline constexpr const auto& bin_writer_int64 = Type_class::bin_writer_int64;
inline constexpr auto bin_write_int64_ = Unsafe_write_c::bin_write_int64;
inline constexpr auto bin_write_int64 = Write_ml::bin_write_int64;
inline constexpr const auto& bin_reader_int64 = Type_class::bin_reader_int64;
inline constexpr auto bin_read_int64 = Read_ml::bin_read_int64;
inline constexpr auto bin_read_int64_ = Unsafe_read_c::bin_read_int64;
inline constexpr auto bin_read_int64__ = Type_class::wrong_type<int64_t, Form::names::int64>;
// The C++ type is int64_t rather than `long`, so the range of values does not change with the
// platform's word size.
inline constexpr const auto& bin_nativeint = Type_class::bin_nativeint;
inline constexpr const auto& bin_writer_nativeint = Type_class::bin_writer_nativeint;
inline constexpr auto bin_write_nativeint_ = Unsafe_write_c::bin_write_nativeint;
inline constexpr auto bin_write_nativeint = Write_ml::bin_write_nativeint;
inline constexpr const auto& bin_reader_nativeint = Type_class::bin_reader_nativeint;
inline constexpr auto bin_read_nativeint = Read_ml::bin_read_nativeint;
inline constexpr auto bin_read_nativeint_ = Unsafe_read_c::bin_read_nativeint;
inline constexpr auto bin_read_nativeint__ =
    Type_class::wrong_type<int64_t, Form::names::nativeint>;
// Sized like a string, as a length and then the raw bytes, but the value type is `Bigstring::t`,
// so the two families are not interchangeable in C++ even where the byte counts agree.
inline constexpr const auto& bin_bigstring = Type_class::bin_bigstring;
inline constexpr const auto& bin_writer_bigstring = Type_class::bin_writer_bigstring;
inline constexpr auto bin_write_bigstring_ = Unsafe_write_c::bin_write_bigstring;
inline constexpr auto bin_write_bigstring = Write_ml::bin_write_bigstring;
inline constexpr const auto& bin_reader_bigstring = Type_class::bin_reader_bigstring;
inline constexpr auto bin_read_bigstring = Read_ml::bin_read_bigstring;
inline constexpr auto bin_read_bigstring_ = Unsafe_read_c::bin_read_bigstring;
inline constexpr auto bin_read_bigstring__ =
    Type_class::wrong_type<parenlib::Bigstring::t, Form::names::bigstring>;
// `bin_size_mat` is the float64 sizer under another name, so a `mat` takes as many bytes as a
// `float64_mat` of the same sides. The family is still bound separately, because its after-tag
// reader reports `names::mat`.
inline constexpr const auto& bin_mat = Type_class::bin_mat;
inline constexpr const auto& bin_writer_mat = Type_class::bin_writer_mat;
inline constexpr auto bin_write_mat_ = Unsafe_write_c::bin_write_mat;
inline constexpr auto bin_write_mat = Write_ml::bin_write_mat;
inline constexpr const auto& bin_reader_mat = Type_class::bin_reader_mat;
inline constexpr auto bin_read_mat = Read_ml::bin_read_mat;
inline constexpr auto bin_read_mat_ = Unsafe_read_c::bin_read_mat;
inline constexpr auto bin_read_mat__ =
    Type_class::wrong_type<parenlib::Conv::mat, Form::names::mat>;
// Both sides are stored as counts, followed by 4 bytes per cell. A 2 by 3 matrix takes 1 + 1 + 24
// = 26 bytes, against 50 for the same shape in float64.
inline constexpr const auto& bin_float32_mat = Type_class::bin_float32_mat;
inline constexpr const auto& bin_writer_float32_mat = Type_class::bin_writer_float32_mat;
inline constexpr auto bin_write_float32_mat_ = Unsafe_write_c::bin_write_float32_mat;
inline constexpr auto bin_write_float32_mat = Write_ml::bin_write_float32_mat;
inline constexpr const auto& bin_reader_float32_mat = Type_class::bin_reader_float32_mat;
inline constexpr auto bin_read_float32_mat = Read_ml::bin_read_float32_mat;
inline constexpr auto bin_read_float32_mat_ = Unsafe_read_c::bin_read_float32_mat;
inline constexpr auto bin_read_float32_mat__ =
    Type_class::wrong_type<parenlib::Conv::float32_mat, Form::names::float32_mat>;
inline constexpr const auto& bin_float64_mat = Type_class::bin_float64_mat;
inline constexpr const auto& bin_writer_float64_mat = Type_class::bin_writer_float64_mat;
inline constexpr auto bin_write_float64_mat_ = Unsafe_write_c::bin_write_float64_mat;
inline constexpr auto bin_write_float64_mat = Write_ml::bin_write_float64_mat;
inline constexpr const auto& bin_reader_float64_mat = Type_class::bin_reader_float64_mat;
inline constexpr auto bin_read_float64_mat = Read_ml::bin_read_float64_mat;
inline constexpr auto bin_read_float64_mat_ = Unsafe_read_c::bin_read_float64_mat;
inline constexpr auto bin_read_float64_mat__ =
    Type_class::wrong_type<parenlib::Conv::float64_mat, Form::names::float64_mat>;
// As with `mat`, the size is that of the float64 form while the reported name is the family's own.
// Code that compares error texts has to expect `names::vec` here, not `names::float64_vec`.
inline constexpr const auto& bin_vec = Type_class::bin_vec;
inline constexpr const auto& bin_writer_vec = Type_class::bin_writer_vec;
inline constexpr auto bin_write_vec_ = Unsafe_write_c::bin_write_vec;
inline constexpr auto bin_write_vec = Write_ml::bin_write_vec;
inline constexpr const auto& bin_reader_vec = Type_class::bin_reader_vec;
inline constexpr auto bin_read_vec = Read_ml::bin_read_vec;
inline constexpr auto bin_read_vec_ = Unsafe_read_c::bin_read_vec;
inline constexpr auto bin_read_vec__ =
    Type_class::wrong_type<parenlib::Conv::vec, Form::names::vec>;
// The count comes first, then 4 bytes per element: three elements take 1 + 12 = 13 bytes.
inline constexpr const auto& bin_float32_vec = Type_class::bin_float32_vec;
inline constexpr const auto& bin_writer_float32_vec = Type_class::bin_writer_float32_vec;
inline constexpr auto bin_write_float32_vec_ = Unsafe_write_c::bin_write_float32_vec;
inline constexpr auto bin_write_float32_vec = Write_ml::bin_write_float32_vec;
inline constexpr const auto& bin_reader_float32_vec = Type_class::bin_reader_float32_vec;
inline constexpr auto bin_read_float32_vec = Read_ml::bin_read_float32_vec;
inline constexpr auto bin_read_float32_vec_ = Unsafe_read_c::bin_read_float32_vec;
inline constexpr auto bin_read_float32_vec__ =
    Type_class::wrong_type<parenlib::Conv::float32_vec, Form::names::float32_vec>;
// With 8 bytes per element, three elements take 1 + 24 = 25 bytes, the same as
// `bin_size_float_array` gives for three doubles.
inline constexpr const auto& bin_float64_vec = Type_class::bin_float64_vec;
inline constexpr const auto& bin_writer_float64_vec = Type_class::bin_writer_float64_vec;
inline constexpr auto bin_write_float64_vec_ = Unsafe_write_c::bin_write_float64_vec;
inline constexpr auto bin_write_float64_vec = Write_ml::bin_write_float64_vec;
inline constexpr const auto& bin_reader_float64_vec = Type_class::bin_reader_float64_vec;
inline constexpr auto bin_read_float64_vec = Read_ml::bin_read_float64_vec;
inline constexpr auto bin_read_float64_vec_ = Unsafe_read_c::bin_read_float64_vec;
inline constexpr auto bin_read_float64_vec__ =
    Type_class::wrong_type<parenlib::Conv::float64_vec, Form::names::float64_vec>;
// The family of container X from the modules' converters of M; the type-class builders take
// the elements' records as template arguments, the others forward to their module, and the
// after-tag reader, given the container's type, fails with `Variant_wrong_type` and NAME.
#define WIREPACK_STD_CONTAINER(X, M, NAME)                                                         \
    template <const auto&... El>                                                                   \
    constexpr auto bin_##X() {                                                                     \
        return Type_class::bin_##M<El...>();                                                       \
    }                                                                                              \
    template <const auto&... El>                                                                   \
    constexpr auto bin_writer_##X() {                                                              \
        return Type_class::bin_writer_##M<El...>();                                                \
    }                                                                                              \
    template <typename... A>                                                                       \
    auto bin_write_##X##_(A&&... a) {                                                              \
        return Unsafe_write_c::bin_write_##M(std::forward<A>(a)...);                               \
    }                                                                                              \
    template <typename... A>                                                                       \
    auto bin_write_##X(A&&... a) {                                                                 \
        return Write_ml::bin_write_##M(std::forward<A>(a)...);                                     \
    }                                                                                              \
    template <const auto&... El>                                                                   \
    constexpr auto bin_reader_##X() {                                                              \
        return Type_class::bin_reader_##M<El...>();                                                \
    }                                                                                              \
    template <typename... A>                                                                       \
    auto bin_read_##X(A&&... a) {                                                                  \
        return Read_ml::bin_read_##M(std::forward<A>(a)...);                                       \
    }                                                                                              \
    template <typename... A>                                                                       \
    auto bin_read_##X##_(A&&... a) {                                                               \
        return Unsafe_read_c::bin_read_##M(std::forward<A>(a)...);                                 \
    }                                                                                              \
    template <typename T>                                                                          \
    [[noreturn]] T bin_read_##X##__(sptr_ptr, eptr, int64_t) {                                     \
        Unsafe_read_c::raise_variant_wrong_type(NAME);                                             \
    }

// `lazy_t` and `lazy` share the module converters of `lazy`, and both report that name. Forwarding
// keeps a buffer or position argument an lvalue, so a reader's advance reaches the caller's
// variable. Builders return a record by value; to nest one, first name it as a constexpr object
// with static storage, since a reference template argument cannot bind to a temporary. `hashtbl`
// takes two converters, key then value. The after-tag readers take the whole container type, as in
// `bin_read_ref__<Cell>`, not the element type.
WIREPACK_STD_CONTAINER(ref, ref, Form::names::ref)
WIREPACK_STD_CONTAINER(lazy_t, lazy, Form::names::lazy)
WIREPACK_STD_CONTAINER(lazy, lazy, Form::names::lazy)
WIREPACK_STD_CONTAINER(option, option, Form::names::option)
WIREPACK_STD_CONTAINER(list, list, Form::names::list)
WIREPACK_STD_CONTAINER(array, array, Form::names::array)
WIREPACK_STD_CONTAINER(hashtbl, hashtbl, Form::names::hashtbl)

#undef WIREPACK_STD_CONTAINER

}  // namespace wirepack::Std
