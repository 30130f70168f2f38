#pragma once

// The result of operations that can fail in ordinary use: `Ok` of a value or `Error` of an
// `Error::t`. The builders of errors (`error`, `error_string`, `of_exn`, `unimplemented`)
// return an error case that converts to any `t<A>`.

#include <exception>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/plinth/lib/core/error.hpp"
#include "base/plinth/lib/core/result.hpp"

namespace plinth::Or_error {

template <typename A>
using t = Result::t<A, Error::t>;
using error_case = Result::error_tag<Error::t>;

// The monad operations of results.
namespace Monad_infix = Result::Monad_infix;
using Result::all;
using Result::all_ignore;
using Result::bind;
using Result::ignore;
using Result::join;
using Result::map;
using Result::return_;

struct try_with_options {
    // Attach the backtrace the exception recorded when it was created.
    bool backtrace = false;
};
// `Ok` of f's value, or the `Error` of `Info::of_exn` of any exception f raises (`Info::Exn`
// included: without a backtrace its very info comes back).
template <typename F>
auto try_with(try_with_options options, F&& f) -> t<std::invoke_result_t<F>>;
template <typename F>
auto try_with(F&& f) -> t<std::invoke_result_t<F>> {
    return try_with({}, std::forward<F>(f));
}
// As `try_with`, for a function that returns an `Or_error::t`; the two layers are joined.
template <typename F>
auto try_with_join(try_with_options options, F&& f) -> std::invoke_result_t<F>;
template <typename F>
auto try_with_join(F&& f) -> std::invoke_result_t<F> {
    return try_with_join({}, std::forward<F>(f));
}

// The value of an `Ok`; raises `Info::Exn` carrying the error of an `Error`.
template <typename A>
A ok_exn(t<A> r) {
    if (r.is_error()) {
        Error::raise(r.error_value());
    }
    return std::move(r).ok_value();
}

// `Error` of `Info::of_exn(e, options)`.
error_case of_exn(const std::exception_ptr& e, Info::of_exn_options options = {});
// `Ok` values unchanged; an exception becomes `Error` of `Info::of_exn` of it.
template <typename A>
t<A> of_exn_result(const Result::t<A, std::exception_ptr>& r) {
    if (r.is_ok()) {
        return Result::Ok(r.ok_value());
    }
    return Or_error::of_exn(r.error_value());
}
// `Error` of `Info::create(message, value, sexp_of)`.
template <typename V, typename F>
error_case error(std::string message, V value, F sexp_of) {
    return Result::Error(Info::create(std::move(message), std::move(value), std::move(sexp_of)));
}
// `Error` of `Info::of_string(text)`.
error_case error_string(std::string text);
// `Error` rendering as "unimplemented: <name>" and (unimplemented <name>).
error_case unimplemented(std::string name);

// `Ok` of all values in order when every element is `Ok`, else `Error` of the list of all
// the errors, in order.
template <typename A>
t<std::vector<A>> combine_errors(const std::vector<t<A>>& rs);
t<unit> combine_errors_unit(const std::vector<t<unit>>& rs);

// (Ok v) or (Error e), e being the error's human S-expression; any S-expression reads back
// as an error.
template <typename A, typename F>
parenlib::Sexp::t sexp_of_t(F&& sexp_of_a, const t<A>& r) {
    return Result::sexp_of_t(std::forward<F>(sexp_of_a), Info::sexp_of_t, r);
}
template <typename A, typename R>
t<A> t_of_sexp(R&& a_of_sexp, const parenlib::Sexp::t& s) {
    return Result::t_of_sexp<A, Error::t>(std::forward<R>(a_of_sexp), Info::t_of_sexp, s);
}

// ---- implementation ----

template <typename F>
auto try_with(try_with_options options, F&& f) -> t<std::invoke_result_t<F>> {
    try {
        return Result::Ok(std::invoke(std::forward<F>(f)));
    } catch (...) {
        // Every exception becomes the error.
        Info::of_exn_options o;
        if (options.backtrace) {
            o.backtrace = Info::Get{};
        }
        return Or_error::of_exn(std::current_exception(), std::move(o));
    }
}

template <typename F>
auto try_with_join(try_with_options options, F&& f) -> std::invoke_result_t<F> {
    return Result::join(try_with(options, std::forward<F>(f)));
}

template <typename A>
t<std::vector<A>> combine_errors(const std::vector<t<A>>& rs) {
    std::vector<A> values;
    std::vector<Error::t> errors;
    for (const t<A>& r : rs) {
        if (r.is_ok()) {
            values.push_back(r.ok_value());
        } else {
            errors.push_back(r.error_value());
        }
    }
    if (errors.empty()) {
        return Result::Ok(std::move(values));
    }
    return Result::Error(Info::of_list(std::move(errors)));
}

}  // namespace plinth::Or_error
