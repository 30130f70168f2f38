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

// A system error code: one of the 68 named codes of the layer's fixed list, or EUNKNOWNERR
// with the raw value of a code that is not in it. The names take a trailing underscore, as the
// platform's are macros: `error::ENOENT_`, `error::EUNKNOWNERR(135)`. Codes compare in the
// list's order (EAGAIN_ before EWOULDBLOCK_, though the two share a value), the unknown ones
// last and by their value.
class error {
public:
    static const error E2BIG_;
    static const error EACCES_;
    static const error EAGAIN_;
    static const error EBADF_;
    static const error EBUSY_;
    static const error ECHILD_;
    static const error EDEADLK_;
    static const error EDOM_;
    static const error EEXIST_;
    static const error EFAULT_;
    static const error EFBIG_;
    static const error EINTR_;
    static const error EINVAL_;
    static const error EIO_;
    static const error EISDIR_;
    static const error EMFILE_;
    static const error EMLINK_;
    static const error ENAMETOOLONG_;
    static const error ENFILE_;
    static const error ENODEV_;
    static const error ENOENT_;
    static const error ENOEXEC_;
    static const error ENOLCK_;
    static const error ENOMEM_;
    static const error ENOSPC_;
    static const error ENOSYS_;
    static const error ENOTDIR_;
    static const error ENOTEMPTY_;
    static const error ENOTTY_;
    static const error ENXIO_;
    static const error EPERM_;
    static const error EPIPE_;
    static const error ERANGE_;
    static const error EROFS_;
    static const error ESPIPE_;
    static const error ESRCH_;
    static const error EXDEV_;
    static const error EWOULDBLOCK_;
    static const error EINPROGRESS_;
    static const error EALREADY_;
    static const error ENOTSOCK_;
    static const error EDESTADDRREQ_;
    static const error EMSGSIZE_;
    static const error EPROTOTYPE_;
    static const error ENOPROTOOPT_;
    static const error EPROTONOSUPPORT_;
    static const error ESOCKTNOSUPPORT_;
    static const error EOPNOTSUPP_;
    static const error EPFNOSUPPORT_;
    static const error EAFNOSUPPORT_;
    static const error EADDRINUSE_;
    static const error EADDRNOTAVAIL_;
    static const error ENETDOWN_;
    static const error ENETUNREACH_;
    static const error ENETRESET_;
    static const error ECONNABORTED_;
    static const error ECONNRESET_;
    static const error ENOBUFS_;
    static const error EISCONN_;
    static const error ENOTCONN_;
    static const error ESHUTDOWN_;
    static const error ETOOMANYREFS_;
    static const error ETIMEDOUT_;
    static const error ECONNREFUSED_;
    static const error EHOSTDOWN_;
    static const error EHOSTUNREACH_;
    static const error ELOOP_;
    static const error EOVERFLOW_;
    static constexpr error EUNKNOWNERR(int64_t value) { return error(unknown_tag, value); }

    static constexpr int unknown_tag = 68;
    // The named code at `position` in the list (0 is E2BIG_ .. 67 is EOVERFLOW_).
    static constexpr error named(int position) { return error(position, 0); }
    constexpr int tag() const noexcept { return tag_; }
    constexpr bool is_unknown() const noexcept { return tag_ == unknown_tag; }
    constexpr int64_t unknown_value() const noexcept { return value_; }
    // The name of a named code ("ENOENT"), "EUNKNOWNERR" for the others.
    const char* name() const noexcept;
    // The platform's errno value.
    int to_system_int() const noexcept;
    constexpr auto operator<=>(const error&) const = default;

private:
    constexpr error(int tag, int64_t value) : tag_(tag), value_(value) {}
    int tag_;
    int64_t value_;
};

inline constexpr error error::E2BIG_{0, 0};
inline constexpr error error::EACCES_{1, 0};
inline constexpr error error::EAGAIN_{2, 0};
inline constexpr error error::EBADF_{3, 0};
inline constexpr error error::EBUSY_{4, 0};
inline constexpr error error::ECHILD_{5, 0};
inline constexpr error error::EDEADLK_{6, 0};
inline constexpr error error::EDOM_{7, 0};
inline constexpr error error::EEXIST_{8, 0};
inline constexpr error error::EFAULT_{9, 0};
inline constexpr error error::EFBIG_{10, 0};
inline constexpr error error::EINTR_{11, 0};
inline constexpr error error::EINVAL_{12, 0};
inline constexpr error error::EIO_{13, 0};
inline constexpr error error::EISDIR_{14, 0};
inline constexpr error error::EMFILE_{15, 0};
inline constexpr error error::EMLINK_{16, 0};
inline constexpr error error::ENAMETOOLONG_{17, 0};
inline constexpr error error::ENFILE_{18, 0};
inline constexpr error error::ENODEV_{19, 0};
inline constexpr error error::ENOENT_{20, 0};
inline constexpr error error::ENOEXEC_{21, 0};
inline constexpr error error::ENOLCK_{22, 0};
inline constexpr error error::ENOMEM_{23, 0};
inline constexpr error error::ENOSPC_{24, 0};
inline constexpr error error::ENOSYS_{25, 0};
inline constexpr error error::ENOTDIR_{26, 0};
inline constexpr error error::ENOTEMPTY_{27, 0};
inline constexpr error error::ENOTTY_{28, 0};
inline constexpr error error::ENXIO_{29, 0};
inline constexpr error error::EPERM_{30, 0};
inline constexpr error error::EPIPE_{31, 0};
inline constexpr error error::ERANGE_{32, 0};
inline constexpr error error::EROFS_{33, 0};
inline constexpr error error::ESPIPE_{34, 0};
inline constexpr error error::ESRCH_{35, 0};
inline constexpr error error::EXDEV_{36, 0};
inline constexpr error error::EWOULDBLOCK_{37, 0};
inline constexpr error error::EINPROGRESS_{38, 0};
inline constexpr error error::EALREADY_{39, 0};
inline constexpr error error::ENOTSOCK_{40, 0};
inline constexpr error error::EDESTADDRREQ_{41, 0};
inline constexpr error error::EMSGSIZE_{42, 0};
inline constexpr error error::EPROTOTYPE_{43, 0};
inline constexpr error error::ENOPROTOOPT_{44, 0};
inline constexpr error error::EPROTONOSUPPORT_{45, 0};
inline constexpr error error::ESOCKTNOSUPPORT_{46, 0};
inline constexpr error error::EOPNOTSUPP_{47, 0};
inline constexpr error error::EPFNOSUPPORT_{48, 0};
inline constexpr error error::EAFNOSUPPORT_{49, 0};
inline constexpr error error::EADDRINUSE_{50, 0};
inline constexpr error error::EADDRNOTAVAIL_{51, 0};
inline constexpr error error::ENETDOWN_{52, 0};
inline constexpr error error::ENETUNREACH_{53, 0};
inline constexpr error error::ENETRESET_{54, 0};
inline constexpr error error::ECONNABORTED_{55, 0};
inline constexpr error error::ECONNRESET_{56, 0};
inline constexpr error error::ENOBUFS_{57, 0};
inline constexpr error error::EISCONN_{58, 0};
inline constexpr error error::ENOTCONN_{59, 0};
inline constexpr error error::ESHUTDOWN_{60, 0};
inline constexpr error error::ETOOMANYREFS_{61, 0};
inline constexpr error error::ETIMEDOUT_{62, 0};
inline constexpr error error::ECONNREFUSED_{63, 0};
inline constexpr error error::EHOSTDOWN_{64, 0};
inline constexpr error error::EHOSTUNREACH_{65, 0};
inline constexpr error error::ELOOP_{66, 0};
inline constexpr error error::EOVERFLOW_{67, 0};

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

// The argument text of a failed call: the record in the human form, on one line.
std::string render_args(const args& fields);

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

// The building blocks of the wrapped calls; only this layer writes them.
namespace detail {

// The record S-expression of `fields`, in order: ((name value) ...).
parenlib::Sexp::t record(const args& fields);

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
