#pragma once

// Variants declared once, next to their type: the location string and one entry per
// constructor, in constructor order. From that declaration come the S-expression converters
// (the variant form and the reader's exact failures) and the constructor reflection: the
// descriptors and the `Cases` operations.
//
// Constant-only variants are enum classes whose enumerators are 0, 1, ... in constructor order:
//   enum class Direction { North, East, South, West };
//   constexpr auto describe(parenlib::tag<Direction>) {
//       return parenlib::enumeration<Direction>("common.Direction.t",
//                                               "North", "East", "South", "West");
//   }
// Variants with arguments are std::variant over one struct per constructor, in constructor
// order; a constructor lists its argument members in order (none for a constant one):
//   struct Team1_wins { Reason::t reason; };
//   struct Tie {};
//   using t = std::variant<Team1_wins, Tie>;
//   constexpr auto describe(parenlib::tag<t>) {
//       return parenlib::variant<t>("common.Result.t",
//                                   parenlib::case_<Team1_wins>("Team1_wins", &Team1_wins::reason),
//                                   parenlib::case_<Tie>("Tie"));
//   }
// An argument whose text form is not its C++ type's default names its converter:
// `parenlib::arg<Conv::int64>(&Trade::size)`.
// Polymorphic variants use `poly_enumeration` and `poly_variant` (tags match exactly, at most
// one argument each, and their own failures); `inherit<S>(&S::member)` in a `poly_variant`
// includes another polymorphic variant type held in `member`.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/sexp/conv/name_atoms.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/conv_error.hpp"
#include "base/sexp/core/sexp.hpp"

namespace parenlib::Casegen::Variant {

// The descriptor of one constructor: its name, its index in declaration order, and the
// constant value (constant constructor) or the function that builds the value from the
// arguments (constructor with arguments).
template <typename C>
struct t {
    std::string_view name;
    int64_t ordinal;
    C constructor;
};

}  // namespace parenlib::Casegen::Variant

namespace parenlib {

// A constructor of a std::variant: its name and the members of its struct S holding its
// arguments, in order.
template <typename S, typename... Ms>
struct case_declaration {
    using struct_type = S;
    static constexpr std::size_t arity = sizeof...(Ms);
    static constexpr bool is_inherit = false;
    std::string_view name;
    std::tuple<Ms...> members;
};

// A polymorphic variant's inclusion of another polymorphic variant type, held in `member`.
template <typename S, typename M>
struct inherit_declaration {
    using struct_type = S;
    static constexpr std::size_t arity = 1;
    static constexpr bool is_inherit = true;
    std::string_view name;  // the included type's location
    M member;
};

// An argument member converted with C (C::sexp_of, C::of_sexp) instead of converter<A>.
template <typename C, typename M>
struct member_with {
    M member;
};
template <typename C, typename S, typename A>
constexpr member_with<C, A S::*> arg(A S::*member) {
    return {member};
}

namespace detail {
template <typename M>
struct member_traits;
template <typename S, typename A>
struct member_traits<A S::*> {
    using struct_type = S;
    using value_type = A;
    using conv = converter<A>;
    static constexpr A S::*ptr(A S::*m) { return m; }
};
template <typename C, typename S, typename A>
struct member_traits<member_with<C, A S::*>> {
    using struct_type = S;
    using value_type = A;
    using conv = C;
    static constexpr A S::*ptr(member_with<C, A S::*> m) { return m.member; }
};
// The argument that member declaration `m` designates in `s`.
template <typename S, typename M>
const auto& argument(const S& s, const M& m) {
    return s.*member_traits<M>::ptr(m);
}
}  // namespace detail

// A constructor named `name` whose struct S holds its arguments in `members`, in order: each
// a member pointer, or `arg<C>(&S::m)` for a member converted with C.
template <typename S, typename... Ms>
constexpr case_declaration<S, Ms...> case_(std::string_view name, Ms... members) {
    static_assert((std::is_same_v<typename detail::member_traits<Ms>::struct_type, S> && ...),
                  "every argument must be a member of the constructor's struct");
    return {name, std::tuple<Ms...>(members...)};
}

template <typename S, typename A>
constexpr inherit_declaration<S, A S::*> inherit(A S::*member) {
    return {"", member};
}

enum class variant_kind : bool { ordinary, polymorphic };

// A constant-only variant (an enum class) of N constructors.
template <typename E, std::size_t N, variant_kind Kind>
struct enum_declaration {
    static constexpr std::size_t size = N;
    std::string_view location;
    std::array<std::string_view, N> names;

    Sexp::t sexp_of(E e) const;
    E of_sexp(const Sexp::t& s) const;
    // Polymorphic only: the reader that signals `No_variant_match` when no tag matches.
    E inner_of_sexp(const Sexp::t& s) const;
};

template <typename E, typename... Names>
constexpr enum_declaration<E, sizeof...(Names), variant_kind::ordinary>
enumeration(std::string_view location, Names... names) {
    static_assert(std::is_enum_v<E>);
    return {location, {std::string_view(names)...}};
}

template <typename E, typename... Names>
constexpr enum_declaration<E, sizeof...(Names), variant_kind::polymorphic>
poly_enumeration(std::string_view location, Names... names) {
    static_assert(std::is_enum_v<E>);
    return {location, {std::string_view(names)...}};
}

// A variant with arguments: a std::variant V over one struct per constructor.
template <typename V, variant_kind Kind, typename... Cs>
struct variant_declaration {
    static constexpr std::size_t size = sizeof...(Cs);
    std::string_view location;
    std::tuple<Cs...> cases;

    Sexp::t sexp_of(const V& v) const;
    V of_sexp(const Sexp::t& s) const;
    V inner_of_sexp(const Sexp::t& s) const;
};

template <typename V, typename... Cs>
constexpr variant_declaration<V, variant_kind::ordinary, Cs...> variant(std::string_view location,
                                                                        Cs... cases) {
    static_assert(std::variant_size_v<V> == sizeof...(Cs), "one case per alternative");
    static_assert((!Cs::is_inherit && ...), "inherit belongs to polymorphic variants");
    return {location, std::tuple<Cs...>(cases...)};
}

template <typename V, typename... Cs>
constexpr variant_declaration<V, variant_kind::polymorphic, Cs...>
poly_variant(std::string_view location, Cs... cases) {
    static_assert(std::variant_size_v<V> == sizeof...(Cs), "one case per alternative");
    static_assert(((Cs::arity <= 1) && ...), "a polymorphic tag takes at most one argument");
    return {location, std::tuple<Cs...>(cases...)};
}

// The constructor reflection of variant V (declared by `describe(tag<V>)`).
template <typename V>
struct Cases {
    static constexpr auto declaration = describe(tag<V>{});
    static constexpr std::size_t size = decltype(declaration)::size;

    // The descriptor of constructor I.
    template <std::size_t I>
    static constexpr auto descriptor();
    // acc = fns[i](acc, descriptor i), in declaration order.
    template <typename Acc, typename... Fn>
    static Acc fold(Acc init, Fn&&... fns);
    // Calls fns[i](descriptor i), in declaration order.
    template <typename... Fn>
    static void iter(Fn&&... fns);
    // Calls the function of v's constructor with its descriptor and v's arguments.
    template <typename... Fn>
    static auto map(const V& v, Fn&&... fns);
    // (name, number of arguments) per constructor, in declaration order.
    static std::vector<std::pair<std::string, int64_t>> arities();
};

// ---- implementation ----

namespace detail {

// Whether `text` names constructor `name`, also with a lower-case first letter.
inline bool names_constructor(std::string_view text, std::string_view name) {
    if (text == name) {
        return true;
    }
    // ASCII only: the process locale must not decide which texts name a constructor.
    const char first = name.empty() ? '\0' : name[0];
    const char lowered =
        first >= 'A' && first <= 'Z' ? static_cast<char>(first - 'A' + 'a') : first;
    return !text.empty() && text.size() == name.size() && text[0] == lowered &&
           text.substr(1) == name.substr(1);
}

template <variant_kind Kind>
bool tag_matches(std::string_view text, std::string_view name) {
    if constexpr (Kind == variant_kind::polymorphic) {
        return text == name;
    } else {
        return names_constructor(text, name);
    }
}

// The shape failures shared by both reader kinds.
template <variant_kind Kind>
[[noreturn]] void takes_args(std::string_view loc, const Sexp::t& s) {
    if constexpr (Kind == variant_kind::polymorphic) {
        Conv_error::ptag_takes_args(loc, s);
    } else {
        Conv_error::stag_takes_args(loc, s);
    }
}
template <variant_kind Kind>
[[noreturn]] void no_args(std::string_view loc, const Sexp::t& s) {
    if constexpr (Kind == variant_kind::polymorphic) {
        Conv_error::ptag_no_args(loc, s);
    } else {
        Conv_error::stag_no_args(loc, s);
    }
}
template <variant_kind Kind>
[[noreturn]] void incorrect_n_args(std::string_view loc, std::string_view tag, const Sexp::t& s) {
    if constexpr (Kind == variant_kind::polymorphic) {
        Conv_error::ptag_incorrect_n_args(loc, tag, s);
    } else {
        Conv_error::stag_incorrect_n_args(loc, tag, s);
    }
}
template <variant_kind Kind>
[[noreturn]] void no_match(std::string_view loc, const Sexp::t& s) {
    if constexpr (Kind == variant_kind::polymorphic) {
        Conv_error::no_variant_match(loc, s);
    } else {
        Conv_error::unexpected_stag(loc, s);
    }
}
template <variant_kind Kind>
[[noreturn]] void bad_shape(std::string_view loc, const Sexp::t& s) {
    bool empty = s.items().empty();
    if constexpr (Kind == variant_kind::polymorphic) {
        empty ? Conv_error::empty_list_invalid_poly_var(loc, s)
              : Conv_error::nested_list_invalid_poly_var(loc, s);
    } else {
        empty ? Conv_error::empty_list_invalid_sum(loc, s)
              : Conv_error::nested_list_invalid_sum(loc, s);
    }
}

// Runs a polymorphic variant's inner reader, turning its no-match signal into the failure.
template <typename Read>
auto complete_poly_reader(Read read) {
    try {
        return read();
    } catch (const Conv_error::No_variant_match& e) {
        Conv_error::no_matching_variant_found(e.text(), e.sexp());
    }
}

template <typename Decl>
concept poly_declaration = requires(const Decl& d, const Sexp::t& s) {
    d.inner_of_sexp(s);
};

}  // namespace detail

template <typename E, std::size_t N, variant_kind Kind>
Sexp::t enum_declaration<E, N, Kind>::sexp_of(E e) const {
    const std::size_t i = detail::enumerator_index(location, static_cast<int64_t>(e), N);
    std::array<Sexp::t, N> own;
    return detail::name_atoms<enum_declaration>(names, own)[i];
}

template <typename E, std::size_t N, variant_kind Kind>
E enum_declaration<E, N, Kind>::inner_of_sexp(const Sexp::t& s) const {
    const Sexp::t* head = &s;
    if (s.is_list()) {
        if (s.items().empty() || s.items()[0].is_list()) {
            detail::bad_shape<Kind>(location, s);
        }
        head = &s.items()[0];
    }
    for (std::size_t i = 0; i < N; ++i) {
        if (detail::tag_matches<Kind>(head->text(), names[i])) {
            if (s.is_list()) {
                detail::no_args<Kind>(location, s);
            }
            return static_cast<E>(i);
        }
    }
    detail::no_match<Kind>(location, s);
}

template <typename E, std::size_t N, variant_kind Kind>
E enum_declaration<E, N, Kind>::of_sexp(const Sexp::t& s) const {
    if constexpr (Kind == variant_kind::polymorphic) {
        return detail::complete_poly_reader([&] { return inner_of_sexp(s); });
    } else {
        return inner_of_sexp(s);
    }
}

template <typename V, variant_kind Kind, typename... Cs>
Sexp::t variant_declaration<V, Kind, Cs...>::sexp_of(const V& v) const {
    std::array<std::string_view, size> names;
    detail::for_each_index<size>([&](auto i) { names[i] = std::get<i>(cases).name; });
    std::array<Sexp::t, size> own;
    const auto& atoms = detail::name_atoms<variant_declaration>(names, own);
    Sexp::t result;
    detail::for_each_index<size>([&](auto i) {
        if (v.index() != i) {
            return;
        }
        const auto& c = std::get<i>(cases);
        using C = std::remove_cvref_t<decltype(c)>;
        const auto& alternative = std::get<i>(v);
        if constexpr (C::is_inherit) {
            result = parenlib::sexp_of(alternative.*c.member);
        } else if constexpr (C::arity == 0) {
            result = atoms[i];
        } else {
            std::vector<Sexp::t> items;
            items.reserve(C::arity + 1);
            items.push_back(atoms[i]);
            std::apply(
                [&](auto... m) {
                    (items.push_back(detail::member_traits<decltype(m)>::conv::sexp_of(
                         detail::argument(alternative, m))),
                     ...);
                },
                c.members);
            result = Sexp::list(std::move(items));
        }
    });
    return result;
}

template <typename V, variant_kind Kind, typename... Cs>
V variant_declaration<V, Kind, Cs...>::inner_of_sexp(const Sexp::t& given) const {
    // An argument's converter may rebind the caller's value: the walk reads a handle of its own.
    const Sexp::t s = given;
    // A badly shaped value matches no tag, an included type's neither, so its error names
    // this type.
    if (!s.is_atom() && (s.items().empty() || !s.items()[0].is_atom())) {
        detail::bad_shape<Kind>(location, s);
    }
    const std::string& written = s.is_atom() ? s.text() : s.items()[0].text();
    std::optional<V> result;
    detail::for_each_index<size>([&](auto i) {
        if (result) {
            return;
        }
        const auto& c = std::get<i>(cases);
        using C = std::remove_cvref_t<decltype(c)>;
        using S = typename C::struct_type;
        if constexpr (C::is_inherit) {
            using Included = std::remove_cvref_t<decltype(std::declval<S>().*c.member)>;
            static constexpr auto included = describe(tag<Included>{});
            try {
                S alternative{};
                alternative.*c.member = included.inner_of_sexp(s);
                result.emplace(std::in_place_index<i>, std::move(alternative));
            } catch (const Conv_error::No_variant_match&) {
                // None of the included type's tags matched: go on with the next cases.
            }
        } else {
            if (!detail::tag_matches<Kind>(written, c.name)) {
                return;
            }
            if (s.is_atom()) {
                if constexpr (C::arity == 0) {
                    result.emplace(std::in_place_index<i>, S{});
                    return;
                } else {
                    detail::takes_args<Kind>(location, s);
                }
            }
            if constexpr (C::arity == 0) {
                detail::no_args<Kind>(location, s);
            } else {
                const auto& xs = s.items();
                if (xs.size() != C::arity + 1) {
                    detail::incorrect_n_args<Kind>(location, written, s);
                }
                S alternative{};
                [&]<std::size_t... J>(std::index_sequence<J...>) {
                    auto read = [&](const auto& m, const Sexp::t& x) {
                        using traits = detail::member_traits<std::remove_cvref_t<decltype(m)>>;
                        alternative.*traits::ptr(m) = traits::conv::of_sexp(x);
                    };
                    (read(std::get<J>(c.members), xs[J + 1]), ...);
                }
                (std::make_index_sequence<C::arity>{});
                result.emplace(std::in_place_index<i>, std::move(alternative));
            }
        }
    });
    if (result) {
        return std::move(*result);
    }
    detail::no_match<Kind>(location, s);
}

template <typename V, variant_kind Kind, typename... Cs>
V variant_declaration<V, Kind, Cs...>::of_sexp(const Sexp::t& s) const {
    if constexpr (Kind == variant_kind::polymorphic) {
        return detail::complete_poly_reader([&] { return inner_of_sexp(s); });
    } else {
        return inner_of_sexp(s);
    }
}

namespace detail {

template <typename V, typename S, typename... A>
V make_alternative(const A&... args) {
    return V(std::in_place_type<S>, S{args...});
}

template <typename V, typename S, typename MemberTuple>
struct creator_of;
template <typename V, typename S, typename... Ms>
struct creator_of<V, S, std::tuple<Ms...>> {
    static constexpr auto value =
        &make_alternative<V, S, typename member_traits<Ms>::value_type...>;
};

}  // namespace detail

template <typename V>
template <std::size_t I>
constexpr auto Cases<V>::descriptor() {
    using D = std::remove_cvref_t<decltype(declaration)>;
    if constexpr (requires { declaration.names; }) {
        (void)sizeof(D);
        return Casegen::Variant::t<V>{declaration.names[I], static_cast<int64_t>(I),
                                      static_cast<V>(I)};
    } else {
        const auto& c = std::get<I>(declaration.cases);
        using C = std::remove_cvref_t<decltype(c)>;
        using S = typename C::struct_type;
        if constexpr (C::is_inherit) {
            using Included = std::remove_cvref_t<decltype(std::declval<S>().*c.member)>;
            return Casegen::Variant::t<V (*)(const Included&)>{
                c.name, static_cast<int64_t>(I), &detail::make_alternative<V, S, Included>};
        } else if constexpr (C::arity == 0) {
            return Casegen::Variant::t<V>{c.name, static_cast<int64_t>(I),
                                          V(std::in_place_index<I>, S{})};
        } else {
            return Casegen::Variant::t<
                decltype(detail::creator_of<V, S, decltype(c.members)>::value)>{
                c.name, static_cast<int64_t>(I),
                detail::creator_of<V, S, decltype(c.members)>::value};
        }
    }
}

template <typename V>
template <typename Acc, typename... Fn>
Acc Cases<V>::fold(Acc init, Fn&&... fns) {
    static_assert(sizeof...(Fn) == size, "one function per constructor");
    auto fs = std::forward_as_tuple(fns...);
    detail::for_each_index<size>(
        [&](auto i) { init = std::get<i>(fs)(std::move(init), descriptor<i>()); });
    return init;
}

template <typename V>
template <typename... Fn>
void Cases<V>::iter(Fn&&... fns) {
    static_assert(sizeof...(Fn) == size, "one function per constructor");
    auto fs = std::forward_as_tuple(fns...);
    detail::for_each_index<size>([&](auto i) { std::get<i>(fs)(descriptor<i>()); });
}

template <typename V>
template <typename... Fn>
auto Cases<V>::map(const V& v, Fn&&... fns) {
    static_assert(sizeof...(Fn) == size, "one function per constructor");
    auto fs = std::forward_as_tuple(fns...);
    if constexpr (requires { declaration.names; }) {
        using R = std::common_type_t<decltype(fns(descriptor<0>()))...>;
        std::optional<R> out;
        detail::for_each_index<size>([&](auto i) {
            if (static_cast<std::size_t>(v) == i) {
                out.emplace(std::get<i>(fs)(descriptor<i>()));
            }
        });
        return std::move(*out);
    } else {
        auto call = [&](auto i) {
            const auto& c = std::get<i>(declaration.cases);
            using C = std::remove_cvref_t<decltype(c)>;
            const auto& alternative = std::get<i>(v);
            if constexpr (C::is_inherit) {
                return std::get<i>(fs)(descriptor<i>(), alternative.*c.member);
            } else {
                return std::apply(
                    [&](auto... m) {
                        return std::get<i>(fs)(descriptor<i>(),
                                               detail::argument(alternative, m)...);
                    },
                    c.members);
            }
        };
        using R = decltype(call(std::integral_constant<std::size_t, 0>{}));
        std::optional<R> out;
        detail::for_each_index<size>([&](auto i) {
            if (v.index() == i) {
                out.emplace(call(i));
            }
        });
        return std::move(*out);
    }
}

template <typename V>
std::vector<std::pair<std::string, int64_t>> Cases<V>::arities() {
    std::vector<std::pair<std::string, int64_t>> out;
    out.reserve(size);
    if constexpr (requires { declaration.names; }) {
        for (std::string_view name : declaration.names) {
            out.emplace_back(name, 0);
        }
    } else {
        detail::for_each_index<size>([&](auto i) {
            const auto& c = std::get<i>(declaration.cases);
            out.emplace_back(c.name, static_cast<int64_t>(std::remove_cvref_t<decltype(c)>::arity));
        });
    }
    return out;
}

}  // namespace parenlib
