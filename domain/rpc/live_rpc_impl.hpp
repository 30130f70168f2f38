#pragma once

// An RPC implementation: a definition's name, version and help joined to a function over the
// caller's context, erased to two functions (context, S-expression) -> `Or_error` of an
// S-expression, one per payload encoding. Implementations are immutable values that handlers
// may share.
//
// Each function decodes its argument, then runs the caller's function, each step under its own
// capture (an exception becomes the result's error, without backtrace), and then encodes the
// output outside both captures: an exception of the output's writer reaches the caller.

#include <functional>
#include <string>
#include <utility>

#include "base/plinth/lib/core/or_error.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/sexp.hpp"
#include "domain/rpc/live_rpc.hpp"
#include "domain/rpc/live_rpc_help.hpp"

namespace tolvar::Live_rpc {

template <typename Ctx>
using erased_fn =
    std::function<plinth::Or_error::t<parenlib::Sexp::t>(const Ctx&, const parenlib::Sexp::t&)>;

template <typename Ctx>
struct impl {
    parenlib::Sexp::t rpc_name;
    version rpc_version;
    // The name in machine form and the definition's help text.
    std::pair<std::string, std::string> live_help;
    // The definition's help page, rendered on each call.
    std::function<std::string()> help;
    bool drop_outer_parens = false;
    // Input and output as S-expressions.
    erased_fn<Ctx> sexp_fn;
    // Input and output as atoms of their binary forms.
    erased_fn<Ctx> bin_fn;
};

namespace Impl {
// `f(context, input)` returns an `Or_error` of the output.
template <typename Ctx, typename I, typename O, typename F>
impl<Ctx> create_err(const t<I, O>& rpc, F f);
// `f(context, input)` returns the output.
template <typename Ctx, typename I, typename O, typename F>
impl<Ctx> create(const t<I, O>& rpc, F f) {
    return create_err<Ctx>(rpc, [f = std::move(f)](const Ctx& c, const I& input) {
        return plinth::Or_error::t<O>(plinth::Result::Ok(f(c, input)));
    });
}
// The implementation over context D: `g(d)` gives the context C first; its `Error` is the
// result and the function is not called. An exception of `g` is not captured.
template <typename D, typename C, typename G>
impl<D> lift(const impl<C>& i, G g);
}  // namespace Impl

namespace detail {
template <typename Ctx, typename I, typename O, typename Decode, typename Encode, typename F>
erased_fn<Ctx> make_fn(Decode decode, Encode encode, F f) {
    return [decode = std::move(decode), encode = std::move(encode), f = std::move(f)](
               const Ctx& c,
               const parenlib::Sexp::t& argument) -> plinth::Or_error::t<parenlib::Sexp::t> {
        plinth::Or_error::t<I> input = plinth::Or_error::try_with([&] { return decode(argument); });
        if (input.is_error()) {
            return plinth::Result::Error(input.error_value());
        }
        plinth::Or_error::t<O> output =
            plinth::Or_error::try_with_join([&] { return f(c, input.ok_value()); });
        if (output.is_error()) {
            return plinth::Result::Error(output.error_value());
        }
        return plinth::Result::Ok(encode(output.ok_value()));
    };
}

template <typename D, typename C, typename G>
erased_fn<D> lift_fn(erased_fn<C> fn, G g) {
    return [fn = std::move(fn), g = std::move(g)](
               const D& d,
               const parenlib::Sexp::t& argument) -> plinth::Or_error::t<parenlib::Sexp::t> {
        plinth::Or_error::t<C> c = g(d);
        if (c.is_error()) {
            return plinth::Result::Error(c.error_value());
        }
        return fn(c.ok_value(), argument);
    };
}
}  // namespace detail

// ---- implementation ----

template <typename Ctx, typename I, typename O, typename F>
impl<Ctx> Impl::create_err(const t<I, O>& rpc, F f) {
    const auto of_sexp_input = [input = rpc.input](const parenlib::Sexp::t& s) {
        return of_sexp(input, s);
    };
    const auto to_sexp_output = [output = rpc.output](const O& v) { return to_sexp(output, v); };
    const auto of_bin_input = [input = rpc.input](const parenlib::Sexp::t& s) {
        return of_bin_sexp(input, s);
    };
    const auto to_bin_output = [output = rpc.output](const O& v) { return to_bin_sexp(output, v); };
    return {rpc.rpc_name,
            rpc.rpc_version,
            {parenlib::Sexp::to_string_mach(rpc.rpc_name), rpc.help},
            [rpc] { return help_string(rpc); },
            rpc.drop_outer_parens,
            detail::make_fn<Ctx, I, O>(of_sexp_input, to_sexp_output, f),
            detail::make_fn<Ctx, I, O>(of_bin_input, to_bin_output, std::move(f))};
}

template <typename D, typename C, typename G>
impl<D> Impl::lift(const impl<C>& i, G g) {
    return {i.rpc_name,
            i.rpc_version,
            i.live_help,
            i.help,
            i.drop_outer_parens,
            detail::lift_fn<D, C>(i.sexp_fn, g),
            detail::lift_fn<D, C>(i.bin_fn, std::move(g))};
}

}  // namespace tolvar::Live_rpc
