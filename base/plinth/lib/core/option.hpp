/*
 * Each operation tests `has_value()` and either hands the held value to the caller's function or
 * takes the empty path without calling it. `join`, `ignore`, `all` and `all_ignore` go through
 * `detail::monad`, which is built from this namespace's `bind` and a plain `return_`. Calls
 * between the functions are written `Option::...` because `t` is `std::optional`: an unqualified
 * call would also search `std` and could pick up names such as `std::bind`.
 */
#pragma once

// The optional value, `std::optional<T>`: container and monad operations, defaulting and
// combining, comparison, S-expression conversion, and `value_exn`, which raises a missing
// value as a structured error.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/plinth/lib/core/error.hpp"
#include "base/plinth/lib/core/monad.hpp"
#include "base/plinth/lib/core/result.hpp"
#include "base/plinth/lib/core/source_code_position.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth::Option {

template <typename A>
using t = std::optional<A>;

// Container operations.
template <typename A>
bool mem(const t<A>& o, const A& a) {
    return o.has_value() && a == *o;
}
// `equal` receives the searched value first.
template <typename A, typename Eq>
bool mem(const t<A>& o, const A& a, Eq&& equal) {
    return o.has_value() && std::invoke(equal, a, *o);
}
template <typename A>
int64_t length(const t<A>& o) noexcept {
    return o.has_value() ? 1 : 0;
}
template <typename A>
bool is_empty(const t<A>& o) noexcept {
    return !o.has_value();
}
template <typename A, typename F>
void iter(const t<A>& o, F&& f) {
    if (o.has_value()) {
        std::invoke(f, *o);
    }
}
template <typename A, typename Acc, typename F>
Acc fold(const t<A>& o, Acc init, F&& f) {
    if (o.has_value()) {
        // `init` is moved into the call, so a large accumulator is not copied; `f` returns the
        // next one.
        return std::invoke(f, std::move(init), *o);
    }
    return init;
}
template <typename A, typename F>
bool exists(const t<A>& o, F&& f) {
    return o.has_value() && std::invoke(f, *o);
}
// True for `None`, where `exists` is false: there is no value to fail the test.
template <typename A, typename F>
bool for_all(const t<A>& o, F&& f) {
    return !o.has_value() || std::invoke(f, *o);
}
template <typename A, typename F>
int64_t count(const t<A>& o, F&& f) {
    return Option::exists(o, f) ? 1 : 0;
}
template <typename A, typename F>
t<A> find(const t<A>& o, F&& f) {
    return Option::exists(o, f) ? o : std::nullopt;
}
// `f` must itself return an optional, because `std::nullopt` has to convert to its result type.
template <typename A, typename F>
auto find_map(const t<A>& o, F&& f) -> std::invoke_result_t<F, const A&> {
    if (o.has_value()) {
        return std::invoke(f, *o);
    }
    return std::nullopt;
}
template <typename A>
std::vector<A> to_list(const t<A>& o) {
    // The braces select the initializer-list constructor: for an `int` value 5 this gives one
    // element, 5, where parentheses would give five zeros.
    return o.has_value() ? std::vector<A>{*o} : std::vector<A>{};
}
template <typename A>
std::vector<A> to_array(const t<A>& o) {
    return Option::to_list(o);
}

// Monad operations.
template <typename A, typename F>
auto bind(const t<A>& o, F&& f) -> std::invoke_result_t<F, const A&> {
    if (o.has_value()) {
        return std::invoke(f, *o);
    }
    return std::nullopt;
}
// The type is decayed because an optional cannot hold a reference: an `int&` argument gives a
// `t<int>` with a copy.
template <typename A>
t<std::decay_t<A>> return_(A&& a) {
    return std::forward<A>(a);
}
// The result of `f` is wrapped once more, whatever it is. An `f` that returns an empty optional
// therefore gives a `Some` holding `None`, not `None`; use `bind` to avoid the extra layer.
template <typename A, typename F>
auto map(const t<A>& o, F&& f) -> t<std::invoke_result_t<F, const A&>> {
    if (o.has_value()) {
        return std::invoke(f, *o);
    }
    return std::nullopt;
}
namespace detail {
struct monad_basis {
    template <typename A, typename F>
    static auto bind(const t<A>& o, F&& f) {
        // The qualification is needed: a plain `bind` would find this member itself instead of the
        // namespace's function.
        return Option::bind(o, std::forward<F>(f));
    }
    template <typename A>
    static t<A> return_(A x) {
        return x;
    }
};
using monad = Monad::Make<std::optional, monad_basis>;
}  // namespace detail
template <typename A>
t<A> join(const t<t<A>>& o) {
    return detail::monad::join(o);
}
template <typename A>
t<unit> ignore(const t<A>& o) {
    return detail::monad::ignore(o);
}
// The values in order, or `None` at the first `None`.
template <typename A>
t<std::vector<A>> all(const std::vector<t<A>>& os) {
    return detail::monad::all(os);
}
inline t<unit> all_ignore(const std::vector<t<unit>>& os) {
    return detail::monad::all_ignore(os);
}
// `o >>= f` is `bind(o, f)`, `o | f` is `map(o, f)`.
namespace Monad_infix {
// `>>=` groups from the right in C++, so a chain needs parentheses: `(o >>= f) >>= g`. `|` groups
// from the left and binds tighter, so `o | f | g` maps twice as written. Callers must bring this
// namespace into scope, as lookup through `std::optional` does not reach it.
template <typename A, typename F>
auto operator>>=(const t<A>& o, F&& f) {
    return Option::bind(o, std::forward<F>(f));
}
template <typename A, typename F>
auto operator|(const t<A>& o, F&& f) {
    return Option::map(o, std::forward<F>(f));
}
}  // namespace Monad_infix

template <typename A>
bool is_none(const t<A>& o) noexcept {
    return !o.has_value();
}
template <typename A>
bool is_some(const t<A>& o) noexcept {
    return o.has_value();
}
// f x for `Some` x, the default for `None`.
template <typename A, typename D, typename F>
D value_map(const t<A>& o, D default_, F&& f) {
    // The result has the type of the default, to which f's answer is converted: with default 0 and
    // an `f` returning 2.5 the answer is 2.
    if (o.has_value()) {
        return std::invoke(f, *o);
    }
    return default_;
}
template <typename A, typename B, typename F>
auto map2(const t<A>& a, const t<B>& b, F&& f) -> t<std::invoke_result_t<F, const A&, const B&>> {
    if (a.has_value() && b.has_value()) {
        return std::invoke(f, *a, *b);
    }
    return std::nullopt;
}
// `f` is const, so the function it holds is invoked as const; a `mutable` lambda does not fit here
// or in `apply`. `x` is forwarded only when there is a function to take it.
template <typename X, typename F>
void call(X&& x, const t<F>& f) {
    if (f.has_value()) {
        std::invoke(*f, std::forward<X>(x));
    }
}
template <typename X, typename F>
auto apply(X&& x, const t<F>& f) -> t<std::invoke_result_t<const F&, X&&>> {
    if (f.has_value()) {
        return std::invoke(*f, std::forward<X>(x));
    }
    return std::nullopt;
}
// The default is an ordinary argument, so the caller computes it even when `o` holds a value.
template <typename A>
A value(const t<A>& o, A default_) {
    return o.has_value() ? *o : default_;
}

// Each field may be left out, and `detail::raise_none` chooses the form of the error from those
// that are set. They are read only when the value is missing.
struct value_exn_options {
    std::optional<Source_code_position::t> here = std::nullopt;
    std::optional<Error::t> error = std::nullopt;
    std::optional<std::string> message = std::nullopt;
};
namespace detail {
[[noreturn]] void raise_none(value_exn_options options);
}
// x for `Some` x; for `None` raises `Info::Exn` with an error built from the options.
template <typename A>
const A& value_exn(const t<A>& o, value_exn_options options = {}) {
    if (!o.has_value()) {
        detail::raise_none(std::move(options));
    }
    // The reference points into `o`, so it is valid only while `o` lives and keeps its value; copy
    // the result when `o` is a temporary.
    return *o;
}

template <typename A, typename Eq>
bool equal(Eq&& eq, const t<A>& a, const t<A>& b) {
    if (a.has_value() && b.has_value()) {
        return std::invoke(eq, *a, *b);
    }
    // At least one side is empty here, so they are equal only when both are; `eq` is not called.
    return a.has_value() == b.has_value();
}
template <typename A>
t<std::decay_t<A>> some(A&& a) {
    return std::forward<A>(a);
}
template <typename A, typename B>
t<std::pair<A, B>> both(const t<A>& a, const t<B>& b) {
    if (a.has_value() && b.has_value()) {
        return std::pair<A, B>(*a, *b);
    }
    return std::nullopt;
}
// `a` wins when both hold values. Both arguments are already computed, so `b` is no lazy fallback.
template <typename A>
t<A> first_some(const t<A>& a, const t<A>& b) {
    return a.has_value() ? a : b;
}
template <typename A>
t<std::decay_t<A>> some_if(bool cond, A&& a) {
    if (cond) {
        // `a` is moved from only when `cond` holds; otherwise an rvalue argument is left
        // untouched.
        return std::forward<A>(a);
    }
    return std::nullopt;
}
// `o` when it holds a value satisfying f, else `None`.
template <typename A, typename F>
t<A> filter(const t<A>& o, F&& f) {
    return Option::exists(o, f) ? o : std::nullopt;
}
// `Some` of the thunk's value; `None` when it raises anything.
template <typename F>
auto try_with(F&& f) -> t<std::invoke_result_t<F>> {
    try {
        // The result is also put into the optional inside the `try`, so an exception from its copy
        // or move gives `None` too.
        return std::invoke(std::forward<F>(f));
    } catch (...) {
        // Every failure means "no value".
        return std::nullopt;
    }
}
// `None` before `Some`; two values by `cmp`.
template <typename A, typename Cmp>
int compare(Cmp&& cmp, const t<A>& a, const t<A>& b) {
    if (a.has_value() && b.has_value()) {
        return std::invoke(cmp, *a, *b);
    }
    if (a.has_value() == b.has_value()) {
        // Two present values were handled above, so equal flags mean that both are empty. With one
        // side empty, `None` against `Some` 3 gives -1 and the reverse gives 1.
        return 0;
    }
    return a.has_value() ? 1 : -1;
}

// `None` is (), `Some` x is (x).
template <typename A, typename F>
parenlib::Sexp::t sexp_of_t(F&& sexp_of_a, const t<A>& o) {
    return parenlib::Conv::sexp_of_option(std::forward<F>(sexp_of_a), o);
}
// Reads (), None, none, (x), (Some x) and (some x).
template <typename A, typename R>
t<A> t_of_sexp(R&& a_of_sexp, const parenlib::Sexp::t& s) {
    auto read = parenlib::Conv::option_of_sexp(std::forward<R>(a_of_sexp), s);
    if (!read.has_value()) {
        return std::nullopt;
    }
    // `A` cannot be deduced from the arguments, so callers name it, and the value read is
    // converted to it explicitly.
    return A(*std::move(read));
}

}  // namespace plinth::Option
