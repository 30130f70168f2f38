#pragma once

// Pairs (`T2`, std::pair) and triples (`T3`, std::tuple) as modules of their own, and, from
// the descriptions of two element types, the converters, comparison and hash of their pairs,
// so that pairs can key maps, sets and hash tables.

#include <cstdint>
#include <functional>
#include <string_view>
#include <tuple>
#include <utility>

#include "base/plinth/lib/containers/comparable.hpp"
#include "base/plinth/lib/containers/hashable.hpp"
#include "base/sexp/core/conv_error.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth::Tuple {

namespace detail {
// The elements of a list of exactly `n`; else the tuple-size failure located at `loc`.
const parenlib::Sexp::elements& items_of_size(std::string_view loc, size_t n,
                                              const parenlib::Sexp::t& s);
}  // namespace detail

namespace T2 {
template <typename A, typename B>
using t = std::pair<A, B>;

template <typename A, typename B>
t<std::decay_t<A>, std::decay_t<B>> create(A&& a, B&& b) {
    return {std::forward<A>(a), std::forward<B>(b)};
}
template <typename F>
auto curry(F f) {
    return [f](auto a, auto b) { return f(std::pair{std::move(a), std::move(b)}); };
}
template <typename F>
auto uncurry(F f) {
    return [f](const auto& p) { return f(p.first, p.second); };
}
// The first comparison's result when not 0, else the second's.
template <typename CA, typename CB, typename A, typename B>
int compare(CA&& cmp_a, CB&& cmp_b, const t<A, B>& x, const t<A, B>& y) {
    int c = std::invoke(cmp_a, x.first, y.first);
    return c != 0 ? c : std::invoke(cmp_b, x.second, y.second);
}
template <typename EA, typename EB, typename A, typename B>
bool equal(EA&& eq_a, EB&& eq_b, const t<A, B>& x, const t<A, B>& y) {
    return std::invoke(eq_a, x.first, y.first) && std::invoke(eq_b, x.second, y.second);
}
template <typename F, typename A, typename B>
auto map1(F&& f, const t<A, B>& p) {
    return std::pair{std::invoke(f, p.first), p.second};
}
template <typename F, typename A, typename B>
auto map2(F&& f, const t<A, B>& p) {
    return std::pair{p.first, std::invoke(f, p.second)};
}
template <typename A, typename B>
t<B, A> swap(const t<A, B>& p) {
    return {p.second, p.first};
}
namespace detail {
inline constexpr std::string_view loc = "tuple.ml.T2.t";
template <typename RA, typename RB>
auto read(std::string_view loc, RA&& of_a, RB&& of_b, const parenlib::Sexp::t& s) {
    const auto& items = Tuple::detail::items_of_size(loc, 2, s);
    auto a = std::invoke(of_a, items[0]);
    auto b = std::invoke(of_b, items[1]);
    return std::pair{std::move(a), std::move(b)};
}
}  // namespace detail
// A list of exactly two elements, converted first to last.
template <typename RA, typename RB>
auto t_of_sexp(RA&& of_a, RB&& of_b, const parenlib::Sexp::t& s) {
    return detail::read(detail::loc, of_a, of_b, s);
}
template <typename FA, typename FB, typename A, typename B>
parenlib::Sexp::t sexp_of_t(FA&& of_a, FB&& of_b, const t<A, B>& p) {
    parenlib::Sexp::t a = std::invoke(of_a, p.first);
    return parenlib::Sexp::list({std::move(a), std::invoke(of_b, p.second)});
}
}  // namespace T2

namespace T3 {
template <typename A, typename B, typename C>
using t = std::tuple<A, B, C>;

template <typename A, typename B, typename C>
t<std::decay_t<A>, std::decay_t<B>, std::decay_t<C>> create(A&& a, B&& b, C&& c) {
    return {std::forward<A>(a), std::forward<B>(b), std::forward<C>(c)};
}
template <typename F>
auto curry(F f) {
    return [f](auto a, auto b, auto c) {
        return f(std::tuple{std::move(a), std::move(b), std::move(c)});
    };
}
template <typename F>
auto uncurry(F f) {
    return [f](const auto& x) { return std::apply(f, x); };
}
// Stops at the first equality that fails.
template <typename EA, typename EB, typename EC, typename A, typename B, typename C>
bool equal(EA&& eq_a, EB&& eq_b, EC&& eq_c, const t<A, B, C>& x, const t<A, B, C>& y) {
    return std::invoke(eq_a, std::get<0>(x), std::get<0>(y)) &&
           std::invoke(eq_b, std::get<1>(x), std::get<1>(y)) &&
           std::invoke(eq_c, std::get<2>(x), std::get<2>(y));
}
template <typename CA, typename CB, typename CC, typename A, typename B, typename C>
int compare(CA&& cmp_a, CB&& cmp_b, CC&& cmp_c, const t<A, B, C>& x, const t<A, B, C>& y) {
    if (int c = std::invoke(cmp_a, std::get<0>(x), std::get<0>(y)); c != 0) {
        return c;
    }
    if (int c = std::invoke(cmp_b, std::get<1>(x), std::get<1>(y)); c != 0) {
        return c;
    }
    return std::invoke(cmp_c, std::get<2>(x), std::get<2>(y));
}
template <typename A, typename B, typename C>
const C& get3(const t<A, B, C>& x) {
    return std::get<2>(x);
}
template <typename F, typename A, typename B, typename C>
auto map1(F&& f, const t<A, B, C>& x) {
    return std::tuple{std::invoke(f, std::get<0>(x)), std::get<1>(x), std::get<2>(x)};
}
template <typename F, typename A, typename B, typename C>
auto map2(F&& f, const t<A, B, C>& x) {
    return std::tuple{std::get<0>(x), std::invoke(f, std::get<1>(x)), std::get<2>(x)};
}
template <typename F, typename A, typename B, typename C>
auto map3(F&& f, const t<A, B, C>& x) {
    return std::tuple{std::get<0>(x), std::get<1>(x), std::invoke(f, std::get<2>(x))};
}
// A list of exactly three elements, converted first to last.
template <typename RA, typename RB, typename RC>
auto t_of_sexp(RA&& of_a, RB&& of_b, RC&& of_c, const parenlib::Sexp::t& s) {
    const auto& items = Tuple::detail::items_of_size("tuple.ml.T3.t", 3, s);
    auto a = std::invoke(of_a, items[0]);
    auto b = std::invoke(of_b, items[1]);
    auto c = std::invoke(of_c, items[2]);
    return std::tuple{std::move(a), std::move(b), std::move(c)};
}
template <typename FA, typename FB, typename FC, typename A, typename B, typename C>
parenlib::Sexp::t sexp_of_t(FA&& of_a, FB&& of_b, FC&& of_c, const t<A, B, C>& x) {
    parenlib::Sexp::t a = std::invoke(of_a, std::get<0>(x));
    parenlib::Sexp::t b = std::invoke(of_b, std::get<1>(x));
    return parenlib::Sexp::list({std::move(a), std::move(b), std::invoke(of_c, std::get<2>(x))});
}
}  // namespace T3

// The pair type of two element descriptions; nothing more.
template <typename S1, typename S2>
struct Make {
    using t = std::pair<typename S1::t, typename S2::t>;
};

// The pair converters of two element descriptions (`t_of_sexp`, `sexp_of_t`).
template <typename S1, typename S2>
struct Sexpable : Make<S1, S2> {
    using typename Make<S1, S2>::t;
    static t t_of_sexp(const parenlib::Sexp::t& s) {
        return T2::detail::read("tuple.ml.Sexpable.t", S1::t_of_sexp, S2::t_of_sexp, s);
    }
    static parenlib::Sexp::t sexp_of_t(const t& p) {
        return T2::sexp_of_t(S1::sexp_of_t, S2::sexp_of_t, p);
    }
};

namespace detail {
// Pairs ordered by their first components, then their second, and hashed as
// (h1 + 65599 * h2) in 30 bits, the second component hashed first.
template <typename S1, typename S2>
struct pair_description : Sexpable<S1, S2> {
    using typename Sexpable<S1, S2>::t;
    static int compare(const t& x, const t& y) {
        return T2::compare(S1::compare, S2::compare, x, y);
    }
    static int64_t hash(const t& p) {
        uint64_t h2 = static_cast<uint64_t>(S2::hash(p.second));
        uint64_t h1 = static_cast<uint64_t>(S1::hash(p.first));
        return static_cast<int64_t>((h1 + 65599 * h2) & 0x3FFFFFFF);
    }
};
}  // namespace detail

// The comparison interface of pairs (operators, `min`, `max`, the comparator, `Map`, `Set`),
// then their converters.
template <typename S1, typename S2>
struct Comparable : plinth::Comparable::Make<detail::pair_description<S1, S2>>, Sexpable<S1, S2> {
    using typename Sexpable<S1, S2>::t;
    using plinth::Comparable::Make<detail::pair_description<S1, S2>>::compare;
};

// The hashing interface of pairs (`Table`, `Hash_set`, `Hash_queue`, `Hash_heap`), then their
// converters.
template <typename S1, typename S2>
struct Hashable_t : plinth::Hashable::Make<detail::pair_description<S1, S2>>, Sexpable<S1, S2> {
    using typename Sexpable<S1, S2>::t;
    using plinth::Hashable::Make<detail::pair_description<S1, S2>>::compare;
    using plinth::Hashable::Make<detail::pair_description<S1, S2>>::hash;
};
template <typename S1, typename S2>
using Hashable = Hashable_t<S1, S2>;

}  // namespace plinth::Tuple
