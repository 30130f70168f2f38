/*
 * Binds the sizing, writing and reading functions of the library's modules into constant records
 * that can be passed around as one value. The base types name those functions directly. The
 * container builders wrap them in captureless lambdas that reach the element records through
 * template parameters, so a call goes through the record's pointer into the lambda, then into the
 * module's container converter with the elements' converters as its first arguments. The
 * conversion builders at the end put a function before each writer slot and after each reader
 * slot. Nothing here holds mutable state, and the value types of built records are derived from
 * the signatures stored in the element records.
 */
#pragma once

// Records that carry a type's whole binary behaviour as one value: the writer record (sizer,
// safe writer, unsafe writer), the reader record (safe reader, unsafe reader, after-tag reader)
// and the type class holding both. They hold plain function pointers, so records are built at
// compile time: the records of the base types are constants, the builders of containers take
// the elements' records as template arguments (`bin_writer_list<bin_writer_int>()`), and
// `of_bin<T>()` makes the records of any type with a binary form (base/wirepack/lib/bin.hpp).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "base/wirepack/lib/bin.hpp"
#include "base/wirepack/lib/bridges.hpp"
#include "base/wirepack/lib/read_ml.hpp"
#include "base/wirepack/lib/write_ml.hpp"

namespace wirepack::Type_class {

// The slots are filled by position, so the order of the members is part of the contract: every
// brace list below gives size, safe writer, unsafe writer. A brace list that leaves out trailing
// slots still compiles and makes those pointers null, and no code here tests a slot before calling
// it.
template <typename T>
struct writer {
    // Takes nothing but the value. `written` below reads the value type off this slot's parameter,
    // so it has to stay a pointer to a function taking `const T&`.
    Size::sizer<T> size;
    Write_ml::writer<T> write;
    Unsafe_write_c::writer<T> unsafe_write;
};
// Also filled by position: safe reader, unsafe reader, after-tag reader. `read_type` below takes
// the value type from the return type of the second slot.
template <typename T>
struct reader {
    Read_ml::reader<T> read;
    Unsafe_read_c::reader<T> unsafe_read;
    // Takes one argument more than the unsafe reader, an int64_t with the tag that the caller has
    // already consumed. The container builders use an element's `read` and `unsafe_read` but not
    // this slot, so their own after-tag slot is filled without regard to the element.
    Unsafe_read_c::after_tag_reader<T> unsafe_read_after_tag;
};
// Both halves share one T, so a writer and a reader of different value types cannot be joined.
// Types that share a C++ type are not told apart: pairing `bin_writer_int` with `bin_reader_nat0`
// compiles as `t<int64_t>`.
template <typename T>
struct t {
    // The qualified name is needed because the member is itself called `writer`, which hides the
    // template of that name inside this struct. The same goes for `reader`.
    Type_class::writer<T> writer;
    Type_class::reader<T> reader;
};

// The after-tag reader of a type that is not a hashed-constructor variant.
template <typename T, const std::string_view& Name>
T wrong_type(sptr_ptr, eptr, int64_t) {
    // There is no return after this call, so the function relies on the raise not coming back. The
    // cursor, end and tag are unnamed and unused. Name is a reference parameter, so each type name
    // gives a function of its own with the plain after-tag signature and no extra argument for the
    // name.
    Unsafe_read_c::raise_variant_wrong_type(Name);
}

// std::monostate stands for the type with a single value. `void` could not be used, since the
// slots take a `const T&` and the containers store their elements.
inline constexpr writer<std::monostate> bin_writer_unit{
    Size::bin_size_unit, Write_ml::bin_write_unit, Unsafe_write_c::bin_write_unit};
inline constexpr reader<std::monostate> bin_reader_unit{
    Read_ml::bin_read_unit, Unsafe_read_c::bin_read_unit,
    wrong_type<std::monostate, Form::names::unit>};
// The combined record copies the two halves, which are only function pointers. The separate
// constants stay usable where just one direction is needed, as in
// `bin_writer_list<bin_writer_unit>()`.
inline constexpr t<std::monostate> bin_unit{bin_writer_unit, bin_reader_unit};
inline constexpr writer<bool> bin_writer_bool{Size::bin_size_bool, Write_ml::bin_write_bool,
                                              Unsafe_write_c::bin_write_bool};
inline constexpr reader<bool> bin_reader_bool{Read_ml::bin_read_bool, Unsafe_read_c::bin_read_bool,
                                              wrong_type<bool, Form::names::bool_>};
inline constexpr t<bool> bin_bool{bin_writer_bool, bin_reader_bool};
inline constexpr writer<std::string> bin_writer_string{
    Size::bin_size_string, Write_ml::bin_write_string, Unsafe_write_c::bin_write_string};
inline constexpr reader<std::string> bin_reader_string{
    Read_ml::bin_read_string, Unsafe_read_c::bin_read_string,
    wrong_type<std::string, Form::names::string>};
inline constexpr t<std::string> bin_string{bin_writer_string, bin_reader_string};
inline constexpr writer<char> bin_writer_char{Size::bin_size_char, Write_ml::bin_write_char,
                                              Unsafe_write_c::bin_write_char};
inline constexpr reader<char> bin_reader_char{Read_ml::bin_read_char, Unsafe_read_c::bin_read_char,
                                              wrong_type<char, Form::names::char_>};
inline constexpr t<char> bin_char{bin_writer_char, bin_reader_char};
// The first of many records over int64_t. The value type says nothing about the encoding, which is
// fixed by the functions chosen, so the size, write and read functions of one record family have
// to carry the same suffix. The compiler cannot notice a mix.
inline constexpr writer<int64_t> bin_writer_int{Size::bin_size_int, Write_ml::bin_write_int,
                                                Unsafe_write_c::bin_write_int};
inline constexpr reader<int64_t> bin_reader_int{Read_ml::bin_read_int, Unsafe_read_c::bin_read_int,
                                                wrong_type<int64_t, Form::names::int_>};
inline constexpr t<int64_t> bin_int{bin_writer_int, bin_reader_int};
inline constexpr writer<double> bin_writer_float{Size::bin_size_float, Write_ml::bin_write_float,
                                                 Unsafe_write_c::bin_write_float};
inline constexpr reader<double> bin_reader_float{Read_ml::bin_read_float,
                                                 Unsafe_read_c::bin_read_float,
                                                 wrong_type<double, Form::names::float_>};
inline constexpr t<double> bin_float{bin_writer_float, bin_reader_float};
inline constexpr writer<int32_t> bin_writer_int32{Size::bin_size_int32, Write_ml::bin_write_int32,
                                                  Unsafe_write_c::bin_write_int32};
inline constexpr reader<int32_t> bin_reader_int32{Read_ml::bin_read_int32,
                                                  Unsafe_read_c::bin_read_int32,
                                                  wrong_type<int32_t, Form::names::int32>};
inline constexpr t<int32_t> bin_int32{bin_writer_int32, bin_reader_int32};
// Same C++ type as `bin_writer_int` but other converters. Replacing one with the other compiles,
// so check the reading side as well when changing which record a field uses.
inline constexpr writer<int64_t> bin_writer_int64{Size::bin_size_int64, Write_ml::bin_write_int64,
                                                  Unsafe_write_c::bin_write_int64};
inline constexpr reader<int64_t> bin_reader_int64{Read_ml::bin_read_int64,
                                                  Unsafe_read_c::bin_read_int64,
                                                  wrong_type<int64_t, Form::names::int64>};
inline constexpr t<int64_t> bin_int64{bin_writer_int64, bin_reader_int64};
inline constexpr writer<int64_t> bin_writer_nativeint{
    Size::bin_size_nativeint, Write_ml::bin_write_nativeint, Unsafe_write_c::bin_write_nativeint};
// The wrong-type name is the one visible difference in the after-tag slot between the int64_t
// readers: this one reports nativeint, where `bin_reader_int64` reports int64.
inline constexpr reader<int64_t> bin_reader_nativeint{Read_ml::bin_read_nativeint,
                                                      Unsafe_read_c::bin_read_nativeint,
                                                      wrong_type<int64_t, Form::names::nativeint>};
inline constexpr t<int64_t> bin_nativeint{bin_writer_nativeint, bin_reader_nativeint};
// The parameter type is a signed int64_t, so the record's type does not keep a negative value out.
// Any limit on the range is a matter for the nat0 functions themselves.
inline constexpr writer<int64_t> bin_writer_nat0{Size::bin_size_nat0, Write_ml::bin_write_nat0,
                                                 Unsafe_write_c::bin_write_nat0};
inline constexpr reader<int64_t> bin_reader_nat0{
    Read_ml::bin_read_nat0, Unsafe_read_c::bin_read_nat0, wrong_type<int64_t, Form::names::nat0>};
inline constexpr t<int64_t> bin_nat0{bin_writer_nat0, bin_reader_nat0};

// ---- builders of container types: the elements' records are template arguments ----

namespace detail {
// Left undefined on purpose for other shapes: a size slot that is not a pointer to a one-argument
// function taking a const reference fails to compile instead of giving a wrong type.
template <typename F>
struct arg_of;
// Strips the const and the reference from the parameter. For a slot of the form `R (*)(const
// std::string&)`, A is std::string.
template <typename R, typename A>
struct arg_of<R (*)(const A&)> {
    using type = A;
};
// The counterpart for readers, which have no parameter of the value type, so the type has to come
// from what they return.
template <typename F>
struct result_of;
// Accepts any parameter list, since only R matters. For the unsafe reader of `bin_reader_bool`, R
// is bool.
template <typename R, typename... A>
struct result_of<R (*)(A...)> {
    using type = R;
};
// A type class's two records as objects of their own: clang 16 refuses a template argument
// that names a member of an object.
template <const auto& C>
inline constexpr auto writer_of = C.writer;
// As a constexpr variable at namespace scope it has static storage, which a reference template
// argument requires. The result can therefore be handed on as `bin_reader_list<reader_of<X>>()`.
template <const auto& C>
inline constexpr auto reader_of = C.reader;
}  // namespace detail
// The value type of a writer record and of a reader record.
template <const auto& W>
using written = typename detail::arg_of<decltype(W.size)>::type;
// `decltype` of an unparenthesized member access gives the member's declared type, without the
// const of the record R. An extra pair of parentheses would give a const reference to a pointer,
// which `result_of` does not match.
template <const auto& R>
using read_type = typename detail::result_of<decltype(R.unsafe_read)>::type;

// The records of container C<T> over one element, from the modules' converters named after X
// (each taking the element's converter first); the after-tag reader fails with
// `Variant_wrong_type` and X.
#define WIREPACK_TYPE_CLASS1(X, C)                                                                 \
    template <const auto& El>                                                                      \
    constexpr writer<C<written<El>>> bin_writer_##X() {                                            \
        using T = C<written<El>>;                                                                  \
        return {[](const T& v) { return Size::bin_size_##X(El.size, v); },                         \
                [](Common::buf& b, Common::pos p, const T& v) {                                    \
                    return Write_ml::bin_write_##X(El.write, b, p, v);                             \
                },                                                                                 \
                [](sptr p, eptr e, const T& v) {                                                   \
                    return Unsafe_write_c::bin_write_##X(El.unsafe_write, p, e, v);                \
                }};                                                                                \
    }                                                                                              \
    template <const auto& El>                                                                      \
    constexpr reader<C<read_type<El>>> bin_reader_##X() {                                          \
        using T = C<read_type<El>>;                                                                \
        return {[](const Common::buf& b, Common::pos_ref p) -> T {                                 \
                    return Read_ml::bin_read_##X(El.read, b, p);                                   \
                },                                                                                 \
                [](sptr_ptr c, eptr e) -> T {                                                      \
                    return Unsafe_read_c::bin_read_##X(El.unsafe_read, c, e);                      \
                },                                                                                 \
                wrong_type<T, Form::names::X>};                                                    \
    }                                                                                              \
    template <const auto& El>                                                                      \
    constexpr t<C<read_type<detail::reader_of<El>>>> bin_##X() {                                   \
        return {bin_writer_##X<detail::writer_of<El>>(), bin_reader_##X<detail::reader_of<El>>()}; \
    }

// A reference cell and a lazy value (forced when written, read already evaluated).
WIREPACK_TYPE_CLASS1(ref, std::shared_ptr)
WIREPACK_TYPE_CLASS1(lazy, parenlib::Lazy::t)
WIREPACK_TYPE_CLASS1(option, std::optional)

template <const auto& A, const auto& B>
constexpr writer<std::pair<written<A>, written<B>>> bin_writer_pair() {
    using T = std::pair<written<A>, written<B>>;
    // A and B are template parameters, so the lambdas use them without capturing anything. A
    // lambda with a capture would not convert to the function pointers that the record holds. With
    // `bin_writer_int` and `bin_writer_string`, T is `std::pair<int64_t, std::string>` and this
    // slot calls `bin_size_pair(bin_size_int, bin_size_string, v)`.
    return {[](const T& v) { return Size::bin_size_pair(A.size, B.size, v); },
            [](Common::buf& b, Common::pos p, const T& v) {
                // The safe slot passes on the elements' safe writers and the unsafe slot their
                // unsafe ones. The two kinds take different arguments, a buffer with a position
                // against a pointer with an end, so they cannot be swapped.
                return Write_ml::bin_write_pair(A.write, B.write, b, p, v);
            },
            [](sptr p, eptr e, const T& v) {
                return Unsafe_write_c::bin_write_pair(A.unsafe_write, B.unsafe_write, p, e, v);
            }};
}
// The order of the arguments is the order of the pair. Swapping A and B is caught by the types
// only when their value types differ: `bin_reader_int` and `bin_reader_nat0` give the same pair
// type either way round.
template <const auto& A, const auto& B>
constexpr reader<std::pair<read_type<A>, read_type<B>>> bin_reader_pair() {
    using T = std::pair<read_type<A>, read_type<B>>;
    // The return type is spelled out because a lambda converts only to a function pointer with
    // exactly its own return type, here T.
    return {[](const Common::buf& b, Common::pos_ref p) -> T {
                return Read_ml::bin_read_pair(A.read, B.read, b, p);
            },
            [](sptr_ptr c, eptr e) -> T {
                // Gets the unsafe readers of both elements and the caller's cursor and end
                // unchanged. No check is added in this layer, so the bounds are up to the module's
                // functions.
                return Unsafe_read_c::bin_read_pair(A.unsafe_read, B.unsafe_read, c, e);
            },
            wrong_type<T, Form::names::pair>};
}
// Takes whole type classes, not single records, and splits each one first. The value type is named
// through the readers. It agrees with the writers' type because both halves of a `t<T>` share T.
template <const auto& A, const auto& B>
constexpr t<std::pair<read_type<detail::reader_of<A>>, read_type<detail::reader_of<B>>>>
bin_pair() {
    // The builders return records by value, and a reference template argument cannot bind to a
    // temporary. To nest a result, as in a list of pairs, store it first in a constexpr variable
    // with static storage and pass that variable's name.
    return {bin_writer_pair<detail::writer_of<A>, detail::writer_of<B>>(),
            bin_reader_pair<detail::reader_of<A>, detail::reader_of<B>>()};
}

// Works as the pair does, with a flat std::tuple of three. A pair holding another pair is a
// different C++ type, so it does not fit this record.
template <const auto& A, const auto& B, const auto& C>
constexpr writer<std::tuple<written<A>, written<B>, written<C>>> bin_writer_triple() {
    using T = std::tuple<written<A>, written<B>, written<C>>;
    return {[](const T& v) { return Size::bin_size_triple(A.size, B.size, C.size, v); },
            [](Common::buf& b, Common::pos p, const T& v) {
                return Write_ml::bin_write_triple(A.write, B.write, C.write, b, p, v);
            },
            [](sptr p, eptr e, const T& v) {
                return Unsafe_write_c::bin_write_triple(A.unsafe_write, B.unsafe_write,
                                                        C.unsafe_write, p, e, v);
            }};
}
// The three readers must come in the order of the tuple's members. Failures of the after-tag slot
// name the triple, not one of its elements.
template <const auto& A, const auto& B, const auto& C>
constexpr reader<std::tuple<read_type<A>, read_type<B>, read_type<C>>> bin_reader_triple() {
    using T = std::tuple<read_type<A>, read_type<B>, read_type<C>>;
    return {[](const Common::buf& b, Common::pos_ref p) -> T {
                return Read_ml::bin_read_triple(A.read, B.read, C.read, b, p);
            },
            [](sptr_ptr c, eptr e) -> T {
                return Unsafe_read_c::bin_read_triple(A.unsafe_read, B.unsafe_read, C.unsafe_read,
                                                      c, e);
            },
            wrong_type<T, Form::names::triple>};
}
template <const auto& A, const auto& B, const auto& C>
constexpr t<std::tuple<read_type<detail::reader_of<A>>, read_type<detail::reader_of<B>>,
                       read_type<detail::reader_of<C>>>>
bin_triple() {
    // Each of A, B and C is split twice, once for each direction, and both lists keep the same
    // order so that what is written first is also read first.
    return {bin_writer_triple<detail::writer_of<A>, detail::writer_of<B>, detail::writer_of<C>>(),
            bin_reader_triple<detail::reader_of<A>, detail::reader_of<B>, detail::reader_of<C>>()};
}

// Lists and arrays write the same bytes; the array reader also bounds the count.
WIREPACK_TYPE_CLASS1(list, std::vector)
WIREPACK_TYPE_CLASS1(array, std::vector)

#undef WIREPACK_TYPE_CLASS1

// The multi-binding hash table: keys first, then values, as in its type.
template <const auto& K, const auto& V>
constexpr writer<Common::hashtbl<written<K>, written<V>>> bin_writer_hashtbl() {
    using T = Common::hashtbl<written<K>, written<V>>;
    // Only the key and value converters are passed on. Nothing about hashing or equality goes in
    // here, so a key type needs no more from its record than any other element.
    return {[](const T& v) { return Size::bin_size_hashtbl(K.size, V.size, v); },
            [](Common::buf& b, Common::pos p, const T& v) {
                return Write_ml::bin_write_hashtbl(K.write, V.write, b, p, v);
            },
            [](sptr p, eptr e, const T& v) {
                return Unsafe_write_c::bin_write_hashtbl(K.unsafe_write, V.unsafe_write, p, e, v);
            }};
}
// The key record comes first, as in the writer. If keys and values have the same C++ type, a swap
// of K and V compiles and goes unnoticed here.
template <const auto& K, const auto& V>
constexpr reader<Common::hashtbl<read_type<K>, read_type<V>>> bin_reader_hashtbl() {
    using T = Common::hashtbl<read_type<K>, read_type<V>>;
    return {[](const Common::buf& b, Common::pos_ref p) -> T {
                return Read_ml::bin_read_hashtbl(K.read, V.read, b, p);
            },
            [](sptr_ptr c, eptr e) -> T {
                return Unsafe_read_c::bin_read_hashtbl(K.unsafe_read, V.unsafe_read, c, e);
            },
            wrong_type<T, Form::names::hashtbl>};
}
// Takes full type classes for key and value, so a table can be built only from types that have
// both a writer and a reader. Use the one-way builders above when just one half exists.
template <const auto& K, const auto& V>
constexpr t<Common::hashtbl<read_type<detail::reader_of<K>>, read_type<detail::reader_of<V>>>>
bin_hashtbl() {
    return {bin_writer_hashtbl<detail::writer_of<K>, detail::writer_of<V>>(),
            bin_reader_hashtbl<detail::reader_of<K>, detail::reader_of<V>>()};
}

// From here on the records are constants again. Vectors, matrices and big strings have fixed
// element types, so they need no element record and no builder.
inline constexpr writer<parenlib::Conv::float32_vec> bin_writer_float32_vec{
    Size::bin_size_float32_vec, Write_ml::bin_write_float32_vec,
    Unsafe_write_c::bin_write_float32_vec};
inline constexpr reader<parenlib::Conv::float32_vec> bin_reader_float32_vec{
    Read_ml::bin_read_float32_vec, Unsafe_read_c::bin_read_float32_vec,
    wrong_type<parenlib::Conv::float32_vec, Form::names::float32_vec>};
inline constexpr t<parenlib::Conv::float32_vec> bin_float32_vec{bin_writer_float32_vec,
                                                                bin_reader_float32_vec};
inline constexpr writer<parenlib::Conv::float64_vec> bin_writer_float64_vec{
    Size::bin_size_float64_vec, Write_ml::bin_write_float64_vec,
    Unsafe_write_c::bin_write_float64_vec};
inline constexpr reader<parenlib::Conv::float64_vec> bin_reader_float64_vec{
    Read_ml::bin_read_float64_vec, Unsafe_read_c::bin_read_float64_vec,
    wrong_type<parenlib::Conv::float64_vec, Form::names::float64_vec>};
inline constexpr t<parenlib::Conv::float64_vec> bin_float64_vec{bin_writer_float64_vec,
                                                                bin_reader_float64_vec};
// Has converters and an error name of its own beside the float32 and float64 records, so choose
// between them by the function family as well as by the C++ type.
inline constexpr writer<parenlib::Conv::vec> bin_writer_vec{
    Size::bin_size_vec, Write_ml::bin_write_vec, Unsafe_write_c::bin_write_vec};
inline constexpr reader<parenlib::Conv::vec> bin_reader_vec{
    Read_ml::bin_read_vec, Unsafe_read_c::bin_read_vec,
    wrong_type<parenlib::Conv::vec, Form::names::vec>};
inline constexpr t<parenlib::Conv::vec> bin_vec{bin_writer_vec, bin_reader_vec};
inline constexpr writer<parenlib::Conv::float32_mat> bin_writer_float32_mat{
    Size::bin_size_float32_mat, Write_ml::bin_write_float32_mat,
    Unsafe_write_c::bin_write_float32_mat};
inline constexpr reader<parenlib::Conv::float32_mat> bin_reader_float32_mat{
    Read_ml::bin_read_float32_mat, Unsafe_read_c::bin_read_float32_mat,
    wrong_type<parenlib::Conv::float32_mat, Form::names::float32_mat>};
inline constexpr t<parenlib::Conv::float32_mat> bin_float32_mat{bin_writer_float32_mat,
                                                                bin_reader_float32_mat};
inline constexpr writer<parenlib::Conv::float64_mat> bin_writer_float64_mat{
    Size::bin_size_float64_mat, Write_ml::bin_write_float64_mat,
    Unsafe_write_c::bin_write_float64_mat};
inline constexpr reader<parenlib::Conv::float64_mat> bin_reader_float64_mat{
    Read_ml::bin_read_float64_mat, Unsafe_read_c::bin_read_float64_mat,
    wrong_type<parenlib::Conv::float64_mat, Form::names::float64_mat>};
inline constexpr t<parenlib::Conv::float64_mat> bin_float64_mat{bin_writer_float64_mat,
                                                                bin_reader_float64_mat};
inline constexpr writer<parenlib::Conv::mat> bin_writer_mat{
    Size::bin_size_mat, Write_ml::bin_write_mat, Unsafe_write_c::bin_write_mat};
inline constexpr reader<parenlib::Conv::mat> bin_reader_mat{
    Read_ml::bin_read_mat, Unsafe_read_c::bin_read_mat,
    wrong_type<parenlib::Conv::mat, Form::names::mat>};
inline constexpr t<parenlib::Conv::mat> bin_mat{bin_writer_mat, bin_reader_mat};
inline constexpr writer<parenlib::Bigstring::t> bin_writer_bigstring{
    Size::bin_size_bigstring, Write_ml::bin_write_bigstring, Unsafe_write_c::bin_write_bigstring};
inline constexpr reader<parenlib::Bigstring::t> bin_reader_bigstring{
    Read_ml::bin_read_bigstring, Unsafe_read_c::bin_read_bigstring,
    wrong_type<parenlib::Bigstring::t, Form::names::bigstring>};
inline constexpr t<parenlib::Bigstring::t> bin_bigstring{bin_writer_bigstring,
                                                         bin_reader_bigstring};
// The same C++ type as an array built over `bin_float`, std::vector<double>, but handled by
// functions of its own that take no element converter. The elements are thus not passed through a
// function pointer of `bin_writer_float`.
inline constexpr writer<std::vector<double>> bin_writer_float_array{
    Size::bin_size_float_array, Write_ml::bin_write_float_array,
    Unsafe_write_c::bin_write_float_array};
inline constexpr reader<std::vector<double>> bin_reader_float_array{
    Read_ml::bin_read_float_array, Unsafe_read_c::bin_read_float_array,
    wrong_type<std::vector<double>, Form::names::float_array>};
inline constexpr t<std::vector<double>> bin_float_array{bin_writer_float_array,
                                                        bin_reader_float_array};
inline constexpr writer<int64_t> bin_writer_variant_tag{Size::bin_size_variant_tag,
                                                        Write_ml::bin_write_variant_tag,
                                                        Unsafe_write_c::bin_write_variant_tag};
// This reads a tag as a plain value. A bare tag is not itself a variant, so its after-tag slot
// fails like that of the other base types.
inline constexpr reader<int64_t> bin_reader_variant_tag{
    Read_ml::bin_read_variant_tag, Unsafe_read_c::bin_read_variant_tag,
    wrong_type<int64_t, Form::names::variant_tag>};
inline constexpr t<int64_t> bin_variant_tag{bin_writer_variant_tag, bin_reader_variant_tag};
// The value stays an int64_t in memory although the name gives a smaller width. The type of the
// record therefore does not stop a caller from passing a value such as 300.
inline constexpr writer<int64_t> bin_writer_int_8bit{
    Size::bin_size_int_8bit, Write_ml::bin_write_int_8bit, Unsafe_write_c::bin_write_int_8bit};
inline constexpr reader<int64_t> bin_reader_int_8bit{Read_ml::bin_read_int_8bit,
                                                     Unsafe_read_c::bin_read_int_8bit,
                                                     wrong_type<int64_t, Form::names::int_8bit>};
inline constexpr t<int64_t> bin_int_8bit{bin_writer_int_8bit, bin_reader_int_8bit};
inline constexpr writer<int64_t> bin_writer_int_16bit{
    Size::bin_size_int_16bit, Write_ml::bin_write_int_16bit, Unsafe_write_c::bin_write_int_16bit};
inline constexpr reader<int64_t> bin_reader_int_16bit{Read_ml::bin_read_int_16bit,
                                                      Unsafe_read_c::bin_read_int_16bit,
                                                      wrong_type<int64_t, Form::names::int_16bit>};
inline constexpr t<int64_t> bin_int_16bit{bin_writer_int_16bit, bin_reader_int_16bit};
inline constexpr writer<int64_t> bin_writer_int_32bit{
    Size::bin_size_int_32bit, Write_ml::bin_write_int_32bit, Unsafe_write_c::bin_write_int_32bit};
inline constexpr reader<int64_t> bin_reader_int_32bit{Read_ml::bin_read_int_32bit,
                                                      Unsafe_read_c::bin_read_int_32bit,
                                                      wrong_type<int64_t, Form::names::int_32bit>};
inline constexpr t<int64_t> bin_int_32bit{bin_writer_int_32bit, bin_reader_int_32bit};
inline constexpr writer<int64_t> bin_writer_int_64bit{
    Size::bin_size_int_64bit, Write_ml::bin_write_int_64bit, Unsafe_write_c::bin_write_int_64bit};
inline constexpr reader<int64_t> bin_reader_int_64bit{Read_ml::bin_read_int_64bit,
                                                      Unsafe_read_c::bin_read_int_64bit,
                                                      wrong_type<int64_t, Form::names::int_64bit>};
inline constexpr t<int64_t> bin_int_64bit{bin_writer_int_64bit, bin_reader_int_64bit};
// Separate from `bin_writer_int_64bit` and `bin_writer_int64`, though all three have the type
// `writer<int64_t>`. Only the functions in the slots tell them apart.
inline constexpr writer<int64_t> bin_writer_int64_bits{Size::bin_size_int64_bits,
                                                       Write_ml::bin_write_int64_bits,
                                                       Unsafe_write_c::bin_write_int64_bits};
inline constexpr reader<int64_t> bin_reader_int64_bits{
    Read_ml::bin_read_int64_bits, Unsafe_read_c::bin_read_int64_bits,
    wrong_type<int64_t, Form::names::int64_bits>};
inline constexpr t<int64_t> bin_int64_bits{bin_writer_int64_bits, bin_reader_int64_bits};
inline constexpr writer<int64_t> bin_writer_network16_int{Size::bin_size_network16_int,
                                                          Write_ml::bin_write_network16_int,
                                                          Unsafe_write_c::bin_write_network16_int};
inline constexpr reader<int64_t> bin_reader_network16_int{
    Read_ml::bin_read_network16_int, Unsafe_read_c::bin_read_network16_int,
    wrong_type<int64_t, Form::names::network16_int>};
inline constexpr t<int64_t> bin_network16_int{bin_writer_network16_int, bin_reader_network16_int};
inline constexpr writer<int64_t> bin_writer_network32_int{Size::bin_size_network32_int,
                                                          Write_ml::bin_write_network32_int,
                                                          Unsafe_write_c::bin_write_network32_int};
inline constexpr reader<int64_t> bin_reader_network32_int{
    Read_ml::bin_read_network32_int, Unsafe_read_c::bin_read_network32_int,
    wrong_type<int64_t, Form::names::network32_int>};
inline constexpr t<int64_t> bin_network32_int{bin_writer_network32_int, bin_reader_network32_int};
// Over int32_t, unlike `bin_writer_network32_int`, which takes int64_t. Here the two records
// differ in type, so a mix of their halves does not compile.
inline constexpr writer<int32_t> bin_writer_network32_int32{
    Size::bin_size_network32_int32, Write_ml::bin_write_network32_int32,
    Unsafe_write_c::bin_write_network32_int32};
inline constexpr reader<int32_t> bin_reader_network32_int32{
    Read_ml::bin_read_network32_int32, Unsafe_read_c::bin_read_network32_int32,
    wrong_type<int32_t, Form::names::network32_int32>};
inline constexpr t<int32_t> bin_network32_int32{bin_writer_network32_int32,
                                                bin_reader_network32_int32};
inline constexpr writer<int64_t> bin_writer_network64_int{Size::bin_size_network64_int,
                                                          Write_ml::bin_write_network64_int,
                                                          Unsafe_write_c::bin_write_network64_int};
inline constexpr reader<int64_t> bin_reader_network64_int{
    Read_ml::bin_read_network64_int, Unsafe_read_c::bin_read_network64_int,
    wrong_type<int64_t, Form::names::network64_int>};
inline constexpr t<int64_t> bin_network64_int{bin_writer_network64_int, bin_reader_network64_int};
// Has the same C++ type as `bin_writer_network64_int`, so unlike the 32-bit pair above, the
// compiler accepts one in place of the other.
inline constexpr writer<int64_t> bin_writer_network64_int64{
    Size::bin_size_network64_int64, Write_ml::bin_write_network64_int64,
    Unsafe_write_c::bin_write_network64_int64};
inline constexpr reader<int64_t> bin_reader_network64_int64{
    Read_ml::bin_read_network64_int64, Unsafe_read_c::bin_read_network64_int64,
    wrong_type<int64_t, Form::names::network64_int64>};
inline constexpr t<int64_t> bin_network64_int64{bin_writer_network64_int64,
                                                bin_reader_network64_int64};

// The elements only, without a count: a writer record only.
template <const auto& El>
constexpr writer<std::vector<written<El>>> bin_writer_array_no_length() {
    using T = std::vector<written<El>>;
    // The record has the same type as that of `bin_writer_list` over the same element, so it fits
    // wherever that one does. A reader that expects a count would then take the first element's
    // bytes for it. Whoever reads this data has to know the number of elements from elsewhere.
    return {[](const T& v) { return Size::bin_size_array_no_length(El.size, v); },
            [](Common::buf& b, Common::pos p, const T& v) {
                return Write_ml::bin_write_array_no_length(El.write, b, p, v);
            },
            [](sptr p, eptr e, const T& v) {
                return Unsafe_write_c::bin_write_array_no_length(El.unsafe_write, p, e, v);
            }};
}

// The writer record of T through its conversion To to the representation of `Repr`.
template <typename T, auto To, const auto& Repr>
constexpr writer<T> cnv_writer() {
    // To runs anew in each slot, so sizing a value and then writing it converts it twice. The size
    // matches the bytes only if both conversions give equal representations, so To must not depend
    // on changing state. Its result may be a temporary, which lives until the call into Repr has
    // ended.
    return {[](const T& v) { return Repr.size(To(v)); },
            [](Common::buf& b, Common::pos p, const T& v) { return Repr.write(b, p, To(v)); },
            [](sptr p, eptr e, const T& v) { return Repr.unsafe_write(p, e, To(v)); }};
}
// The reader record of Of's result, applied after every slot of `Repr`.
template <auto Of, const auto& Repr>
constexpr auto cnv_reader() {
    using T = decltype(Of(std::declval<read_type<Repr>>()));
    // The type is named because the function returns `auto`, which cannot be deduced from a bare
    // brace list. Of runs after Repr's reader has returned, so if Of throws, the representation
    // has already been consumed. The tag h goes on to Repr unchanged: a variant representation
    // continues from it, while any other one fails there under its own name before Of is reached.
    return reader<T>{
        [](const Common::buf& b, Common::pos_ref p) -> T { return Of(Repr.read(b, p)); },
        [](sptr_ptr c, eptr e) -> T { return Of(Repr.unsafe_read(c, e)); },
        [](sptr_ptr c, eptr e, int64_t h) -> T { return Of(Repr.unsafe_read_after_tag(c, e, h)); }};
}
// T is given explicitly for the writer, but the reader's type comes from Of. The two meet in
// `t<T>`, so Of must return exactly T by value: a result that is merely convertible to T, or a
// reference to one, makes a `reader` of another type and does not compile.
template <typename T, auto To, auto Of, const auto& Repr>
constexpr t<T> cnv() {
    // Nothing checks that To and Of undo each other. For a value to survive a round trip,
    // `Of(To(v))` has to give back v.
    return {cnv_writer<T, To, detail::writer_of<Repr>>(),
            cnv_reader<Of, detail::reader_of<Repr>>()};
}

}  // namespace wirepack::Type_class
