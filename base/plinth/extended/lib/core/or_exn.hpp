#pragma once

// Results whose error side is an exception: the very type of `Extended_result::Exn_result`,
// so values pass freely between the two modules and every `Result` operation applies. Adds
// the operations that turn a raising computation into such a result, and named forms of the
// operators that keep the result or raise the carried exception.

#include <exception>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/extended/lib/core/extended_result.hpp"
#include "base/plinth/extended/lib/core/monad_functions.hpp"
#include "base/plinth/lib/core/result.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth_extended::Or_exn {

template <typename A>
using t = Extended_result::Exn_result::t<A>;

namespace detail {
using monad = Extended_result::Exn_result::monad;
}  // namespace detail

template <typename A>
auto return_(A&& x) {
    return detail::monad::return_(std::forward<A>(x));
}
template <typename A, typename F>
auto map(const t<A>& r, F&& f) {
    return detail::monad::map(r, std::forward<F>(f));
}
PLINTH_EXTENDED_MONAD_FUNCTIONS()
PLINTH_EXTENDED_MONAD_ALL()

// `Ok` of f(x), or `Error` of whatever f raised, of any kind (an allocation failure included).
template <typename F, typename X>
auto try_with(F&& f, X&& x) -> t<std::decay_t<std::invoke_result_t<F, X>>> {
    try {
        return plinth::Result::Ok(std::invoke(std::forward<F>(f), std::forward<X>(x)));
    } catch (...) {
        // The exception is the result.
        return plinth::Result::Error(std::current_exception());
    }
}

// f(x) as it returns it (an `Or_exn::t`), or `Error` of whatever f raised.
template <typename F, typename X>
auto try_with_bind(F&& f, X&& x) -> std::decay_t<std::invoke_result_t<F, X>> {
    try {
        return std::invoke(std::forward<F>(f), std::forward<X>(x));
    } catch (...) {
        // The exception is the result.
        return plinth::Result::Error(std::current_exception());
    }
}

// `Error` of `Failure` carrying the message; raises nothing. Converts to any `t`.
inline plinth::Result::error_tag<std::exception_ptr> failwith(const std::string& message) {
    return plinth::Result::fail(std::make_exception_ptr(parenlib::Failure(message)));
}

// The operators `>>|?`, `>>=?`, `>>|!` and `>>=!` by name. Exceptions of `f` pass through.
namespace Infix {
// `>>|?`: `map`.
template <typename A, typename F>
auto map(const t<A>& r, F&& f) {
    return Or_exn::map(r, std::forward<F>(f));
}
// `>>=?`: `bind`.
template <typename A, typename F>
auto bind(const t<A>& r, F&& f) {
    return Or_exn::bind(r, std::forward<F>(f));
}
// `>>|!`: f's value as it returns it; an `Error` raises its exception without calling f.
template <typename A, typename F>
auto map_exn(const t<A>& r, F&& f) -> std::invoke_result_t<F, const A&> {
    if (r.is_error()) {
        std::rethrow_exception(r.error_value());
    }
    return std::invoke(std::forward<F>(f), r.ok_value());
}
// `>>=!`: the `Ok` value of `bind`; its `Error`, from either side, raises the exception.
template <typename A, typename F>
auto bind_exn(const t<A>& r, F&& f) {
    return Extended_result::Exn_result::ok(Or_exn::bind(r, std::forward<F>(f)));
}
}  // namespace Infix

}  // namespace plinth_extended::Or_exn
