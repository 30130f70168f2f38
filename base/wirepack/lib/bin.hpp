/*
 * Maps a C++ type at compile time to the functions that size, write and read its binary form. A
 * form is a struct of static functions that hands its work to `Size`, `Unsafe_write_c` and
 * `Unsafe_read_c`. Container forms take element forms as template arguments and pass their
 * functions down, so `Bin<std::vector<std::optional<bool>>>` goes through `Form::list`,
 * `Form::option` and `Form::bool_`. `Bin` selects by type alone, `form_of_converter` by a member's
 * S-expression converter as well. No buffer position is checked here: the caller supplies a start
 * or cursor inside the buffer and the buffer's end.
 */
#pragma once

// The compile-time binary form of every type: `Bin<T>` gives T's pointer-level converters
//   static int64_t size(const T&);
//   static sptr write(sptr, eptr, const T&);
//   static T read(sptr_ptr, eptr);
//   static T read_after_tag(sptr_ptr, eptr, int64_t hash);  // hashed-constructor variants
//   static constexpr std::string_view name;                  // carried by its read errors
// The base types have theirs here; a type declared with `describe(parenlib::tag<T>)` derives
// them from the declaration (base/wirepack/lib/derived.hpp); a type with a form of its own
// offers, in its namespace (found by argument-dependent lookup),
//   int64_t bin_size_t(const T&);
//   wirepack::Unsafe_common::sptr bin_write_t_(sptr, eptr, const T&);
//   T bin_read_t_(sptr_ptr, eptr, parenlib::tag<T>);
//   T bin_read_t__(sptr_ptr, eptr, int64_t, parenlib::tag<T>);
// Hand-written converters win over a declaration.
//
// Forms other than a C++ type's default (an int64 written as such, an array read with the
// array limit, a fixed-width integer) are the structs of `Form`, with the same members and a
// `value_type`.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "base/sexp/core/conv.hpp"
#include "base/wirepack/lib/size.hpp"
#include "base/wirepack/lib/unsafe_read_c.hpp"
#include "base/wirepack/lib/unsafe_write_c.hpp"

namespace wirepack {

using Unsafe_common::eptr;
using Unsafe_common::sptr;
using Unsafe_common::sptr_ptr;

// Declared without a definition, so a type that matches no specialisation stops the build with an
// incomplete-type error where its form is used. The second parameter defaults to `void`, which
// gives a specialisation a place for `enable_if_t` to switch it off.
template <typename T, typename = void>
struct Bin;

namespace Form {

// A form of `T` named `Name` from its sizer, unsafe writer and unsafe reader.
template <typename T, auto Size, auto Write, auto Read, const std::string_view& Name>
struct base {
    using value_type = T;
    // The name arrives as a reference template argument, which must refer to an object with static
    // storage. A string literal cannot be passed in its place, hence the constants in `names`.
    static constexpr std::string_view name = Name;
    static int64_t size(const T& v) { return Size(v); }
    // Returns the address just past the written bytes. The safe writers subtract the buffer's
    // start from it to get the next position, so a writer that returned another address would
    // shift whatever is written next.
    static sptr write(sptr p, eptr e, const T& v) { return Write(p, e, v); }
    // Takes the cursor by pointer and leaves it after the value read. That is how a container
    // reader finds its next element and how the safe reader learns the end position.
    static T read(sptr_ptr c, eptr e) { return Read(c, e); }
    // Meant for a tag that was already read by someone else. A plain form has no constructor to
    // match a hash against, so the arguments are ignored and the error carries the form's name.
    // Being `[[noreturn]]`, it needs no value of `T`.
    [[noreturn]] static T read_after_tag(sptr_ptr, eptr, int64_t) {
        Unsafe_read_c::raise_variant_wrong_type(name);
    }
};

namespace names {
// `inline` matters here: these objects are template arguments of the forms, and a plain
// `constexpr` variable would be a separate object in each translation unit. `Form::unit` would
// then be a different type in each of them, although it is used in shared inline code.
inline constexpr std::string_view unit = "unit", bool_ = "bool", string = "string", char_ = "char",
                                  int_ = "int", float_ = "float", int32 = "int32", int64 = "int64",
                                  nativeint = "nativeint", nat0 = "nat0",
                                  float32_vec = "float32_vec", float64_vec = "float64_vec",
                                  vec = "vec", float32_mat = "float32_mat",
                                  float64_mat = "float64_mat", mat = "mat", bigstring = "bigstring",
                                  float_array = "float_array", variant_tag = "variant_tag",
                                  int_8bit = "int_8bit", int_16bit = "int_16bit",
                                  int_32bit = "int_32bit", int_64bit = "int_64bit",
                                  int64_bits = "int64_bits", network16_int = "network16_int",
                                  network32_int = "network32_int",
                                  network32_int32 = "network32_int32",
                                  network64_int = "network64_int",
                                  network64_int64 = "network64_int64", option = "option",
                                  list = "list", array = "array", pair = "pair", triple = "triple",
                                  ref = "ref", lazy = "lazy", hashtbl = "hashtbl";
}  // namespace names

namespace S = Size;
namespace W = Unsafe_write_c;
namespace R = Unsafe_read_c;

using unit =
    base<std::monostate, S::bin_size_unit, W::bin_write_unit, R::bin_read_unit, names::unit>;
using bool_ = base<bool, S::bin_size_bool, W::bin_write_bool, R::bin_read_bool, names::bool_>;
using string =
    base<std::string, S::bin_size_string, W::bin_write_string, R::bin_read_string, names::string>;
using char_ = base<char, S::bin_size_char, W::bin_write_char, R::bin_read_char, names::char_>;
using int_ = base<int64_t, S::bin_size_int, W::bin_write_int, R::bin_read_int, names::int_>;
using float_ =
    base<double, S::bin_size_float, W::bin_write_float, R::bin_read_float, names::float_>;
using int32 = base<int32_t, S::bin_size_int32, W::bin_write_int32, R::bin_read_int32, names::int32>;
using int64 = base<int64_t, S::bin_size_int64, W::bin_write_int64, R::bin_read_int64, names::int64>;
using nativeint = base<int64_t, S::bin_size_nativeint, W::bin_write_nativeint,
                       R::bin_read_nativeint, names::nativeint>;
using nat0 = base<int64_t, S::bin_size_nat0, W::bin_write_nat0, R::bin_read_nat0, names::nat0>;
using float32_vec = base<parenlib::Conv::float32_vec, S::bin_size_float32_vec,
                         W::bin_write_float32_vec, R::bin_read_float32_vec, names::float32_vec>;
using float64_vec = base<parenlib::Conv::float64_vec, S::bin_size_float64_vec,
                         W::bin_write_float64_vec, R::bin_read_float64_vec, names::float64_vec>;
using float32_mat = base<parenlib::Conv::float32_mat, S::bin_size_float32_mat,
                         W::bin_write_float32_mat, R::bin_read_float32_mat, names::float32_mat>;
using float64_mat = base<parenlib::Conv::float64_mat, S::bin_size_float64_mat,
                         W::bin_write_float64_mat, R::bin_read_float64_mat, names::float64_mat>;
using bigstring = base<parenlib::Bigstring::t, S::bin_size_bigstring, W::bin_write_bigstring,
                       R::bin_read_bigstring, names::bigstring>;
using float_array = base<std::vector<double>, S::bin_size_float_array, W::bin_write_float_array,
                         R::bin_read_float_array, names::float_array>;
using variant_tag = base<int64_t, S::bin_size_variant_tag, W::bin_write_variant_tag,
                         R::bin_read_variant_tag, names::variant_tag>;
using int_8bit = base<int64_t, S::bin_size_int_8bit, W::bin_write_int_8bit, R::bin_read_int_8bit,
                      names::int_8bit>;
using int_16bit = base<int64_t, S::bin_size_int_16bit, W::bin_write_int_16bit,
                       R::bin_read_int_16bit, names::int_16bit>;
using int_32bit = base<int64_t, S::bin_size_int_32bit, W::bin_write_int_32bit,
                       R::bin_read_int_32bit, names::int_32bit>;
using int_64bit = base<int64_t, S::bin_size_int_64bit, W::bin_write_int_64bit,
                       R::bin_read_int_64bit, names::int_64bit>;
using int64_bits = base<int64_t, S::bin_size_int64_bits, W::bin_write_int64_bits,
                        R::bin_read_int64_bits, names::int64_bits>;
using network16_int = base<int64_t, S::bin_size_network16_int, W::bin_write_network16_int,
                           R::bin_read_network16_int, names::network16_int>;
using network32_int = base<int64_t, S::bin_size_network32_int, W::bin_write_network32_int,
                           R::bin_read_network32_int, names::network32_int>;
using network32_int32 = base<int32_t, S::bin_size_network32_int32, W::bin_write_network32_int32,
                             R::bin_read_network32_int32, names::network32_int32>;
using network64_int = base<int64_t, S::bin_size_network64_int, W::bin_write_network64_int,
                           R::bin_read_network64_int, names::network64_int>;
using network64_int64 = base<int64_t, S::bin_size_network64_int64, W::bin_write_network64_int64,
                             R::bin_read_network64_int64, names::network64_int64>;

// The after-tag reader of a form that is not a hashed-constructor variant.
template <const std::string_view& Name>
struct not_a_variant {
    // Container forms inherit their `name` from here, whereas the forms made with `base` define it
    // themselves.
    static constexpr std::string_view name = Name;
    // Accepts whatever arguments a caller has at hand and uses none of them, so it can be called
    // with or without the cursor and hash.
    template <typename... A>
    [[noreturn]] static void fail(A&&...) {
        Unsafe_read_c::raise_variant_wrong_type(name);
    }
};

// Containers over element forms.
template <typename El>
struct option : not_a_variant<names::option> {
    using value_type = std::optional<typename El::value_type>;
    // The element's sizer is passed on as a plain function, which is how nesting works: with `El`
    // as `Bin<std::optional<bool>>` the function handed over is itself an option sizer.
    static int64_t size(const value_type& v) { return Size::bin_size_option(El::size, v); }
    static sptr write(sptr p, eptr e, const value_type& v) {
        return Unsafe_write_c::bin_write_option(El::write, p, e, v);
    }
    // The element reader shares the cursor `c` with the option reader, so both advance the same
    // position.
    static value_type read(sptr_ptr c, eptr e) {
        return Unsafe_read_c::bin_read_option(El::read, c, e);
    }
    [[noreturn]] static value_type read_after_tag(sptr_ptr, eptr, int64_t) { option::fail(); }
};
// Lists and arrays write the same bytes; the array reader also bounds the count.
template <typename El, bool Array = false>
struct list : not_a_variant<Array ? names::array : names::list> {
    using value_type = std::vector<typename El::value_type>;
    static int64_t size(const value_type& v) { return Size::bin_size_list(El::size, v); }
    static sptr write(sptr p, eptr e, const value_type& v) {
        return Unsafe_write_c::bin_write_list(El::write, p, e, v);
    }
    static value_type read(sptr_ptr c, eptr e) {
        // Chosen at compile time from `Array`. Size and bytes are the same for both forms, so a
        // value written as a list can be read as an array as long as its count is within the array
        // limit.
        if constexpr (Array) {
            return Unsafe_read_c::bin_read_array(El::read, c, e);
        } else {
            return Unsafe_read_c::bin_read_list(El::read, c, e);
        }
    }
    // The qualification `list::` is needed: the base class depends on `Array`, and an unqualified
    // `fail()` would not be looked up in a dependent base.
    [[noreturn]] static value_type read_after_tag(sptr_ptr, eptr, int64_t) { list::fail(); }
};
// Has the same `value_type` as the list form, so the C++ type cannot tell them apart.
// `Bin<std::vector<T>>` means the list; the array form has to be named, or reached through
// `Conv::array`.
template <typename El>
using array = list<El, true>;
// The sizer, writer and reader are given A's function before B's. Swapping them in one place would
// make it disagree with the other two.
template <typename A, typename B>
struct pair : not_a_variant<names::pair> {
    using value_type = std::pair<typename A::value_type, typename B::value_type>;
    static int64_t size(const value_type& v) { return Size::bin_size_pair(A::size, B::size, v); }
    static sptr write(sptr p, eptr e, const value_type& v) {
        return Unsafe_write_c::bin_write_pair(A::write, B::write, p, e, v);
    }
    static value_type read(sptr_ptr c, eptr e) {
        return Unsafe_read_c::bin_read_pair(A::read, B::read, c, e);
    }
    [[noreturn]] static value_type read_after_tag(sptr_ptr, eptr, int64_t) { pair::fail(); }
};
// Covers `std::tuple` with exactly three elements, in the order A, B, C for sizing, writing and
// reading alike.
template <typename A, typename B, typename C>
struct triple : not_a_variant<names::triple> {
    using value_type =
        std::tuple<typename A::value_type, typename B::value_type, typename C::value_type>;
    static int64_t size(const value_type& v) {
        return Size::bin_size_triple(A::size, B::size, C::size, v);
    }
    static sptr write(sptr p, eptr e, const value_type& v) {
        return Unsafe_write_c::bin_write_triple(A::write, B::write, C::write, p, e, v);
    }
    static value_type read(sptr_ptr c, eptr e) {
        return Unsafe_read_c::bin_read_triple(A::read, B::read, C::read, c, e);
    }
    [[noreturn]] static value_type read_after_tag(sptr_ptr, eptr, int64_t) { triple::fail(); }
};

}  // namespace Form

// The default forms of the base types.
template <>
struct Bin<std::monostate> : Form::unit {};
template <>
struct Bin<bool> : Form::bool_ {};
template <>
struct Bin<std::string> : Form::string {};
template <>
struct Bin<char> : Form::char_ {};
// A bare `int64_t` gets the `int` form, not `Form::int64`. Many forms share this C++ type, so the
// others must be named explicitly or selected by a converter. Changing this line would change the
// form of every plain `int64_t` member.
template <>
struct Bin<int64_t> : Form::int_ {};
template <>
struct Bin<double> : Form::float_ {};
// Here the default is the form of the same name, unlike `int64_t`; `network32_int32` has the same
// C++ type and must be named.
template <>
struct Bin<int32_t> : Form::int32 {};
template <>
struct Bin<parenlib::Bigstring::t> : Form::bigstring {};
template <>
struct Bin<parenlib::Conv::float32_vec> : Form::float32_vec {};
template <>
struct Bin<parenlib::Conv::float64_vec> : Form::float64_vec {};
template <>
struct Bin<parenlib::Conv::float32_mat> : Form::float32_mat {};
template <>
struct Bin<parenlib::Conv::float64_mat> : Form::float64_mat {};
// Goes back through `Bin<T>` instead of a fixed form, so an element type with hand-written
// converters is handled by its own hooks.
template <typename T>
struct Bin<std::optional<T>> : Form::option<Bin<T>> {};
// This also takes `std::vector<double>`, which becomes a list of `Form::float_`;
// `Form::float_array` is used when named.
template <typename T>
struct Bin<std::vector<T>> : Form::list<Bin<T>> {};
template <typename A, typename B>
struct Bin<std::pair<A, B>> : Form::pair<Bin<A>, Bin<B>> {};
template <typename A, typename B, typename C>
struct Bin<std::tuple<A, B, C>> : Form::triple<Bin<A>, Bin<B>, Bin<C>> {};

namespace detail {
// The four hooks must be present together, with exactly these return types: a sizer returning
// `int`, for example, fails the test and the type is treated as having no hooks. They must be
// declared before `Bin<T>` is first used, since a concept's answer for a type may not change later
// in a program.
template <typename T>
concept has_bin_hooks = requires(const T& v, sptr p, eptr e, sptr_ptr c) {
    { bin_size_t(v) } -> std::same_as<int64_t>;
    { bin_write_t_(p, e, v) } -> std::same_as<sptr>;
    { bin_read_t_(c, e, parenlib::tag<T>{}) } -> std::same_as<T>;
    { bin_read_t__(c, e, int64_t{0}, parenlib::tag<T>{}) } -> std::same_as<T>;
};

// The form of a member converted to S-expressions with C: the text form's converter names the
// binary form too.
template <typename C, typename A>
struct converter_form {
    // Accepts just the default converter of `A`. A member with a special text converter and no
    // specialisation below is refused at compile time, where falling back to `Bin<A>` could
    // silently choose the wrong bytes.
    static_assert(std::is_same_v<C, parenlib::converter<A>>,
                  "no binary form for this member's converter");
    using type = Bin<A>;
};
// Both this and the next specialisation are for `int64_t` members. The converter alone tells them
// from the `int` form that `Bin<int64_t>` gives.
template <>
struct converter_form<parenlib::Conv::int64, int64_t> {
    using type = Form::int64;
};
template <>
struct converter_form<parenlib::Conv::nativeint, int64_t> {
    using type = Form::nativeint;
};
// Matches when the converter's element type equals the vector's. The elements themselves use their
// default form, so an array of `int64_t` holds elements in the `int` form.
template <typename T>
struct converter_form<parenlib::Conv::array<T>, std::vector<T>> {
    using type = Form::array<Bin<T>>;
};
// A writer that never raises changes the text form only.
template <typename C, typename A>
struct converter_form<parenlib::Conv::no_raise<C>, A> {
    using type = typename converter_form<C, A>::type;
};
}  // namespace detail

// Example: `Conv::no_raise<Conv::int64>` with `int64_t` first drops the `no_raise` layer, then
// matches `Conv::int64` and yields `Form::int64`. The result has the members of a form and can
// serve as an element form of a container.
template <typename C, typename A>
using form_of_converter = typename detail::converter_form<C, A>::type;

// Types with hand-written converters.
template <typename T>
struct Bin<T, std::enable_if_t<detail::has_bin_hooks<T>>> {
    using value_type = T;
    // The hooks are called unqualified so that argument-dependent lookup finds them in T's
    // namespace. A member of this struct with a hook's name would hide them and turn that lookup
    // off, so the members keep other names.
    static int64_t size(const T& v) { return bin_size_t(v); }
    static sptr write(sptr p, eptr e, const T& v) { return bin_write_t_(p, e, v); }
    // C++ cannot overload on a return type, and the cursor and end say nothing about `T`; the
    // empty tag is what selects the right reader.
    static T read(sptr_ptr c, eptr e) { return bin_read_t_(c, e, parenlib::tag<T>{}); }
    // The hash is passed on unchanged and the type's own hook decides whether it names a
    // constructor, so unlike the forms above this one can return a value.
    static T read_after_tag(sptr_ptr c, eptr e, int64_t hash) {
        return bin_read_t__(c, e, hash, parenlib::tag<T>{});
    }
};

}  // namespace wirepack
