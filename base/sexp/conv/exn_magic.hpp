#pragma once

// Gives an exception class its S-expression form in one call, from a name and one converter
// per carried value. A module declares an exception with carried values as a class deriving
// from `Exn_magic::exn<Self, Args...>` and registers it from its library's `init`:
//
//   class Finally : public parenlib::Exn_magic::exn<Finally, std::exception_ptr,
//                                                   std::exception_ptr> {
//       using exn::exn;
//   };
//   parenlib::Exn_magic::register2<Finally>("exn.Finally", exn_sexp, exn_sexp);
//   // prints as (exn.Finally <first> <second>)
//
// The name is the declaring file's base name, a dot and the module path and exception name.
// It is also the declaration name under which the registry counts registrations towards its
// limit, so every instantiation of a class template shares it. Registration goes
// through `Conv::Exn_converter::add_auto`, with its failure beyond the limit; a class that
// carries exceptions names them there, so a chain of such exceptions renders in a loop.

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/sexp.hpp"

namespace parenlib::Exn_magic {

// An exception carrying `Args`, in order; `Self` is the declaring class.
template <typename Self, typename... Args>
class exn : public Exception {
public:
    explicit exn(Args... args) : carried_(std::move(args)...) {}
    exn(const exn&) = default;
    exn& operator=(const exn&) = default;
    // A carried exception is released in a loop with the chain it heads.
    ~exn() override {
        std::apply(
            [](auto&... field) {
                (
                    [](auto& f) {
                        if constexpr (std::is_same_v<std::decay_t<decltype(f)>,
                                                     std::exception_ptr>) {
                            release_held(f);
                        }
                    }(field),
                    ...);
            },
            carried_);
    }
    const std::tuple<Args...>& carried() const noexcept { return carried_; }
    std::string generic_text() const override;

private:
    std::tuple<Args...> carried_;
};

// Registers the argument-less exception class of `template_exn` to print as the atom `name`.
void register_(const std::exception& template_exn, std::string name);

// Registers E (deriving from exn<E, A1..AN>) to print as the list of the atom `name` and
// converters[i] applied to carried value i, first to last.
template <typename E, typename... C>
void register_n(std::string name, C... converters);

template <typename E, typename C1>
void register1(std::string name, C1 c1) {
    register_n<E>(std::move(name), std::move(c1));
}
template <typename E, typename C1, typename C2>
void register2(std::string name, C1 c1, C2 c2) {
    register_n<E>(std::move(name), std::move(c1), std::move(c2));
}
template <typename E, typename C1, typename C2, typename C3>
void register3(std::string name, C1 c1, C2 c2, C3 c3) {
    register_n<E>(std::move(name), std::move(c1), std::move(c2), std::move(c3));
}
template <typename E, typename... C>
void register4(std::string name, C... c) {
    static_assert(sizeof...(C) == 4);
    register_n<E>(std::move(name), std::move(c)...);
}
template <typename E, typename... C>
void register5(std::string name, C... c) {
    static_assert(sizeof...(C) == 5);
    register_n<E>(std::move(name), std::move(c)...);
}
template <typename E, typename... C>
void register6(std::string name, C... c) {
    static_assert(sizeof...(C) == 6);
    register_n<E>(std::move(name), std::move(c)...);
}
template <typename E, typename... C>
void register7(std::string name, C... c) {
    static_assert(sizeof...(C) == 7);
    register_n<E>(std::move(name), std::move(c)...);
}
template <typename E, typename... C>
void register8(std::string name, C... c) {
    static_assert(sizeof...(C) == 8);
    register_n<E>(std::move(name), std::move(c)...);
}
template <typename E, typename... C>
void register9(std::string name, C... c) {
    static_assert(sizeof...(C) == 9);
    register_n<E>(std::move(name), std::move(c)...);
}
template <typename E, typename... C>
void register10(std::string name, C... c) {
    static_assert(sizeof...(C) == 10);
    register_n<E>(std::move(name), std::move(c)...);
}

// The I-th carried value of `e` (counted from 1).
template <std::size_t I, typename Self, typename... Args>
const auto& magic_field(const exn<Self, Args...>& e) {
    static_assert(I >= 1 && I <= sizeof...(Args), "no such carried value");
    return std::get<I - 1>(e.carried());
}

// ---- implementation ----

namespace detail {
// Whether a tuple of carried values holds an exception.
template <typename Tuple>
inline constexpr bool holds_exceptions = false;
template <typename... Args>
inline constexpr bool
    holds_exceptions<std::tuple<Args...>> = (std::is_same_v<Args, std::exception_ptr> || ...);

template <typename T>
std::string generic_value(const T& v) {
    if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, char> ||
                  (std::is_integral_v<T> && sizeof(T) <= sizeof(int64_t)) || std::is_enum_v<T>) {
        return generic_arg(static_cast<int64_t>(v));
    } else if constexpr (std::is_floating_point_v<T>) {
        return generic_arg(static_cast<double>(v));
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return generic_arg(std::string_view(v));
    } else {
        return "_";
    }
}
}  // namespace detail

template <typename Self, typename... Args>
std::string exn<Self, Args...>::generic_text() const {
    std::string text = exn_type_name(*this);
    if constexpr (sizeof...(Args) > 0) {
        text.push_back('(');
        std::apply(
            [&](const auto&... v) {
                std::size_t i = 0;
                ((text += (i++ == 0 ? "" : ", ") + detail::generic_value(v)), ...);
            },
            carried_);
        text.push_back(')');
    }
    return text;
}

template <typename E, typename... C>
void register_n(std::string name, C... converters) {
    static_assert(std::is_base_of_v<Exception, E>);
    static_assert(
        sizeof...(C) ==
            std::tuple_size_v<std::remove_cvref_t<decltype(std::declval<const E&>().carried())>>,
        "one converter per carried value");
    std::string declaration = name;
    Conv::exn_converter f = [name = std::move(name), converters = std::make_tuple(std::move(
                                                         converters)...)](const std::exception& e) {
        const auto& carried = static_cast<const E&>(e).carried();
        std::vector<Sexp::t> items;
        items.reserve(sizeof...(C) + 1);
        items.push_back(Sexp::atom(name));
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (items.push_back(std::get<I>(converters)(std::get<I>(carried))), ...);
        }
        (std::index_sequence_for<C...>{});
        return Sexp::list(std::move(items));
    };
    using carried_t = std::remove_cvref_t<decltype(std::declval<const E&>().carried())>;
    if constexpr (detail::holds_exceptions<carried_t>) {
        // Rendered over the registry's explicit stack, so a chain of them cannot exhaust
        // the thread's own.
        Conv::Exn_converter::add_auto(
            std::type_index(typeid(E)), declaration, std::move(f), [](const std::exception& e) {
                std::vector<std::exception_ptr> held;
                std::apply(
                    [&](const auto&... v) {
                        (
                            [&](const auto& x) {
                                if constexpr (std::is_same_v<std::decay_t<decltype(x)>,
                                                             std::exception_ptr>) {
                                    held.push_back(x);
                                }
                            }(v),
                            ...);
                    },
                    static_cast<const E&>(e).carried());
                return held;
            });
    } else {
        Conv::Exn_converter::add_auto(std::type_index(typeid(E)), declaration, std::move(f));
    }
}

}  // namespace parenlib::Exn_magic
