#pragma once

// Exceptions: rendering, scoped clean-up, re-raising with context, and the handler that
// reports an exception escaping the program and ends the process.
//
// The uncaught report on standard error is "Uncaught exception:\n  \n  " followed by the
// exception's human rendering laid out from column 2, then "\n\n"; when backtrace recording is
// on, the text the exception recorded at its creation follows. The process then exits with
// status 1 through the normal exit path (at-exit actions run, output channels are flushed).
// When another thread is ending the process already, the report goes to that end
// (`Process_exit::fail`) and the failing thread waits.

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/format.hpp"
#include "base/sexp/core/pretty.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth::Exn {

// Both the body and the finaliser of `protect` failed.
class Finally : public parenlib::Exception {
public:
    Finally(std::exception_ptr body, std::exception_ptr finaliser)
        : body_(std::move(body)), finaliser_(std::move(finaliser)) {}
    const std::exception_ptr& body() const noexcept { return body_.get(); }
    const std::exception_ptr& finaliser() const noexcept { return finaliser_.get(); }

private:
    parenlib::held_exception body_;
    parenlib::held_exception finaliser_;
};

// An exception wrapped with a context text.
class Reraised : public parenlib::Exception {
public:
    Reraised(std::string text, std::exception_ptr inner)
        : text_(std::move(text)), inner_(std::move(inner)) {}
    const std::string& text() const noexcept { return text_; }
    const std::exception_ptr& inner() const noexcept { return inner_.get(); }

private:
    std::string text_;
    parenlib::held_exception inner_;
};

// Raises `Reraised (text, e)`.
[[noreturn]] void reraise(const std::exception_ptr& e, std::string text);
// Raises `Reraised` with the text `fmt` filled with `args` (see parenlib::format).
template <typename... Args>
[[noreturn]] void reraisef(const std::exception_ptr& e, std::string_view fmt, const Args&... args) {
    reraise(e, parenlib::format(fmt, args...));
}

// The exception's human S-expression with indentation 2; long renderings span lines.
std::string to_string(const std::exception_ptr& e);
// Prints the exception on `engine`: its registered rendering in the human layout, else its
// run-time name as plain text.
void pp(parenlib::Pretty::t& engine, const std::exception_ptr& e);

// The exception's S-expression: its registered rendering, else a one-element list of its
// run-time name.
parenlib::Sexp::t sexp_of_t(const std::exception_ptr& e);

// Runs `body(x)`, then `finaliser(x)` exactly once on every path. A failing body is re-raised
// unchanged when the finaliser succeeds, and as `Finally (body's, finaliser's)` when it fails
// too; a finaliser failing after a successful body raises its own exception.
template <typename Body, typename X, typename Fin>
auto protectx(Body&& body, X&& x, Fin&& finaliser) -> std::invoke_result_t<Body, X&>;
// `protectx` without an argument.
template <typename Body, typename Fin>
auto protect(Body&& body, Fin&& finaliser) -> std::invoke_result_t<Body>;

// Runs `body`; any exception it raises is raised again as `Reraised (text, e)`.
template <typename Body>
auto reraise_uncaught(std::string text, Body&& body) -> std::invoke_result_t<Body>;

// The text recorded by the exception being handled (inside a `catch`), or "" when there is
// none or it recorded none.
std::string backtrace();
// The text `e` recorded when it was created, or "" when it recorded none (recording was off,
// or it does not derive from `parenlib::Exception`).
std::string backtrace_of(const std::exception_ptr& e);

struct handle_uncaught_options {
    // End the process with status 1 after the report.
    bool exit;
};
// Runs `body`; an exception escaping it is reported on standard error; then the process exits
// with status 1, or, with `exit` false, this returns.
void handle_uncaught(handle_uncaught_options options, const std::function<void()>& body);
// As `handle_uncaught` with exiting on; returns what `body` returns.
template <typename Body>
auto handle_uncaught_and_exit(Body&& body) -> std::invoke_result_t<Body>;

// ---- implementation ----

namespace detail {
[[noreturn]] void finish_failed_body(std::exception_ptr body, const std::function<void()>& fin);
// Writes the uncaught report of `e` and exits with status 1, whatever happens while rendering.
[[noreturn]] void report_uncaught_and_exit(const std::exception_ptr& e);
// Registers the renderings of this module's exceptions; called by the library's `init`.
void register_exn_converters();
}  // namespace detail

template <typename Body, typename X, typename Fin>
auto protectx(Body&& body, X&& x, Fin&& finaliser) -> std::invoke_result_t<Body, X&> {
    using R = std::invoke_result_t<Body, X&>;
    auto run_finaliser = [&finaliser, &x] { std::invoke(finaliser, x); };
    if constexpr (std::is_void_v<R>) {
        try {
            std::invoke(body, x);
        } catch (...) {
            detail::finish_failed_body(std::current_exception(), run_finaliser);
        }
        run_finaliser();
    } else if constexpr (std::is_reference_v<R>) {
        std::remove_reference_t<R>* r = nullptr;
        try {
            r = &std::invoke(body, x);
        } catch (...) {
            detail::finish_failed_body(std::current_exception(), run_finaliser);
        }
        run_finaliser();
        return static_cast<R>(*r);
    } else {
        std::optional<R> r;
        try {
            r.emplace(std::invoke(body, x));
        } catch (...) {
            detail::finish_failed_body(std::current_exception(), run_finaliser);
        }
        run_finaliser();
        return std::move(*r);
    }
}

template <typename Body, typename Fin>
auto protect(Body&& body, Fin&& finaliser) -> std::invoke_result_t<Body> {
    return protectx([&body](std::monostate) -> decltype(auto) { return std::invoke(body); },
                    std::monostate{}, [&finaliser](std::monostate) { std::invoke(finaliser); });
}

template <typename Body>
auto reraise_uncaught(std::string text, Body&& body) -> std::invoke_result_t<Body> {
    try {
        return std::invoke(body);
    } catch (...) {
        reraise(std::current_exception(), std::move(text));
    }
}

template <typename Body>
auto handle_uncaught_and_exit(Body&& body) -> std::invoke_result_t<Body> {
    try {
        return std::invoke(body);
    } catch (...) {
        detail::report_uncaught_and_exit(std::current_exception());
    }
}

}  // namespace plinth::Exn
