#pragma once

// The order of domain records, derived from their declarations: fields in
// declaration order, the first difference deciding. Strings byte by byte (a proper prefix
// first), ints by value, false before true, floats, spans and times of day by the total float
// order (NaN first), an option present before absent, lists element by element (a proper
// prefix first), ordinary enumerations by position, name-tagged ones by their tags as signed
// numbers, the one data-less value equal to itself; any other value by its own `compare`.
// `derived` is the order a declaration gives its own type, behind the `compare` of
// domain/forms/converters.hpp.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "base/plinth/lib/numbers/float.hpp"
#include "base/plinth/lib/numbers/plinth_sexp.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/wirepack/lib/encoding.hpp"

namespace tolvar::Record_compare {

namespace detail {
template <typename T>
struct is_optional : std::false_type {};
template <typename A>
struct is_optional<std::optional<A>> : std::true_type {};
template <typename T>
struct is_vector : std::false_type {};
template <typename A>
struct is_vector<std::vector<A>> : std::true_type {};
template <typename D>
struct is_poly_enum : std::false_type {};
template <typename E, std::size_t N>
struct is_poly_enum<parenlib::enum_declaration<E, N, parenlib::variant_kind::polymorphic>>
    : std::true_type {};

template <typename N>
int sign(N a, N b) {
    return (a > b) - (a < b);
}
// A type's own order, found by argument-dependent lookup.
template <typename T>
int own(const T& a, const T& b) {
    return static_cast<int>(compare(a, b));
}
}  // namespace detail

template <typename R>
int fields(const R& a, const R& b);

template <typename T>
int value(const T& a, const T& b) {
    if constexpr (std::is_same_v<T, std::monostate>) {
        return 0;
    } else if constexpr (std::is_same_v<T, std::string>) {
        return detail::sign(a.compare(b), 0);
    } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, int64_t>) {
        return detail::sign(a, b);
    } else if constexpr (std::is_same_v<T, double>) {
        return static_cast<int>(plinth::Float::compare(a, b));
    } else if constexpr (detail::is_optional<T>::value) {
        return plinth::Plinth_sexp::Sexp_option::compare(
            [](const auto& x, const auto& y) { return value(x, y); }, a, b);
    } else if constexpr (detail::is_vector<T>::value) {
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
            if (int c = value(a[i], b[i]); c != 0) {
                return c;
            }
        }
        return detail::sign(a.size(), b.size());
    } else if constexpr (std::is_enum_v<T>) {
        static constexpr auto decl = describe(parenlib::tag<T>{});
        if constexpr (detail::is_poly_enum<std::remove_const_t<decltype(decl)>>::value) {
            return detail::sign(
                wirepack::Encoding::hash_variant(decl.names[static_cast<std::size_t>(a)]),
                wirepack::Encoding::hash_variant(decl.names[static_cast<std::size_t>(b)]));
        } else {
            return detail::sign(static_cast<int64_t>(a), static_cast<int64_t>(b));
        }
    } else {
        return detail::own(a, b);
    }
}

template <typename R>
int fields(const R& a, const R& b) {
    static constexpr auto decl = describe(parenlib::tag<R>{});
    int result = 0;
    parenlib::detail::for_each_index<decltype(decl)::size>([&](auto i) {
        if (result == 0) {
            const auto member = std::get<i>(decl.fields).member;
            result = value(a.*member, b.*member);
        }
    });
    return result;
}

template <typename T>
int derived(const T& a, const T& b) {
    if constexpr (std::is_enum_v<T>) {
        return value(a, b);
    } else {
        return fields(a, b);
    }
}

}  // namespace tolvar::Record_compare
