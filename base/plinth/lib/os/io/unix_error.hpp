#pragma once

// The system error of the operating-system layer and the guard through which its wrapped
// calls run. A failing call raises `Unix_error` (errno, call name, argument text); a wrapped
// call replaces the argument text with its arguments as a one-line record S-expression,
// rendered only when the call has failed.

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth::Plinth_unix {

using Unix_error = parenlib::Unix::Unix_error;

// A system error code: one of the 68 named codes of the layer's fixed list (by position), or
// EUNKNOWNERR with the raw value of a code that is not in it. Codes compare by position, the
// unknown ones last and by their value.
class error {
public:
    static constexpr int unknown_tag = 68;
    // The named code at `position` (0 is E2BIG .. 67 is EOVERFLOW).
    static error named(int position) { return error(position, 0); }
    static error unknown(int64_t value) { return error(unknown_tag, value); }
    int tag() const noexcept { return tag_; }
    bool is_unknown() const noexcept { return tag_ == unknown_tag; }
    int64_t unknown_value() const noexcept { return value_; }
    // The name of a named code ("ENOENT"), "EUNKNOWNERR" for the others.
    const char* name() const noexcept;
    // The platform's errno value.
    int to_system_int() const noexcept;
    auto operator<=>(const error&) const = default;

private:
    error(int tag, int64_t value) : tag_(tag), value_(value) {}
    int tag_;
    int64_t value_;
};

namespace Error {
// The first named code whose errno value is `value` (so 11 is EAGAIN, never EWOULDBLOCK), else
// EUNKNOWNERR of it. Never fails.
error of_system_int(int value);
}  // namespace Error

// The code carried by a system error.
inline error error_of(const Unix_error& e) {
    return Error::of_system_int(e.error());
}

// The platform's text of the code ("No such file or directory" for ENOENT).
std::string error_message(error e);
// The atom of the code's name, or (EUNKNOWNERR n).
parenlib::Sexp::t sexp_of_error(error e);
// Reads the forms `sexp_of_error` writes; names may start with a lower-case letter. Failures
// are located at `loc`, the reading type's location string.
error error_of_sexp(const parenlib::Sexp::t& s, std::string_view loc = "plinth_unix.error");

// Raises `Unix_error` with the raw errno value, the call name and the text unchanged.
[[noreturn]] void unix_error(int errno_value, std::string call, std::string arg);
// `unix_error` with the current errno.
[[noreturn]] void raise_errno(std::string call, std::string arg = {});

// `r`, unless it is the platform's failure result -1: then `raise_errno(call)`.
inline int check_result(int r, const char* call) {
    if (r == -1) {
        raise_errno(call);
    }
    return r;
}

// Runs `f`, again and again while it raises `Unix_error` EINTR.
template <typename F>
decltype(auto) retry_until_no_eintr(F&& f) {
    for (;;) {
        try {
            return f();
        } catch (const Unix_error& e) {
            if (e.error() != EINTR) {
                throw;
            }
        }
    }
}

// Runs `f`; a `Unix_error` escaping it is reported on standard error as
// `prog: "call" failed on "arg": text` (the " on ..." part only for a non-empty argument) and
// ends the process with status 2. Other exceptions pass.
template <typename F>
decltype(auto) handle_unix_error(F&& f);

// One argument of a failed call: its field name and value.
using arg = std::pair<std::string, parenlib::Sexp::t>;
using args = std::vector<arg>;

// The record S-expression of `fields`, in order: ((name value) ...).
parenlib::Sexp::t record(const args& fields);
// The argument text of a failed call: the record in the human form, on one line.
std::string render_args(const args& fields);

struct improve_options {
    bool restart = false;
};

// Runs the system call `f` (restarting after EINTR when asked); a `Unix_error` escaping it is
// raised again with the same code and call name and the argument text of `make_args()`.
template <typename F, typename A>
decltype(auto) improve(F&& f, A&& make_args, improve_options o = {}) {
    try {
        if (o.restart) {
            return retry_until_no_eintr(f);
        }
        return f();
    } catch (const Unix_error& e) {
        throw Unix_error(e.error(), e.function(), render_args(make_args()));
    }
}

// The argument builders of the wrapped calls.
arg dirname_r(const std::string& path);
arg filename_r(const std::string& path);
arg file_perm_r(int64_t perm);
arg len_r(int64_t len);
arg uid_r(int64_t uid);
arg gid_r(int64_t gid);
// A named integer argument.
arg int_r(std::string name, int64_t value);
// A named atom argument.
arg atom_r(std::string name, std::string value);
// A named list of atoms.
arg strings_r(std::string name, const std::vector<std::string>& values);

// A one-argument wrapped call: applied to `x`, runs `f(x)` under `improve` with the single
// argument `make_r(x)`; the restart flag is the one given here.
template <typename R, typename F>
auto unary(R make_r, F f, improve_options o = {}) {
    return [make_r = std::move(make_r), f = std::move(f), o](const auto& x) -> decltype(auto) {
        return improve([&]() -> decltype(auto) { return f(x); }, [&] { return args{make_r(x)}; },
                       o);
    };
}
// `unary` with the argument `filename_r`.
template <typename F>
auto unary_filename(F f, improve_options o = {}) {
    return unary(filename_r, std::move(f), o);
}
// `unary` with the argument `dirname_r`.
template <typename F>
auto unary_dirname(F f, improve_options o = {}) {
    return unary(dirname_r, std::move(f), o);
}

namespace detail {
[[noreturn]] void report_unix_error_and_exit(const Unix_error& e);
// Whether `written` names the constructor `name`, as written or with a lower-case first
// letter.
bool names_constructor(std::string_view written, std::string_view name);
// The head atom of a sum's list form; the converters' errors for an empty list and a nested
// list.
const std::string& sum_tag(std::string_view loc, const parenlib::Sexp::t& s);
}  // namespace detail

template <typename F>
decltype(auto) handle_unix_error(F&& f) {
    try {
        return f();
    } catch (const Unix_error& e) {
        detail::report_unix_error_and_exit(e);
    }
}

}  // namespace plinth::Plinth_unix
