#pragma once

// Converters between the base types and S-expressions, with their exact error messages.
//
// Each base type has a writer `sexp_of_X` and a reader `X_of_sexp`; the converters of
// parameterised types take the element converters first. A reader reports malformed input
// only with `Of_sexp_error`, carrying the very node of the input at which it failed.
//
// Generic code converts any type with `parenlib::sexp_of(x)` and `parenlib::of_sexp<T>(s)`,
// which dispatch through `parenlib::converter<T>`:
//   - base types and std containers of convertible types have converters here:
//     std::monostate (unit), bool, std::string, char, int64_t (the 63-bit int), double,
//     int32_t, std::optional, std::vector (the list form), std::pair, std::tuple of three
//     (the triple); a declared tuple type of another size uses `Conv::tuple_of_sexp`;
//   - a user type T found by argument-dependent lookup in its own namespace:
//       Sexp::t sexp_of_t(const T&);
//       T t_of_sexp(const Sexp::t&, parenlib::tag<T> = {});
//     (the tag makes the reader findable; callers of the module just write t_of_sexp(s));
//   - or, without those two, a type with a derived declaration `describe(parenlib::tag<T>)`
//     (base/sexp/conv/record.hpp, base/sexp/conv/variant.hpp).
// A member type whose text form is not its C++ type's default (an int64 field, an array field)
// names its converter in the declaration: `Conv::int64`, `Conv::nativeint`, `Conv::array<T>`.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/sexp/core/of_sexp_error.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"

namespace parenlib {

template <typename T, typename = void>
struct converter;

// The S-expression of `x` through `converter<T>`.
template <typename T>
Sexp::t sexp_of(const T& x);
// The value of type `T` read from `s` through `converter<T>`; `Of_sexp_error` on malformed input.
template <typename T>
T of_sexp(const Sexp::t& s);

}  // namespace parenlib

namespace parenlib::Conv {

// ---- switches: process-wide cells, read by every conversion at its start ----

using float_printer = std::string (*)(double);
// The text of every float atom; initially printf "%.20G" in the C numeric locale.
extern std::atomic<float_printer> default_float_printer;
// Writer of options: true, the empty list and (x); false, the atom none and (some x).
extern std::atomic<bool> use_old_option_format;
// Reader of options: true, the old forms are accepted besides the new ones.
extern std::atomic<bool> accept_old_option_format;
// Derived record readers: true, a field the record does not have is an error.
extern std::atomic<bool> check_extra_fields;

// While one lives, derived record readers on the constructing thread skip unknown fields,
// whatever `check_extra_fields` says; other threads are not affected. Nests; must be
// destroyed on the thread that built it.
class Extra_fields_allowed {
public:
    Extra_fields_allowed();
    ~Extra_fields_allowed();
    Extra_fields_allowed(const Extra_fields_allowed&) = delete;
    Extra_fields_allowed& operator=(const Extra_fields_allowed&) = delete;
};
// What derived record readers consult: the switch is on and this thread allows nothing extra.
bool extra_fields_checked();

// ---- raising ----

// Raises `Of_sexp_error` with a `Failure` carrying `message`, and `sexp`.
[[noreturn]] void of_sexp_error(std::string message, const Sexp::t& sexp);
// Raises `Of_sexp_error` with `e` and `sexp`.
[[noreturn]] void of_sexp_error_exn(std::exception_ptr e, const Sexp::t& sexp);

// ---- writers ----

Sexp::t sexp_of_unit();
Sexp::t sexp_of_bool(bool b);
Sexp::t sexp_of_string(std::string_view s);
Sexp::t sexp_of_char(char c);
// The native int's writers write only what `int_of_string` reads: a value past its 63 bits is
// refused with that reader's Failure "int_of_string" before anything is written.
std::string string_of_int(int64_t n);
Sexp::t sexp_of_int(int64_t n);
Sexp::t sexp_of_float(double x);
Sexp::t sexp_of_int32(int32_t n);
Sexp::t sexp_of_int64(int64_t n);
Sexp::t sexp_of_nativeint(int64_t n);
// The atom "<opaque>", whatever the value.
template <typename T>
Sexp::t sexp_of_opaque(const T&) {
    return Sexp::atom("<opaque>");
}
// The atom "<fun>", whatever the function.
template <typename F>
Sexp::t sexp_of_fun(const F&) {
    return Sexp::atom("<fun>");
}

// ---- readers ----

// Only the empty list; else "unit_of_sexp: empty list needed".
void unit_of_sexp(const Sexp::t& s);
// true/True, false/False; "bool_of_sexp: unknown string", "bool_of_sexp: atom needed".
bool bool_of_sexp(const Sexp::t& s);
// Any atom; "string_of_sexp: atom needed".
std::string string_of_sexp(const Sexp::t& s);
// An atom of one byte; "char_of_sexp: atom string must contain one character only",
// "char_of_sexp: atom needed".
char char_of_sexp(const Sexp::t& s);
// Number readers: an atom the type's parser accepts; "X_of_sexp: atom needed" for a list and
// "X_of_sexp: " followed by the rendered parser failure for a rejected text.
int64_t int_of_sexp(const Sexp::t& s);  // the 63-bit range
double float_of_sexp(const Sexp::t& s);
int32_t int32_of_sexp(const Sexp::t& s);
int64_t int64_of_sexp(const Sexp::t& s);
int64_t nativeint_of_sexp(const Sexp::t& s);
// Always "opaque_of_sexp: cannot convert opaque values".
[[noreturn]] void opaque_of_sexp(const Sexp::t& s);
// Always "fun_of_sexp: cannot convert function values".
[[noreturn]] void fun_of_sexp(const Sexp::t& s);

// ---- the number parsers the readers use; each raises `Failure` on a rejected text ----

// int: optional "-", optional 0x/0o/0b prefix, digits with "_"; "int_of_string".
int64_t int_of_string(std::string_view text);
int32_t int32_of_string(std::string_view text);
int64_t int64_of_string(std::string_view text);
// "_" removed, then strtod in the C numeric locale, whole text; "float_of_string".
double float_of_string(std::string_view text);

// ---- parameterised types ----

// Option: see the switches above.
template <typename F, typename T>
Sexp::t sexp_of_option(F&& f, const std::optional<T>& o);
template <typename F>
auto option_of_sexp(F&& f, const Sexp::t& s) -> std::optional<decltype(f(s))>;

// (a b); the components converted from the last to the first.
template <typename FA, typename FB, typename A, typename B>
Sexp::t sexp_of_pair(FA&& fa, FB&& fb, const std::pair<A, B>& p);
// "pair_of_sexp: list must contain exactly two elements only", "pair_of_sexp: list needed".
template <typename FA, typename FB>
auto pair_of_sexp(FA&& fa, FB&& fb, const Sexp::t& s)
    -> std::pair<decltype(fa(s)), decltype(fb(s))>;
// (a b c); converted from the last to the first.
template <typename FA, typename FB, typename FC, typename A, typename B, typename C>
Sexp::t sexp_of_triple(FA&& fa, FB&& fb, FC&& fc, const std::tuple<A, B, C>& t);
// "triple_of_sexp: list must contain exactly three elements only", "triple_of_sexp: list needed".
template <typename FA, typename FB, typename FC>
auto triple_of_sexp(FA&& fa, FB&& fb, FC&& fc, const Sexp::t& s)
    -> std::tuple<decltype(fa(s)), decltype(fb(s)), decltype(fc(s))>;

// The list of the elements' forms, converted from the first to the last.
template <typename F, typename T>
Sexp::t sexp_of_list(F&& f, const std::vector<T>& v);
// Any list, converted from the first to the last; "list_of_sexp: list needed".
template <typename F>
auto list_of_sexp(F&& f, const Sexp::t& s) -> std::vector<decltype(f(s))>;
// As a list, the elements converted from the last index to the first.
template <typename F, typename T>
Sexp::t sexp_of_array(F&& f, const std::vector<T>& v);
// Any list, converted from the first to the last; "array_of_sexp: list needed".
template <typename F>
auto array_of_sexp(F&& f, const Sexp::t& s) -> std::vector<decltype(f(s))>;

// A reference cell is a shared mutable cell: the element form of its current contents.
template <typename F, typename T>
Sexp::t sexp_of_ref(F&& f, const std::shared_ptr<T>& r) {
    return f(*r);
}
// A new cell holding the element read.
template <typename F>
auto ref_of_sexp(F&& f, const Sexp::t& s) -> std::shared_ptr<decltype(f(s))> {
    return std::make_shared<decltype(f(s))>(f(s));
}

// The list with `f` applied from the first element to the last.
template <typename F, typename T>
auto list_map(F&& f, const std::vector<T>& v) -> std::vector<decltype(f(v.front()))> {
    std::vector<decltype(f(v.front()))> out;
    out.reserve(v.size());
    for (const T& x : v) {
        out.push_back(f(x));
    }
    return out;
}

// A function from a value to the machine-form text of `writer`'s S-expression for it.
template <typename F>
auto string_of__of__sexp_of(F writer);

// A function from a text to a value: the text parsed as one S-expression (`Sexp::of_string`),
// then read with `reader`. Any failure of either step becomes a `Failure` "of_string failed
// on TEXT with E", E the human form of the failure's S-expression.
template <typename F>
auto of_string__of__of_sexp(F reader);

// A declared tuple type: the list of the components, in order.
template <typename... Ts>
Sexp::t sexp_of_tuple(const std::tuple<Ts...>& t);
// A list of exactly as many elements, converted first to last; else the
// `Conv_error::tuple_of_size_n_expected` failure with the type's location `loc`.
template <typename... Ts>
std::tuple<Ts...> tuple_of_sexp(std::string_view loc, const Sexp::t& s);

// ---- converter types for text forms other than the C++ type's default ----

// int64 and nativeint: the full 64-bit range (the default for int64_t is the 63-bit int).
struct int64 {
    static Sexp::t sexp_of(int64_t n) { return sexp_of_int64(n); }
    static int64_t of_sexp(const Sexp::t& s) { return int64_of_sexp(s); }
};
struct nativeint {
    static Sexp::t sexp_of(int64_t n) { return sexp_of_nativeint(n); }
    static int64_t of_sexp(const Sexp::t& s) { return nativeint_of_sexp(s); }
};
// An array of T (the default for std::vector is the list form).
template <typename T>
struct array {
    static Sexp::t sexp_of(const std::vector<T>& v);
    static std::vector<T> of_sexp(const Sexp::t& s);
};
// Any value written as "<opaque>"; reading always fails.
template <typename T>
struct opaque {
    static Sexp::t sexp_of(const T& v) { return sexp_of_opaque(v); }
    static T of_sexp(const Sexp::t& s) { opaque_of_sexp(s); }
};

// (failure building sexp <exn>), or the atom "could not build sexp for exn raised when building
// sexp for value" when the exception cannot be rendered either; never raises.
Sexp::t sexp_of_failure_building_sexp(const std::exception_ptr& e);
// C's converters, except that the writer never raises: its failure is written as
// `sexp_of_failure_building_sexp` of it. The reader is C's.
template <typename C>
struct no_raise {
    template <typename A>
    static Sexp::t sexp_of(const A& v) {
        try {
            return C::sexp_of(v);
        } catch (...) {
            // Converted into the result.
            return sexp_of_failure_building_sexp(std::current_exception());
        }
    }
    static auto of_sexp(const Sexp::t& s) { return C::of_sexp(s); }
};

}  // namespace parenlib::Conv

// ---- implementation ----

namespace parenlib {

namespace detail {

// Calls f(integral_constant<I>) for I = 0 .. N-1, in order.
template <std::size_t N, typename F>
constexpr void for_each_index(F&& f) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (f(std::integral_constant<std::size_t, I>{}), ...);
    }
    (std::make_index_sequence<N>{});
}

template <typename T>
concept has_sexp_of_t = requires(const T& x) {
    { sexp_of_t(x) } -> std::same_as<Sexp::t>;
};
template <typename T>
concept has_t_of_sexp = requires(const Sexp::t& s) {
    { t_of_sexp(s, tag<T>{}) } -> std::same_as<T>;
};
template <typename T>
concept has_describe = requires {
    describe(tag<T>{});
};

// The converters of a type with a constexpr declaration `describe(tag<T>)` (a record or a
// variant declaration, base/sexp/conv/record.hpp and base/sexp/conv/variant.hpp).
template <typename T>
struct derived {
    static Sexp::t sexp_of(const T& x) {
        static constexpr auto declaration = describe(tag<T>{});
        return declaration.sexp_of(x);
    }
    static T of_sexp(const Sexp::t& s) {
        static constexpr auto declaration = describe(tag<T>{});
        return declaration.of_sexp(s);
    }
};

}  // namespace detail

// User types: the ADL hooks, else the derived declaration.
template <typename T, typename>
struct converter {
    static Sexp::t sexp_of(const T& x) {
        if constexpr (detail::has_sexp_of_t<T>) {
            return sexp_of_t(x);
        } else {
            static_assert(detail::has_describe<T>,
                          "no S-expression converter: declare sexp_of_t/t_of_sexp or describe");
            return detail::derived<T>::sexp_of(x);
        }
    }
    static T of_sexp(const Sexp::t& s) {
        if constexpr (detail::has_t_of_sexp<T>) {
            return t_of_sexp(s, tag<T>{});
        } else {
            static_assert(detail::has_describe<T>,
                          "no S-expression converter: declare sexp_of_t/t_of_sexp or describe");
            return detail::derived<T>::of_sexp(s);
        }
    }
};

template <typename T>
Sexp::t sexp_of(const T& x) {
    return converter<T>::sexp_of(x);
}

// The converters derived from `describe(tag<T>)`, for a module's own sexp_of_t / t_of_sexp.
template <typename T>
Sexp::t derived_sexp_of(const T& x) {
    return detail::derived<T>::sexp_of(x);
}
template <typename T>
T derived_of_sexp(const Sexp::t& s) {
    return detail::derived<T>::of_sexp(s);
}

template <typename T>
T of_sexp(const Sexp::t& s) {
    return converter<T>::of_sexp(s);
}

template <>
struct converter<std::monostate> {
    static Sexp::t sexp_of(std::monostate) { return Conv::sexp_of_unit(); }
    static std::monostate of_sexp(const Sexp::t& s) {
        Conv::unit_of_sexp(s);
        return {};
    }
};
template <>
struct converter<bool> {
    static Sexp::t sexp_of(bool b) { return Conv::sexp_of_bool(b); }
    static bool of_sexp(const Sexp::t& s) { return Conv::bool_of_sexp(s); }
};
template <>
struct converter<std::string> {
    static Sexp::t sexp_of(const std::string& x) { return Conv::sexp_of_string(x); }
    static std::string of_sexp(const Sexp::t& s) { return Conv::string_of_sexp(s); }
};
template <>
struct converter<char> {
    static Sexp::t sexp_of(char c) { return Conv::sexp_of_char(c); }
    static char of_sexp(const Sexp::t& s) { return Conv::char_of_sexp(s); }
};
template <>
struct converter<int64_t> {
    static Sexp::t sexp_of(int64_t n) { return Conv::sexp_of_int(n); }
    static int64_t of_sexp(const Sexp::t& s) { return Conv::int_of_sexp(s); }
};
template <>
struct converter<int32_t> {
    static Sexp::t sexp_of(int32_t n) { return Conv::sexp_of_int32(n); }
    static int32_t of_sexp(const Sexp::t& s) { return Conv::int32_of_sexp(s); }
};
template <>
struct converter<double> {
    static Sexp::t sexp_of(double x) { return Conv::sexp_of_float(x); }
    static double of_sexp(const Sexp::t& s) { return Conv::float_of_sexp(s); }
};
template <typename T>
struct converter<std::optional<T>> {
    static Sexp::t sexp_of(const std::optional<T>& o) {
        return Conv::sexp_of_option(parenlib::sexp_of<T>, o);
    }
    static std::optional<T> of_sexp(const Sexp::t& s) {
        return Conv::option_of_sexp(parenlib::of_sexp<T>, s);
    }
};
template <typename T>
struct converter<std::vector<T>> {
    static Sexp::t sexp_of(const std::vector<T>& v) {
        return Conv::sexp_of_list(parenlib::sexp_of<T>, v);
    }
    static std::vector<T> of_sexp(const Sexp::t& s) {
        return Conv::list_of_sexp(parenlib::of_sexp<T>, s);
    }
};
template <typename A, typename B>
struct converter<std::pair<A, B>> {
    static Sexp::t sexp_of(const std::pair<A, B>& p) {
        return Conv::sexp_of_pair(parenlib::sexp_of<A>, parenlib::sexp_of<B>, p);
    }
    static std::pair<A, B> of_sexp(const Sexp::t& s) {
        return Conv::pair_of_sexp(parenlib::of_sexp<A>, parenlib::of_sexp<B>, s);
    }
};
template <typename A, typename B, typename C>
struct converter<std::tuple<A, B, C>> {
    static Sexp::t sexp_of(const std::tuple<A, B, C>& t) {
        return Conv::sexp_of_triple(parenlib::sexp_of<A>, parenlib::sexp_of<B>,
                                    parenlib::sexp_of<C>, t);
    }
    static std::tuple<A, B, C> of_sexp(const Sexp::t& s) {
        return Conv::triple_of_sexp(parenlib::of_sexp<A>, parenlib::of_sexp<B>,
                                    parenlib::of_sexp<C>, s);
    }
};

namespace detail {
[[noreturn]] void option_error(const char* message, const Sexp::t& s);
[[noreturn]] void list_needed(const char* reader, const Sexp::t& s);
[[noreturn]] void atom_needed(const char* reader, const Sexp::t& s);
Sexp::t parse_one(std::string_view text);
[[noreturn]] void of_string_failure(std::string_view text, const std::exception_ptr& e);
[[noreturn]] void number_failure(const char* reader, const Sexp::t& s, const std::exception_ptr& e);

// A number reader: the atom's text through `parse`; any failure of the parser becomes the
// reader's error "READER: " followed by the rendered failure.
template <typename Parse>
auto read_number(const char* reader, const Sexp::t& s, Parse parse) {
    if (s.is_list()) {
        atom_needed(reader, s);
    }
    try {
        return parse(std::string_view(s.text()));
    } catch (...) {
        number_failure(reader, s, std::current_exception());
    }
}
bool is_none_atom(const std::string& text) noexcept;
[[noreturn]] void tuple_of_size_n_expected(std::string_view loc, std::size_t size,
                                           const Sexp::t& s);
bool is_some_atom(const Sexp::t& s) noexcept;
}  // namespace detail

}  // namespace parenlib

namespace parenlib::Conv {

template <typename F, typename T>
Sexp::t sexp_of_option(F&& f, const std::optional<T>& o) {
    if (use_old_option_format.load(std::memory_order_relaxed)) {
        if (!o) {
            return Sexp::list(std::vector<Sexp::t>{});
        }
        return Sexp::list({f(*o)});
    }
    if (!o) {
        return Sexp::atom("none");
    }
    return Sexp::list({Sexp::atom("some"), f(*o)});
}

template <typename F>
auto option_of_sexp(F&& f, const Sexp::t& s) -> std::optional<decltype(f(s))> {
    using T = decltype(f(s));
    if (s.is_atom()) {
        if (detail::is_none_atom(s.text())) {
            return std::nullopt;
        }
        detail::option_error("option_of_sexp: only none can be atom", s);
    }
    // Held, as in `list_of_sexp`.
    const Sexp::t held = s;
    const auto& xs = held.items();
    if (accept_old_option_format.load(std::memory_order_relaxed)) {
        if (xs.empty()) {
            return std::nullopt;
        }
        if (xs.size() == 1) {
            return std::optional<T>(f(xs[0]));
        }
        if (xs.size() == 2 && detail::is_some_atom(xs[0])) {
            return std::optional<T>(f(xs[1]));
        }
        detail::option_error("option_of_sexp: list must represent optional value", s);
    }
    if (xs.size() == 2 && detail::is_some_atom(xs[0])) {
        return std::optional<T>(f(xs[1]));
    }
    detail::option_error("option_of_sexp: list must be (some el)", s);
}

template <typename FA, typename FB, typename A, typename B>
Sexp::t sexp_of_pair(FA&& fa, FB&& fb, const std::pair<A, B>& p) {
    Sexp::t b = fb(p.second);
    Sexp::t a = fa(p.first);
    return Sexp::list({std::move(a), std::move(b)});
}

template <typename FA, typename FB>
auto pair_of_sexp(FA&& fa, FB&& fb, const Sexp::t& s)
    -> std::pair<decltype(fa(s)), decltype(fb(s))> {
    if (s.is_atom()) {
        of_sexp_error("pair_of_sexp: list needed", s);
    }
    // Held, as in `list_of_sexp`.
    const Sexp::t held = s;
    const auto& xs = held.items();
    if (xs.size() != 2) {
        of_sexp_error("pair_of_sexp: list must contain exactly two elements only", s);
    }
    auto a = fa(xs[0]);
    auto b = fb(xs[1]);
    return {std::move(a), std::move(b)};
}

template <typename FA, typename FB, typename FC, typename A, typename B, typename C>
Sexp::t sexp_of_triple(FA&& fa, FB&& fb, FC&& fc, const std::tuple<A, B, C>& t) {
    Sexp::t c = fc(std::get<2>(t));
    Sexp::t b = fb(std::get<1>(t));
    Sexp::t a = fa(std::get<0>(t));
    return Sexp::list({std::move(a), std::move(b), std::move(c)});
}

template <typename FA, typename FB, typename FC>
auto triple_of_sexp(FA&& fa, FB&& fb, FC&& fc, const Sexp::t& s)
    -> std::tuple<decltype(fa(s)), decltype(fb(s)), decltype(fc(s))> {
    if (s.is_atom()) {
        of_sexp_error("triple_of_sexp: list needed", s);
    }
    // Held, as in `list_of_sexp`.
    const Sexp::t held = s;
    const auto& xs = held.items();
    if (xs.size() != 3) {
        of_sexp_error("triple_of_sexp: list must contain exactly three elements only", s);
    }
    auto a = fa(xs[0]);
    auto b = fb(xs[1]);
    auto c = fc(xs[2]);
    return {std::move(a), std::move(b), std::move(c)};
}

template <typename F, typename T>
Sexp::t sexp_of_list(F&& f, const std::vector<T>& v) {
    std::vector<Sexp::t> items;
    items.reserve(v.size());
    for (const T& x : v) {
        items.push_back(f(x));
    }
    return Sexp::list(std::move(items));
}

template <typename F>
auto list_of_sexp(F&& f, const Sexp::t& s) -> std::vector<decltype(f(s))> {
    if (s.is_atom()) {
        detail::list_needed("list_of_sexp", s);
    }
    // Held: `f` may drop or rebind the caller's S-expression, the very one `s` may refer to.
    const Sexp::t held = s;
    std::vector<decltype(f(s))> out;
    out.reserve(held.items().size());
    for (const Sexp::t& x : held.items()) {
        out.push_back(f(x));
    }
    return out;
}

template <typename F, typename T>
Sexp::t sexp_of_array(F&& f, const std::vector<T>& v) {
    std::vector<Sexp::t> items(v.size());
    for (std::size_t i = v.size(); i-- > 0;) {
        items[i] = f(v[i]);
    }
    return Sexp::list(std::move(items));
}

template <typename F>
auto array_of_sexp(F&& f, const Sexp::t& s) -> std::vector<decltype(f(s))> {
    if (s.is_atom()) {
        detail::list_needed("array_of_sexp", s);
    }
    // Held: `f` may drop or rebind the caller's S-expression, the very one `s` may refer to.
    const Sexp::t held = s;
    std::vector<decltype(f(s))> out;
    out.reserve(held.items().size());
    for (const Sexp::t& x : held.items()) {
        out.push_back(f(x));
    }
    return out;
}

template <typename F>
auto string_of__of__sexp_of(F writer) {
    return [writer = std::move(writer)](const auto& v) { return Sexp::to_string_mach(writer(v)); };
}

template <typename F>
auto of_string__of__of_sexp(F reader) {
    return [reader = std::move(reader)](std::string_view text) {
        try {
            return reader(detail::parse_one(text));
        } catch (...) {
            detail::of_string_failure(text, std::current_exception());
        }
    };
}

template <typename... Ts>
Sexp::t sexp_of_tuple(const std::tuple<Ts...>& t) {
    std::vector<Sexp::t> items(sizeof...(Ts));
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((items[I] = parenlib::sexp_of(std::get<I>(t))), ...);
    }
    (std::index_sequence_for<Ts...>{});
    return Sexp::list(std::move(items));
}

template <typename... Ts>
std::tuple<Ts...> tuple_of_sexp(std::string_view loc, const Sexp::t& s) {
    if (s.is_atom() || s.items().size() != sizeof...(Ts)) {
        detail::tuple_of_size_n_expected(loc, sizeof...(Ts), s);
    }
    const auto& xs = s.items();
    // Braced initialisation converts the components from the first to the last.
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return std::tuple<Ts...>{parenlib::of_sexp<Ts>(xs[I])...};
    }
    (std::index_sequence_for<Ts...>{});
}

template <typename T>
Sexp::t array<T>::sexp_of(const std::vector<T>& v) {
    return sexp_of_array(parenlib::sexp_of<T>, v);
}
template <typename T>
std::vector<T> array<T>::of_sexp(const Sexp::t& s) {
    return array_of_sexp(parenlib::of_sexp<T>, s);
}

}  // namespace parenlib::Conv
