#pragma once

// One value per order direction: a buy value and a sell value of one element type. The access
// tag (plinth::Common::read_write, read_only, immutable) is a type parameter with no run-time
// data: only read-write pairs have the writing operations. Every operation that returns a pair
// returns a new one; the writing operations change the pair they are given.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/plinth/lib/prelude/common.hpp"
#include "base/sexp/core/sexp.hpp"
#include "domain/market/dir.hpp"

namespace tolvar::Dirpair {

using plinth::Common::immutable;
using plinth::Common::read_only;
using plinth::Common::read_write;

template <typename A, typename Access>
class any;

namespace detail {
struct writer;
// The record form ((buy X) (sell Y)) read into its two sides, in either order, with the
// record reader's messages under `location`.
std::pair<parenlib::Sexp::t, parenlib::Sexp::t> sides_of_sexp(std::string_view location,
                                                              const parenlib::Sexp::t& s);
parenlib::Sexp::t sexp_of_sides(parenlib::Sexp::t buy, parenlib::Sexp::t sell);
inline constexpr std::string_view any_location = "dirpair.any";
inline constexpr std::string_view stable_location = "dirpair.Stable.V1.t";
}  // namespace detail

template <typename A, typename Access>
class any {
public:
    using element = A;
    using access = Access;
    any(A buy, A sell) : buy_(std::move(buy)), sell_(std::move(sell)) {}
    const A& buy() const { return buy_; }
    const A& sell() const { return sell_; }

private:
    friend struct detail::writer;
    A buy_;
    A sell_;
};

namespace detail {
struct writer {
    template <typename A>
    static A& side(any<A, read_write>& p, Dir::t d) {
        return d == Dir::t::Buy ? p.buy_ : p.sell_;
    }
};
}  // namespace detail

namespace Immutable {
template <typename A>
using t = any<A, immutable>;
}
namespace Read_only {
template <typename A>
using t = any<A, read_only>;
}
namespace Read_write {
template <typename A>
using t = any<A, read_write>;
}
template <typename A>
using t = Immutable::t<A>;

// Building. The access of a new pair is named first: create<read_write>(1, 2).
template <typename Access = immutable, typename A>
any<A, Access> create(A buy, A sell) {
    return any<A, Access>(std::move(buy), std::move(sell));
}
template <typename Access = immutable, typename A>
any<A, Access> create_both(const A& v) {
    return any<A, Access>(v, v);
}
// f(Sell) runs first.
template <typename Access = immutable, typename F>
auto create_fn(F&& f) {
    auto sell = f(Dir::t::Sell);
    auto buy = f(Dir::t::Buy);
    return any<decltype(buy), Access>(std::move(buy), std::move(sell));
}
// `same` on d's side, `other` on the opposite side.
template <typename Access = immutable, typename A>
any<A, Access> create_with_dir(Dir::t d, A other, A same) {
    if (d == Dir::t::Buy) {
        return any<A, Access>(std::move(same), std::move(other));
    }
    return any<A, Access>(std::move(other), std::move(same));
}

template <typename A, typename Access>
const A& get(const any<A, Access>& p, Dir::t d) {
    return d == Dir::t::Buy ? p.buy() : p.sell();
}
template <typename A, typename Access>
const A& buy(const any<A, Access>& p) {
    return p.buy();
}
template <typename A, typename Access>
const A& sell(const any<A, Access>& p) {
    return p.sell();
}

// The same pair object is 0 without asking `cmp`; else buy values first, then sell values.
template <typename Cmp, typename A, typename Access>
int compare(Cmp&& cmp, const any<A, Access>& a, const any<A, Access>& b) {
    if (&a == &b) {
        return 0;
    }
    const int c = cmp(a.buy(), b.buy());
    return c != 0 ? c : cmp(a.sell(), b.sell());
}
template <typename Cmp, typename A, typename Access>
int compare_any(Cmp&& cmp, const any<A, Access>& a, const any<A, Access>& b) {
    return compare(cmp, a, b);
}

template <typename Eq, typename A, typename Access>
bool equal(Eq&& eq, const any<A, Access>& a, const any<A, Access>& b) {
    return eq(a.buy(), b.buy()) && eq(a.sell(), b.sell());
}

// The container operations, over the two values, buy first.
template <typename A, typename Access, typename Eq = std::equal_to<>>
bool mem(const any<A, Access>& p, const A& v, Eq eq = {}) {
    return eq(p.buy(), v) || eq(p.sell(), v);
}
template <typename A, typename Access>
constexpr int64_t length(const any<A, Access>&) {
    return 2;
}
template <typename A, typename Access>
constexpr bool is_empty(const any<A, Access>&) {
    return false;
}
template <typename A, typename Access, typename F>
void iter(const any<A, Access>& p, F&& f) {
    f(p.buy());
    f(p.sell());
}
template <typename A, typename Access, typename F>
void iteri(const any<A, Access>& p, F&& f) {
    f(Dir::t::Buy, p.buy());
    f(Dir::t::Sell, p.sell());
}
template <typename A, typename Access, typename Acc, typename F>
Acc fold(const any<A, Access>& p, Acc init, F&& f) {
    Acc after_buy = f(std::move(init), p.buy());
    return f(std::move(after_buy), p.sell());
}
template <typename A, typename Access, typename F>
bool exists(const any<A, Access>& p, F&& f) {
    return f(p.buy()) || f(p.sell());
}
template <typename A, typename Access, typename F>
bool for_all(const any<A, Access>& p, F&& f) {
    return f(p.buy()) && f(p.sell());
}
template <typename A, typename Access, typename F>
int64_t count(const any<A, Access>& p, F&& f) {
    return fold(p, int64_t{0}, [&](int64_t n, const A& v) { return f(v) ? n + 1 : n; });
}
template <typename A, typename Access, typename F>
std::optional<A> find(const any<A, Access>& p, F&& f) {
    if (f(p.buy())) {
        return p.buy();
    }
    if (f(p.sell())) {
        return p.sell();
    }
    return std::nullopt;
}
template <typename A, typename Access, typename F>
auto find_map(const any<A, Access>& p, F&& f) {
    auto r = f(p.buy());
    return r ? r : f(p.sell());
}
template <typename A, typename Access>
std::vector<A> to_list(const any<A, Access>& p) {
    return {p.buy(), p.sell()};
}
template <typename A, typename Access>
std::vector<A> to_array(const any<A, Access>& p) {
    return {p.buy(), p.sell()};
}

// New pairs; the access of the result is named first and is immutable by default.
template <typename To = immutable, typename A, typename Access>
any<A, To> copy(const any<A, Access>& p) {
    return any<A, To>(p.buy(), p.sell());
}
template <typename A, typename Access>
any<A, Access> flip(const any<A, Access>& p) {
    return any<A, Access>(p.sell(), p.buy());
}
// The sell side is computed first in map, mapi, map2 and mapi2.
template <typename A, typename Access, typename F>
auto map(const any<A, Access>& p, F&& f) {
    auto sell = f(p.sell());
    auto buy = f(p.buy());
    return any<decltype(buy), Access>(std::move(buy), std::move(sell));
}
template <typename A, typename Access, typename F>
auto mapi(const any<A, Access>& p, F&& f) {
    auto sell = f(Dir::t::Sell, p.sell());
    auto buy = f(Dir::t::Buy, p.buy());
    return any<decltype(buy), Access>(std::move(buy), std::move(sell));
}
template <typename A, typename B, typename Access, typename F>
auto map2(const any<A, Access>& p, const any<B, Access>& q, F&& f) {
    auto sell = f(p.sell(), q.sell());
    auto buy = f(p.buy(), q.buy());
    return any<decltype(buy), Access>(std::move(buy), std::move(sell));
}
template <typename A, typename B, typename Access, typename F>
auto mapi2(const any<A, Access>& p, const any<B, Access>& q, F&& f) {
    auto sell = f(Dir::t::Sell, p.sell(), q.sell());
    auto buy = f(Dir::t::Buy, p.buy(), q.buy());
    return any<decltype(buy), Access>(std::move(buy), std::move(sell));
}
template <typename A, typename Access, typename F>
any<A, Access> map_dir(const any<A, Access>& p, Dir::t d, F&& f) {
    if (d == Dir::t::Buy) {
        return any<A, Access>(f(p.buy()), p.sell());
    }
    return any<A, Access>(p.buy(), f(p.sell()));
}
// `@<`: a new pair whose d side holds the value.
template <typename A, typename Access>
any<A, Access> operator<<(const any<A, Access>& p, std::pair<Dir::t, A> side) {
    if (side.first == Dir::t::Buy) {
        return any<A, Access>(std::move(side.second), p.sell());
    }
    return any<A, Access>(p.buy(), std::move(side.second));
}

// Writing, on read-write pairs only.
template <typename A>
void set(Read_write::t<A>& p, Dir::t d, A v) {
    detail::writer::side(p, d) = std::move(v);
}
template <typename A>
void set_buy(Read_write::t<A>& p, A v) {
    set(p, Dir::t::Buy, std::move(v));
}
template <typename A>
void set_sell(Read_write::t<A>& p, A v) {
    set(p, Dir::t::Sell, std::move(v));
}
template <typename A>
void set_both(Read_write::t<A>& p, const A& v) {
    set(p, Dir::t::Buy, v);
    set(p, Dir::t::Sell, v);
}
template <typename A, typename F>
void replace(Read_write::t<A>& p, Dir::t d, F&& f) {
    A& side = detail::writer::side(p, d);
    side = f(std::as_const(side));
}
// The buy side first: when f raises for Sell, the buy side is already replaced.
template <typename A, typename F>
void replace_both(Read_write::t<A>& p, F&& f) {
    replace(p, Dir::t::Buy, [&](const A& v) { return f(Dir::t::Buy, v); });
    replace(p, Dir::t::Sell, [&](const A& v) { return f(Dir::t::Sell, v); });
}

// S-expression converters: ((buy X) (sell Y)) with the element's converters; the access
// converter of `any` and `Stable.V1` is never called, so the tag is only a type.
template <typename Access = immutable, typename Of_sexp>
auto any_of_sexp(Of_sexp&& of_sexp, const parenlib::Sexp::t& s) {
    auto [b, x] = detail::sides_of_sexp(detail::any_location, s);
    auto buy = of_sexp(b);
    auto sell = of_sexp(x);
    return any<decltype(buy), Access>(std::move(buy), std::move(sell));
}
template <typename Sexp_of, typename A, typename Access>
parenlib::Sexp::t sexp_of_any(Sexp_of&& sexp_of, const any<A, Access>& p) {
    return detail::sexp_of_sides(sexp_of(p.buy()), sexp_of(p.sell()));
}
// The top level's converters are those of `Immutable`.
template <typename Of_sexp>
auto t_of_sexp(Of_sexp&& of_sexp, const parenlib::Sexp::t& s) {
    return any_of_sexp<immutable>(of_sexp, s);
}
template <typename Sexp_of, typename A, typename Access>
parenlib::Sexp::t sexp_of_t(Sexp_of&& sexp_of, const any<A, Access>& p) {
    return sexp_of_any(sexp_of, p);
}

namespace Immutable {
template <typename A>
t<A> create(A buy, A sell) {
    return Dirpair::create<immutable>(std::move(buy), std::move(sell));
}
using Dirpair::compare;
template <typename Of_sexp>
auto t_of_sexp(Of_sexp&& of_sexp, const parenlib::Sexp::t& s) {
    return any_of_sexp<immutable>(of_sexp, s);
}
using Dirpair::sexp_of_t;
}  // namespace Immutable
namespace Read_only {
template <typename A>
t<A> create(A buy, A sell) {
    return Dirpair::create<read_only>(std::move(buy), std::move(sell));
}
using Dirpair::compare;
template <typename Of_sexp>
auto t_of_sexp(Of_sexp&& of_sexp, const parenlib::Sexp::t& s) {
    return any_of_sexp<read_only>(of_sexp, s);
}
using Dirpair::sexp_of_t;
}  // namespace Read_only
namespace Read_write {
template <typename A>
t<A> create(A buy, A sell) {
    return Dirpair::create<read_write>(std::move(buy), std::move(sell));
}
using Dirpair::compare;
template <typename Of_sexp>
auto t_of_sexp(Of_sexp&& of_sexp, const parenlib::Sexp::t& s) {
    return any_of_sexp<read_write>(of_sexp, s);
}
using Dirpair::sexp_of_t;
}  // namespace Read_write

// The frozen converters: the same forms, named "dirpair.Stable.V1.t" in errors.
namespace Stable::V1 {
template <typename A, typename Access>
using t = any<A, Access>;
template <typename Access = immutable, typename Of_sexp>
auto t_of_sexp(Of_sexp&& of_sexp, const parenlib::Sexp::t& s) {
    auto [b, x] = detail::sides_of_sexp(detail::stable_location, s);
    auto buy = of_sexp(b);
    auto sell = of_sexp(x);
    return any<decltype(buy), Access>(std::move(buy), std::move(sell));
}
using Dirpair::compare;
using Dirpair::sexp_of_t;
}  // namespace Stable::V1

// Pairs of a group's elements are a group: zero on both sides, + and - side by side (the sell
// side first). D has `t`, `zero`, `add`, `sub`, `t_of_sexp`, `sexp_of_t`; so has the result.
template <typename D>
struct Group {
    using t = Immutable::t<typename D::t>;
    static t zero() { return create_both<immutable>(D::zero()); }
    static t add(const t& a, const t& b) { return map2(a, b, D::add); }
    static t sub(const t& a, const t& b) { return map2(a, b, D::sub); }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return Immutable::t_of_sexp(D::t_of_sexp, s); }
    static parenlib::Sexp::t sexp_of_t(const t& p) { return sexp_of_any(D::sexp_of_t, p); }
};

// The operator section (`get`, `@<`) and the type-only export section.
namespace Operators {
using Dirpair::get;
using Dirpair::operator<<;
}  // namespace Operators
namespace Export {
template <typename A, typename Access>
using dirpair = any<A, Access>;
}  // namespace Export

}  // namespace tolvar::Dirpair
