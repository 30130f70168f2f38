#pragma once

// Records declared once, next to their struct: the location string and one line per field.
// From that declaration come the S-expression converters (the record form and the reader's
// exact failures) and the field reflection: the descriptors and the `Fields` operations.
//
//   namespace common::Point {
//   struct t {
//       int64_t x = 0;
//       std::optional<int64_t> label;
//       bool operator==(const t&) const = default;
//   };
//   constexpr auto describe(parenlib::tag<t>) {
//       return parenlib::record<t>("common.Point.t",
//                                  parenlib::field("x", &t::x),
//                                  parenlib::field("label", &t::label).sexp_option());
//   }
//   using Fields = parenlib::Fields<t>;
//   }  // namespace common::Point
//
// Requirements: the record is default-constructible (the reader fills a value-initialised
// record field by field), and every field that the form shows is declared, in declaration
// order. Field modifiers (chained, each returns a new descriptor):
//   .mutable_()     the field is mutable: its descriptor has a setter;
//   .sexp_option()  a std::optional field left out when absent and written bare when present;
//   .sexp_list()    a std::vector field left out when empty and read as empty when absent;
//   .conv<C>()      converts with C (C::sexp_of, C::of_sexp) instead of converter<A>, e.g.
//                   Conv::int64 for an int64 field;
//   .no_raise()     the field's writer never raises: a failing writer puts the failure's
//                   S-expression in the field's place (`Conv::no_raise`); read and binary form
//                   unchanged.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/sexp/conv/name_atoms.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/conv_error.hpp"
#include "base/sexp/core/sexp.hpp"

namespace parenlib::Slotgen::Field {

// How the record form treats a field.
enum class form : uint8_t { plain, sexp_option, sexp_list };

// The descriptor of one field of record R, of type A, converted with C.
template <typename R, typename A, typename C = converter<A>, form K = form::plain>
struct t {
    using record_type = R;
    using value_type = A;
    using converter_type = C;  // of A, or of its elements for sexp_option and sexp_list
    static constexpr form kind = K;

    std::string_view name;
    A R::*member;
    bool is_mutable = false;

    constexpr t mutable_() const {
        t copy = *this;
        copy.is_mutable = true;
        return copy;
    }
    constexpr auto sexp_option() const;
    constexpr auto sexp_list() const;
    template <typename C2>
    constexpr t<R, A, C2, K> conv() const {
        return {name, member, is_mutable};
    }
    constexpr t<R, A, Conv::no_raise<C>, K> no_raise() const {
        static_assert(K == form::plain, "no_raise wraps a plain field's converter");
        return {name, member, is_mutable};
    }
};

// The field's name as declared.
template <typename R, typename A, typename C, form K>
constexpr std::string_view name(const t<R, A, C, K>& d) {
    return d.name;
}
// The field's value in `r`.
template <typename R, typename A, typename C, form K>
const A& get(const t<R, A, C, K>& d, const R& r) {
    return r.*d.member;
}
// A copy of `r` that differs only in this field.
template <typename R, typename A, typename C, form K>
R fset(const t<R, A, C, K>& d, const R& r, std::type_identity_t<A> v) {
    R copy = r;
    copy.*d.member = std::move(v);
    return copy;
}
// For a mutable field, the function that stores a value into a record in place; else none.
template <typename R, typename A, typename C, form K>
std::optional<std::function<void(R&, A)>> setter(const t<R, A, C, K>& d) {
    if (!d.is_mutable) {
        return std::nullopt;
    }
    return [member = d.member](R& r, A v) { r.*member = std::move(v); };
}

}  // namespace parenlib::Slotgen::Field

namespace parenlib {

// The descriptor of field `name`, held in `member`.
template <typename R, typename A>
constexpr Slotgen::Field::t<R, A> field(std::string_view name, A R::*member) {
    return {name, member};
}

// A record's declaration: its location string and its fields in declaration order.
template <typename R, typename... Fs>
struct record_declaration {
    static constexpr std::size_t size = sizeof...(Fs);
    std::string_view location;
    std::tuple<Fs...> fields;

    // The record form: one (name value) per field in declaration order.
    Sexp::t sexp_of(const R& r) const;
    // Reads the record form with the derived reader's conventions and failures.
    R of_sexp(const Sexp::t& s) const;
};

// The declaration of record R.
template <typename R, typename... Fs>
constexpr record_declaration<R, Fs...> record(std::string_view location, Fs... fields) {
    static_assert((std::is_same_v<typename Fs::record_type, R> && ...),
                  "every field must belong to the declared record");
    return {location, std::tuple<Fs...>(fields...)};
}

// The field reflection of record R (declared by `describe(tag<R>)`). Operations that take one
// function per field take them in declaration order and call them in declaration order,
// except `map`, `map_poly` and `to_list`, which call from the last field to the first and
// place the results in declaration order.
template <typename R>
struct Fields {
    static constexpr auto declaration = describe(tag<R>{});
    static constexpr std::size_t size = decltype(declaration)::size;

    // The descriptor of field I.
    template <std::size_t I>
    static constexpr auto field = std::get<I>(declaration.fields);

    // The field names in declaration order.
    static std::vector<std::string> field_names();
    // Calls fns[i](descriptor i).
    template <typename... Fn>
    static void iter(Fn&&... fns);
    // Threads the accumulator: acc = fns[i](acc, descriptor i).
    template <typename Acc, typename... Fn>
    static Acc fold(Acc init, Fn&&... fns);
    // The record whose field i is fns[i](descriptor i).
    template <typename... Fn>
    static R map(Fn&&... fns);
    // f(descriptor i) for every field, in declaration order.
    template <typename Fn>
    static auto map_poly(Fn&& f);
    // Whether every preds[i](descriptor i) holds; stops at the first false.
    template <typename... Fn>
    static bool for_all(Fn&&... preds);
    // Whether some preds[i](descriptor i) holds; stops at the first true.
    template <typename... Fn>
    static bool exists(Fn&&... preds);
    // The list of fns[i](descriptor i).
    template <typename... Fn>
    static auto to_list(Fn&&... fns);
    // The record of `values`, one per field in declaration order.
    template <typename... V>
    static R create(V&&... values);
    // Calls fns[i](descriptor i, acc) -> (maker i, acc) in order; returns (creator, acc), the
    // creator calling the makers on its input in declaration order to build the record.
    template <typename Acc, typename... Fn>
    static auto make_creator(Acc init, Fn&&... fns);

    struct With_values {
        // Calls fns[i](descriptor i, r, value of field i).
        template <typename... Fn>
        static void iter(const R& r, Fn&&... fns);
        // acc = fns[i](acc, descriptor i, r, value of field i).
        template <typename Acc, typename... Fn>
        static Acc fold(const R& r, Acc init, Fn&&... fns);
    };
};

// ---- implementation ----

namespace detail {
template <typename T>
struct is_optional : std::false_type {};
template <typename T>
struct is_optional<std::optional<T>> : std::true_type {};
template <typename T>
struct is_vector : std::false_type {};
template <typename T>
struct is_vector<std::vector<T>> : std::true_type {};

// `make(I)` for I = N-1 down to 0 (the order the field operations promise), results in index
// order.
template <std::size_t N, typename Result, typename Make>
std::vector<Result> collect_last_first(Make&& make) {
    std::vector<std::optional<Result>> slots(N);
    for_each_index<N>([&](auto k) {
        constexpr std::size_t i = N - 1 - k;
        slots[i].emplace(make(std::integral_constant<std::size_t, i>{}));
    });
    std::vector<Result> out;
    out.reserve(N);
    for (auto& x : slots) {
        out.push_back(std::move(*x));
    }
    return out;
}

// The names as collected, last first (the order the failure raisers take).
inline std::vector<std::string> reversed(std::vector<std::string> names) {
    std::reverse(names.begin(), names.end());
    return names;
}
}  // namespace detail

namespace Slotgen::Field {
template <typename R, typename A, typename C, form K>
constexpr auto t<R, A, C, K>::sexp_option() const {
    static_assert(detail::is_optional<A>::value, "sexp_option needs a std::optional field");
    return t<R, A, converter<typename A::value_type>, form::sexp_option>{name, member, is_mutable};
}
template <typename R, typename A, typename C, form K>
constexpr auto t<R, A, C, K>::sexp_list() const {
    static_assert(detail::is_vector<A>::value, "sexp_list needs a std::vector field");
    return t<R, A, converter<typename A::value_type>, form::sexp_list>{name, member, is_mutable};
}
}  // namespace Slotgen::Field

template <typename R, typename... Fs>
Sexp::t record_declaration<R, Fs...>::sexp_of(const R& r) const {
    std::array<std::string_view, size> texts;
    detail::for_each_index<size>([&](auto i) { texts[i] = std::get<i>(fields).name; });
    std::array<Sexp::t, size> own;
    const auto& names = detail::name_atoms<record_declaration>(texts, own);
    std::vector<Sexp::t> items;
    items.reserve(size);
    detail::for_each_index<size>([&](auto i) {
        const auto& f = std::get<i>(fields);
        using F = std::remove_cvref_t<decltype(f)>;
        using C = typename F::converter_type;
        const auto& value = r.*f.member;
        if constexpr (F::kind == Slotgen::Field::form::sexp_option) {
            if (value) {
                items.push_back(Sexp::list({names[i], C::sexp_of(*value)}));
            }
        } else if constexpr (F::kind == Slotgen::Field::form::sexp_list) {
            if (!value.empty()) {
                items.push_back(Sexp::list({names[i], Conv::sexp_of_list(C::sexp_of, value)}));
            }
        } else {
            items.push_back(Sexp::list({names[i], C::sexp_of(value)}));
        }
    });
    return Sexp::list(std::move(items));
}

template <typename R, typename... Fs>
R record_declaration<R, Fs...>::of_sexp(const Sexp::t& given) const {
    // A field's converter may rebind the caller's value: the walk reads a handle of its own.
    const Sexp::t s = given;
    if (s.is_atom()) {
        Conv_error::record_list_instead_atom(location, s);
    }
    const bool check_extra = Conv::extra_fields_checked();
    R r{};
    std::array<bool, size> set{};
    std::vector<std::string> duplicates;
    std::vector<std::string> extras;
    for (const Sexp::t& element : s.items()) {
        if (element.is_list()) {
            const auto& pair = element.items();
            if (pair.size() == 2 && pair[0].is_atom()) {
                const std::string& name = pair[0].text();
                bool known = false;
                detail::for_each_index<size>([&](auto i) {
                    const auto& f = std::get<i>(fields);
                    if (known || f.name != name) {
                        return;
                    }
                    known = true;
                    if (set[i]) {
                        duplicates.push_back(name);
                        return;
                    }
                    using F = std::remove_cvref_t<decltype(f)>;
                    using C = typename F::converter_type;
                    auto& slot = r.*f.member;
                    if constexpr (F::kind == Slotgen::Field::form::sexp_list) {
                        slot = Conv::list_of_sexp(C::of_sexp, pair[1]);
                    } else {
                        slot = C::of_sexp(pair[1]);
                    }
                    set[i] = true;
                });
                if (!known && check_extra) {
                    extras.push_back(name);
                }
                continue;
            }
            if (pair.size() == 1 && pair[0].is_atom()) {
                if (check_extra) {
                    extras.push_back(pair[0].text());
                }
                continue;
            }
        }
        Conv_error::record_only_pairs_expected(location, element);
    }
    if (!duplicates.empty()) {
        Conv_error::record_duplicate_fields(location, detail::reversed(std::move(duplicates)), s);
    }
    if (!extras.empty()) {
        Conv_error::record_extra_fields(location, detail::reversed(std::move(extras)), s);
    }
    bool missing = false;
    detail::for_each_index<size>([&](auto i) {
        missing = missing || (!set[i] && std::get<i>(fields).kind == Slotgen::Field::form::plain);
    });
    if (missing) {
        std::vector<std::pair<bool, std::string_view>> flagged;
        detail::for_each_index<size>([&](auto i) {
            const auto& f = std::get<i>(fields);
            if (f.kind == Slotgen::Field::form::plain) {
                flagged.emplace_back(!set[i], f.name);
            }
        });
        Conv_error::record_undefined_elements(location, s, flagged);
    }
    return r;
}

template <typename R>
std::vector<std::string> Fields<R>::field_names() {
    std::vector<std::string> names;
    names.reserve(size);
    detail::for_each_index<size>(
        [&](auto i) { names.emplace_back(std::get<i>(declaration.fields).name); });
    return names;
}

template <typename R>
template <typename... Fn>
void Fields<R>::iter(Fn&&... fns) {
    static_assert(sizeof...(Fn) == size, "one function per field");
    auto fs = std::forward_as_tuple(fns...);
    detail::for_each_index<size>([&](auto i) { std::get<i>(fs)(field<i>); });
}

template <typename R>
template <typename Acc, typename... Fn>
Acc Fields<R>::fold(Acc init, Fn&&... fns) {
    static_assert(sizeof...(Fn) == size, "one function per field");
    auto fs = std::forward_as_tuple(fns...);
    detail::for_each_index<size>(
        [&](auto i) { init = std::get<i>(fs)(std::move(init), field<i>); });
    return init;
}

template <typename R>
template <typename... Fn>
R Fields<R>::map(Fn&&... fns) {
    static_assert(sizeof...(Fn) == size, "one function per field");
    auto fs = std::forward_as_tuple(fns...);
    R r{};
    detail::for_each_index<size>([&](auto k) {
        constexpr std::size_t i = size - 1 - k;
        r.*(field<i>.member) = std::get<i>(fs)(field<i>);
    });
    return r;
}

template <typename R>
template <typename Fn>
auto Fields<R>::map_poly(Fn&& f) {
    // Through `declaration`: clang leaves the type of `field<0>` undeduced here.
    using result = decltype(f(std::get<0>(declaration.fields)));
    return detail::collect_last_first<size, result>([&](auto i) { return f(field<i>); });
}

template <typename R>
template <typename... Fn>
bool Fields<R>::for_all(Fn&&... preds) {
    static_assert(sizeof...(Fn) == size, "one predicate per field");
    auto ps = std::forward_as_tuple(preds...);
    bool all = true;
    detail::for_each_index<size>([&](auto i) { all = all && std::get<i>(ps)(field<i>); });
    return all;
}

template <typename R>
template <typename... Fn>
bool Fields<R>::exists(Fn&&... preds) {
    static_assert(sizeof...(Fn) == size, "one predicate per field");
    auto ps = std::forward_as_tuple(preds...);
    bool any = false;
    detail::for_each_index<size>([&](auto i) { any = any || std::get<i>(ps)(field<i>); });
    return any;
}

template <typename R>
template <typename... Fn>
auto Fields<R>::to_list(Fn&&... fns) {
    static_assert(sizeof...(Fn) == size, "one function per field");
    auto fs = std::forward_as_tuple(fns...);
    using result = std::common_type_t<decltype(fns(std::get<0>(declaration.fields)))...>;
    return detail::collect_last_first<size, result>(
        [&](auto i) -> result { return std::get<i>(fs)(field<i>); });
}

template <typename R>
template <typename... V>
R Fields<R>::create(V&&... values) {
    static_assert(sizeof...(V) == size, "one value per field");
    auto vs = std::forward_as_tuple(values...);
    R r{};
    detail::for_each_index<size>([&](auto i) {
        r.*(field<i>.member) =
            std::forward<std::tuple_element_t<i, std::tuple<V...>>>(std::get<i>(vs));
    });
    return r;
}

template <typename R>
template <typename Acc, typename... Fn>
auto Fields<R>::make_creator(Acc init, Fn&&... fns) {
    static_assert(sizeof...(Fn) == size, "one function per field");
    auto fs = std::forward_as_tuple(fns...);
    // Each call returns (maker, accumulator); the makers are kept in declaration order.
    auto makers = [&]<std::size_t... I>(std::index_sequence<I...>) {
        auto step = [&](auto i) {
            auto [maker, next] = std::get<i>(fs)(field<i>, std::move(init));
            init = std::move(next);
            return maker;
        };
        // Braced initialisation runs the steps in declaration order.
        return std::tuple{step(std::integral_constant<std::size_t, I>{})...};
    }
    (std::make_index_sequence<size>{});
    auto creator = [makers = std::move(makers)](const auto& input) {
        R r{};
        detail::for_each_index<size>(
            [&](auto i) { r.*(field<i>.member) = std::get<i>(makers)(input); });
        return r;
    };
    return std::pair{std::move(creator), std::move(init)};
}

template <typename R>
template <typename... Fn>
void Fields<R>::With_values::iter(const R& r, Fn&&... fns) {
    static_assert(sizeof...(Fn) == size, "one function per field");
    auto fs = std::forward_as_tuple(fns...);
    detail::for_each_index<size>(
        [&](auto i) { std::get<i>(fs)(field<i>, r, r.*(field<i>.member)); });
}

template <typename R>
template <typename Acc, typename... Fn>
Acc Fields<R>::With_values::fold(const R& r, Acc init, Fn&&... fns) {
    static_assert(sizeof...(Fn) == size, "one function per field");
    auto fs = std::forward_as_tuple(fns...);
    detail::for_each_index<size>([&](auto i) {
        init = std::get<i>(fs)(std::move(init), field<i>, r, r.*(field<i>.member));
    });
    return init;
}

}  // namespace parenlib
