#pragma once

// A success (`Ok`) or an error (`Error`): the return type of every operation that can fail in
// ordinary use without raising. Case 0 is `Ok`, case 1 `Error`; the S-expression form is the
// stable version 1: (Ok v) and (Error e).
//
// Build values with `Result::Ok(x)` and `Result::Error(e)`, which convert to any `t` whose side
// can hold them. Operations that return "t unchanged" return an equal value.

#include <cassert>
#include <concepts>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/lib/core/monad.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/format.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth {
// The value of computations that yield nothing.
using unit = std::monostate;
}  // namespace plinth

namespace plinth::Result {

// The case creators: `Ok(x)` converts to any `t<A, B>` with A constructible from x.
template <typename V>
struct ok_tag {
    V value;
};
template <typename E>
struct error_tag {
    E value;
};

template <typename V>
ok_tag<std::decay_t<V>> Ok(V&& v) {
    return {std::forward<V>(v)};
}
template <typename E>
error_tag<std::decay_t<E>> Error(E&& e) {
    return {std::forward<E>(e)};
}

template <typename A, typename B>
class t {
public:
    using ok_type = A;
    using error_type = B;

    template <typename V>
    requires std::constructible_from<A, V&&> t(ok_tag<V> v)
        : v_(std::in_place_index<0>, std::move(v.value)) {}
    template <typename E>
    requires std::constructible_from<B, E&&> t(error_tag<E> e)
        : v_(std::in_place_index<1>, std::move(e.value)) {}

    bool is_ok() const noexcept { return v_.index() == 0; }
    bool is_error() const noexcept { return v_.index() == 1; }

    // Requires: is_ok().
    const A& ok_value() const& noexcept { return *std::get_if<0>(&v_); }
    A& ok_value() & noexcept { return *std::get_if<0>(&v_); }
    A&& ok_value() && noexcept { return std::move(*std::get_if<0>(&v_)); }
    // Requires: is_error().
    const B& error_value() const& noexcept { return *std::get_if<1>(&v_); }
    B& error_value() & noexcept { return *std::get_if<1>(&v_); }
    B&& error_value() && noexcept { return std::move(*std::get_if<1>(&v_)); }

    bool operator==(const t&) const = default;

private:
    std::variant<A, B> v_;
};

// The two sides of a partition: `Fst` carries successes, `Snd` errors.
template <typename A>
struct Fst {
    A value;
    bool operator==(const Fst&) const = default;
};
template <typename B>
struct Snd {
    B value;
    bool operator==(const Snd&) const = default;
};

inline const ok_tag<unit> ok_unit{};

// `Ok(x)` and `Error(e)` under their monad names.
template <typename V>
auto return_(V&& v) {
    return Ok(std::forward<V>(v));
}
template <typename E>
auto fail(E&& e) {
    return Error(std::forward<E>(e));
}
// `Error` of `fmt` filled with `args` (see parenlib::format).
template <typename... Args>
error_tag<std::string> failf(std::string_view fmt, const Args&... args) {
    return {parenlib::format(fmt, args...)};
}

// 0 when `a` and `b` are the same object; any `Ok` before any `Error`; otherwise the payloads'
// comparison.
template <typename A, typename B, typename CmpA, typename CmpB>
int compare(CmpA&& cmp_a, CmpB&& cmp_b, const t<A, B>& a, const t<A, B>& b);

// f x for `Ok` x, else the same error.
template <typename A, typename B, typename F>
auto bind(const t<A, B>& r, F&& f) -> std::invoke_result_t<F, const A&>;
template <typename A, typename B, typename F>
auto map(const t<A, B>& r, F&& f) -> t<std::invoke_result_t<F, const A&>, B>;
template <typename A, typename B, typename F>
auto map_error(const t<A, B>& r, F&& f) -> t<A, std::invoke_result_t<F, const B&>>;

template <typename A, typename B>
bool is_ok(const t<A, B>& r) noexcept {
    return r.is_ok();
}
template <typename A, typename B>
bool is_error(const t<A, B>& r) noexcept {
    return r.is_error();
}
template <typename A, typename B>
std::optional<A> ok(const t<A, B>& r);
template <typename A, typename B>
std::optional<B> error(const t<A, B>& r);
template <typename A, typename B, typename F>
void iter(const t<A, B>& r, F&& f);
template <typename A, typename B, typename F>
void iter_error(const t<A, B>& r, F&& f);
// Applies the held function to x when there is one.
template <typename F, typename B, typename X>
void call(const t<F, B>& r, X&& x);
// `Ok` of the held function applied to x, else the same error.
template <typename F, typename B, typename X>
auto apply(const t<F, B>& r, X&& x) -> t<std::invoke_result_t<const F&, X&&>, B>;
template <typename A, typename B>
std::variant<Fst<A>, Snd<B>> ok_fst(const t<A, B>& r);
// The value of an `Ok`; rethrows the held exception of an `Error`.
template <typename A>
A ok_exn(t<A, std::exception_ptr> r);
// The value of an `Ok`; raises `Failure` with the held text of an `Error`.
template <typename A>
A ok_or_failwith(t<A, std::string> r);

template <typename A, typename E>
t<A, std::decay_t<E>> of_option(std::optional<A> o, E&& error);
template <typename E>
t<unit, std::decay_t<E>> ok_if_true(bool b, E&& error);
// `Ok` of f's value, or `Error` of any exception f raises.
template <typename F>
auto try_with(F&& f) -> t<std::invoke_result_t<F>, std::exception_ptr>;
// Both `Ok`: `Ok (ok_join a b)`; both `Error`: `Error (err_join ea eb)`; else the one error.
template <typename A, typename B, typename OkJoin, typename ErrJoin>
t<A, B> combine(const t<A, B>& a, const t<A, B>& b, OkJoin&& ok_join, ErrJoin&& err_join);

// Monad operations.
template <typename A, typename B>
t<A, B> join(const t<t<A, B>, B>& r);
template <typename A, typename B>
t<unit, B> ignore(const t<A, B>& r);
// The values in order, or the first error met (later elements are not looked at).
template <typename A, typename B>
t<std::vector<A>, B> all(const std::vector<t<A, B>>& rs);
template <typename B>
t<unit, B> all_ignore(const std::vector<t<unit, B>>& rs);

// `r >>= f` is `bind(r, f)`, `r | f` is `map(r, f)`; bring them in with
// `using namespace Result::Monad_infix;`.
namespace Monad_infix {
template <typename A, typename B, typename F>
auto operator>>=(const t<A, B>& r, F&& f) {
    return Result::bind(r, std::forward<F>(f));
}
template <typename A, typename B, typename F>
auto operator|(const t<A, B>& r, F&& f) {
    return Result::map(r, std::forward<F>(f));
}
}  // namespace Monad_infix

// (Ok v) or (Error e).
template <typename A, typename B, typename FA, typename FB>
parenlib::Sexp::t sexp_of_t(FA&& sexp_of_a, FB&& sexp_of_b, const t<A, B>& r);
// Reads (Ok v), (ok v), (Error e) or (error e); conversion errors carry the whole input.
template <typename A, typename B, typename RA, typename RB>
t<A, B> t_of_sexp(RA&& a_of_sexp, RB&& b_of_sexp, const parenlib::Sexp::t& s);

// The stable version 1 of the type and its forms.
namespace Stable::V1 {
template <typename A, typename B>
using t = Result::t<A, B>;
using Result::compare;
using Result::sexp_of_t;
using Result::t_of_sexp;
}  // namespace Stable::V1

// ---- implementation ----

namespace detail {
// The tag of `s` when it is a list headed by a known tag with the wrong number of arguments,
// else raises the reader's error for `s`. Returns 0 for Ok, 1 for Error.
int sum_tag_of_sexp(const parenlib::Sexp::t& s);
[[noreturn]] void raise_failure(const std::string& message);
}  // namespace detail

template <typename A, typename B, typename CmpA, typename CmpB>
int compare(CmpA&& cmp_a, CmpB&& cmp_b, const t<A, B>& a, const t<A, B>& b) {
    if (&a == &b) {
        return 0;
    }
    if (a.is_ok() != b.is_ok()) {
        return a.is_ok() ? -1 : 1;
    }
    return a.is_ok() ? cmp_a(a.ok_value(), b.ok_value()) : cmp_b(a.error_value(), b.error_value());
}

template <typename A, typename B, typename F>
auto bind(const t<A, B>& r, F&& f) -> std::invoke_result_t<F, const A&> {
    if (r.is_ok()) {
        return std::invoke(std::forward<F>(f), r.ok_value());
    }
    return Error(r.error_value());
}

template <typename A, typename B, typename F>
auto map(const t<A, B>& r, F&& f) -> t<std::invoke_result_t<F, const A&>, B> {
    if (r.is_ok()) {
        return Ok(std::invoke(std::forward<F>(f), r.ok_value()));
    }
    return Error(r.error_value());
}

template <typename A, typename B, typename F>
auto map_error(const t<A, B>& r, F&& f) -> t<A, std::invoke_result_t<F, const B&>> {
    if (r.is_ok()) {
        return Ok(r.ok_value());
    }
    return Error(std::invoke(std::forward<F>(f), r.error_value()));
}

template <typename A, typename B>
std::optional<A> ok(const t<A, B>& r) {
    return r.is_ok() ? std::optional<A>(r.ok_value()) : std::nullopt;
}

template <typename A, typename B>
std::optional<B> error(const t<A, B>& r) {
    return r.is_error() ? std::optional<B>(r.error_value()) : std::nullopt;
}

template <typename A, typename B, typename F>
void iter(const t<A, B>& r, F&& f) {
    if (r.is_ok()) {
        std::invoke(std::forward<F>(f), r.ok_value());
    }
}

template <typename A, typename B, typename F>
void iter_error(const t<A, B>& r, F&& f) {
    if (r.is_error()) {
        std::invoke(std::forward<F>(f), r.error_value());
    }
}

template <typename F, typename B, typename X>
void call(const t<F, B>& r, X&& x) {
    if (r.is_ok()) {
        std::invoke(r.ok_value(), std::forward<X>(x));
    }
}

template <typename F, typename B, typename X>
auto apply(const t<F, B>& r, X&& x) -> t<std::invoke_result_t<const F&, X&&>, B> {
    if (r.is_ok()) {
        return Ok(std::invoke(r.ok_value(), std::forward<X>(x)));
    }
    return Error(r.error_value());
}

template <typename A, typename B>
std::variant<Fst<A>, Snd<B>> ok_fst(const t<A, B>& r) {
    if (r.is_ok()) {
        return Fst<A>{r.ok_value()};
    }
    return Snd<B>{r.error_value()};
}

template <typename A>
A ok_exn(t<A, std::exception_ptr> r) {
    if (r.is_error()) {
        std::rethrow_exception(r.error_value());
    }
    return std::move(r).ok_value();
}

template <typename A>
A ok_or_failwith(t<A, std::string> r) {
    if (r.is_error()) {
        detail::raise_failure(r.error_value());
    }
    return std::move(r).ok_value();
}

template <typename A, typename E>
t<A, std::decay_t<E>> of_option(std::optional<A> o, E&& error) {
    if (o.has_value()) {
        return Ok(std::move(*o));
    }
    return Error(std::forward<E>(error));
}

template <typename E>
t<unit, std::decay_t<E>> ok_if_true(bool b, E&& error) {
    if (b) {
        return ok_unit;
    }
    return Error(std::forward<E>(error));
}

template <typename F>
auto try_with(F&& f) -> t<std::invoke_result_t<F>, std::exception_ptr> {
    try {
        return Ok(std::invoke(std::forward<F>(f)));
    } catch (...) {
        // Every exception is the error value.
        return Error(std::current_exception());
    }
}

template <typename A, typename B, typename OkJoin, typename ErrJoin>
t<A, B> combine(const t<A, B>& a, const t<A, B>& b, OkJoin&& ok_join, ErrJoin&& err_join) {
    if (a.is_ok() && b.is_ok()) {
        return Ok(std::invoke(std::forward<OkJoin>(ok_join), a.ok_value(), b.ok_value()));
    }
    if (a.is_error() && b.is_error()) {
        return Error(
            std::invoke(std::forward<ErrJoin>(err_join), a.error_value(), b.error_value()));
    }
    return a.is_error() ? a : b;
}

namespace detail {
struct monad_basis {
    template <typename A, typename B, typename F>
    static auto bind(const t<A, B>& r, F&& f) {
        return Result::bind(r, std::forward<F>(f));
    }
    template <typename A, typename B>
    static t<A, B> return_(A x) {
        return Ok(std::move(x));
    }
};
using monad = Monad::Make2<t, monad_basis>;
}  // namespace detail

template <typename A, typename B>
t<A, B> join(const t<t<A, B>, B>& r) {
    return detail::monad::join(r);
}

template <typename A, typename B>
t<unit, B> ignore(const t<A, B>& r) {
    return detail::monad::ignore(r);
}

template <typename A, typename B>
t<std::vector<A>, B> all(const std::vector<t<A, B>>& rs) {
    return detail::monad::all(rs);
}

template <typename B>
t<unit, B> all_ignore(const std::vector<t<unit, B>>& rs) {
    return detail::monad::all_ignore(rs);
}

template <typename A, typename B, typename FA, typename FB>
parenlib::Sexp::t sexp_of_t(FA&& sexp_of_a, FB&& sexp_of_b, const t<A, B>& r) {
    using parenlib::Sexp::atom;
    if (r.is_ok()) {
        return parenlib::Sexp::list({atom("Ok"), std::invoke(sexp_of_a, r.ok_value())});
    }
    return parenlib::Sexp::list({atom("Error"), std::invoke(sexp_of_b, r.error_value())});
}

template <typename A, typename B, typename RA, typename RB>
t<A, B> t_of_sexp(RA&& a_of_sexp, RB&& b_of_sexp, const parenlib::Sexp::t& s) {
    const parenlib::Sexp::t& arg = s.items()[1];
    if (detail::sum_tag_of_sexp(s) == 0) {
        return Ok(A(std::invoke(a_of_sexp, arg)));
    }
    return Error(B(std::invoke(b_of_sexp, arg)));
}

}  // namespace plinth::Result
