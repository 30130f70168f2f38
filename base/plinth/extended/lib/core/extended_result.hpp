#pragma once

// Monads over results: on the Ok side, on the Error side, and for results whose error is an
// exception.

#include <exception>
#include <utility>

#include "base/plinth/extended/lib/core/extended_monad.hpp"
#include "base/plinth/extended/lib/core/monad_functions.hpp"
#include "base/plinth/lib/core/result.hpp"
#include "base/sexp/core/exn_converter.hpp"

namespace plinth_extended::Extended_result {

namespace detail {
struct ok_basis {
    template <typename A, typename E, typename F>
    static auto bind(const plinth::Result::t<A, E>& r, F&& f) {
        return plinth::Result::bind(r, std::forward<F>(f));
    }
    template <typename A, typename E>
    static plinth::Result::t<A, E> return_(A x) {
        return plinth::Result::Ok(std::move(x));
    }
};

// A result seen with its error payload as the monad's value.
template <typename A, typename E>
using error_first = plinth::Result::t<E, A>;

struct error_basis {
    // f on the Error payload; an Ok result unchanged.
    template <typename A, typename E, typename F>
    static auto bind(const plinth::Result::t<E, A>& r, F&& f) -> std::invoke_result_t<F, const A&> {
        if (r.is_error()) {
            return f(r.error_value());
        }
        return plinth::Result::Ok(r.ok_value());
    }
    template <typename A, typename E>
    static plinth::Result::t<E, A> return_(A x) {
        return plinth::Result::Error(std::move(x));
    }
};

template <typename A>
using exn_result = plinth::Result::t<A, std::exception_ptr>;

struct exn_basis {
    template <typename A, typename F>
    static auto bind(const exn_result<A>& r, F&& f) {
        return plinth::Result::bind(r, std::forward<F>(f));
    }
    template <typename A>
    static exn_result<A> return_(A x) {
        return plinth::Result::Ok(std::move(x));
    }
};
}  // namespace detail

using Ok_monad = Extended_monad::Make2<plinth::Result::t, detail::ok_basis>;
using Error_monad = Extended_monad::Make2<detail::error_first, detail::error_basis>;

namespace Exn_result {
template <typename A>
using t = detail::exn_result<A>;
using monad = Extended_monad::Make<detail::exn_result, detail::exn_basis>;
namespace detail {
using monad = Exn_result::monad;
}  // namespace detail

// (Ok payload) or (Error exception).
template <typename A, typename F>
parenlib::Sexp::t sexp_of_t(F&& conv, const t<A>& r) {
    return plinth::Result::sexp_of_t(
        std::forward<F>(conv),
        [](const std::exception_ptr& e) { return parenlib::Conv::sexp_of_exn(e); }, r);
}

// The monad's operations at the module's own level: `r >>= f` is `bind(r, f)`, `r | f` is
// `map(r, f)` (`>>|`); `Monad_infix` holds the two operators again.
template <typename A>
auto return_(A&& x) {
    return monad::return_(std::forward<A>(x));
}
template <typename A, typename F>
auto map(const t<A>& r, F&& f) {
    return monad::map(r, std::forward<F>(f));
}
PLINTH_EXTENDED_MONAD_FUNCTIONS()
PLINTH_EXTENDED_MONAD_ALL()
using Monad_infix::operator>>=;
using Monad_infix::operator|;

// The Ok payload; an Error raises its exception itself.
template <typename A>
A ok(const t<A>& r) {
    if (r.is_error()) {
        std::rethrow_exception(r.error_value());
    }
    return r.ok_value();
}
}  // namespace Exn_result

}  // namespace plinth_extended::Extended_result
