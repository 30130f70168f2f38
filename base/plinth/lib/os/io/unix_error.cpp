/*
 * Maps errno values to the layer's error codes and back, converts codes to and from S-expressions,
 * and raises or reports failed system calls. One constexpr table drives the mapping: a code's tag
 * is its row index, so finding its name or value is an array access, while looking up a raw value
 * or a written name scans the rows. Failures are thrown as Unix_error, with argument text that
 * render_args can build from the *_r fields; report_unix_error_and_exit prints such an exception
 * and ends the process.
 */
#include "base/plinth/lib/os/io/unix_error.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/plinth/lib/numbers/int.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/conv_error.hpp"
#include "base/sexp/core/format.hpp"
#include "base/sexp/core/pretty.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth::Plinth_unix {

namespace {

struct named_code {
    error code;
    const char* name;
    int value;
};

// The layer's codes in their fixed order; a raw value takes the first entry that matches.
constexpr named_code codes[] = {
    {error::E2BIG_, "E2BIG", E2BIG},
    {error::EACCES_, "EACCES", EACCES},
    {error::EAGAIN_, "EAGAIN", EAGAIN},
    {error::EBADF_, "EBADF", EBADF},
    {error::EBUSY_, "EBUSY", EBUSY},
    {error::ECHILD_, "ECHILD", ECHILD},
    {error::EDEADLK_, "EDEADLK", EDEADLK},
    {error::EDOM_, "EDOM", EDOM},
    {error::EEXIST_, "EEXIST", EEXIST},
    {error::EFAULT_, "EFAULT", EFAULT},
    {error::EFBIG_, "EFBIG", EFBIG},
    {error::EINTR_, "EINTR", EINTR},
    {error::EINVAL_, "EINVAL", EINVAL},
    {error::EIO_, "EIO", EIO},
    {error::EISDIR_, "EISDIR", EISDIR},
    {error::EMFILE_, "EMFILE", EMFILE},
    {error::EMLINK_, "EMLINK", EMLINK},
    {error::ENAMETOOLONG_, "ENAMETOOLONG", ENAMETOOLONG},
    {error::ENFILE_, "ENFILE", ENFILE},
    {error::ENODEV_, "ENODEV", ENODEV},
    {error::ENOENT_, "ENOENT", ENOENT},
    {error::ENOEXEC_, "ENOEXEC", ENOEXEC},
    {error::ENOLCK_, "ENOLCK", ENOLCK},
    {error::ENOMEM_, "ENOMEM", ENOMEM},
    {error::ENOSPC_, "ENOSPC", ENOSPC},
    {error::ENOSYS_, "ENOSYS", ENOSYS},
    {error::ENOTDIR_, "ENOTDIR", ENOTDIR},
    {error::ENOTEMPTY_, "ENOTEMPTY", ENOTEMPTY},
    {error::ENOTTY_, "ENOTTY", ENOTTY},
    {error::ENXIO_, "ENXIO", ENXIO},
    {error::EPERM_, "EPERM", EPERM},
    {error::EPIPE_, "EPIPE", EPIPE},
    {error::ERANGE_, "ERANGE", ERANGE},
    {error::EROFS_, "EROFS", EROFS},
    {error::ESPIPE_, "ESPIPE", ESPIPE},
    {error::ESRCH_, "ESRCH", ESRCH},
    {error::EXDEV_, "EXDEV", EXDEV},
    {error::EWOULDBLOCK_, "EWOULDBLOCK", EWOULDBLOCK},
    {error::EINPROGRESS_, "EINPROGRESS", EINPROGRESS},
    {error::EALREADY_, "EALREADY", EALREADY},
    {error::ENOTSOCK_, "ENOTSOCK", ENOTSOCK},
    {error::EDESTADDRREQ_, "EDESTADDRREQ", EDESTADDRREQ},
    {error::EMSGSIZE_, "EMSGSIZE", EMSGSIZE},
    {error::EPROTOTYPE_, "EPROTOTYPE", EPROTOTYPE},
    {error::ENOPROTOOPT_, "ENOPROTOOPT", ENOPROTOOPT},
    {error::EPROTONOSUPPORT_, "EPROTONOSUPPORT", EPROTONOSUPPORT},
    {error::ESOCKTNOSUPPORT_, "ESOCKTNOSUPPORT", ESOCKTNOSUPPORT},
    {error::EOPNOTSUPP_, "EOPNOTSUPP", EOPNOTSUPP},
    {error::EPFNOSUPPORT_, "EPFNOSUPPORT", EPFNOSUPPORT},
    {error::EAFNOSUPPORT_, "EAFNOSUPPORT", EAFNOSUPPORT},
    {error::EADDRINUSE_, "EADDRINUSE", EADDRINUSE},
    {error::EADDRNOTAVAIL_, "EADDRNOTAVAIL", EADDRNOTAVAIL},
    {error::ENETDOWN_, "ENETDOWN", ENETDOWN},
    {error::ENETUNREACH_, "ENETUNREACH", ENETUNREACH},
    {error::ENETRESET_, "ENETRESET", ENETRESET},
    {error::ECONNABORTED_, "ECONNABORTED", ECONNABORTED},
    {error::ECONNRESET_, "ECONNRESET", ECONNRESET},
    {error::ENOBUFS_, "ENOBUFS", ENOBUFS},
    {error::EISCONN_, "EISCONN", EISCONN},
    {error::ENOTCONN_, "ENOTCONN", ENOTCONN},
    {error::ESHUTDOWN_, "ESHUTDOWN", ESHUTDOWN},
    {error::ETOOMANYREFS_, "ETOOMANYREFS", ETOOMANYREFS},
    {error::ETIMEDOUT_, "ETIMEDOUT", ETIMEDOUT},
    {error::ECONNREFUSED_, "ECONNREFUSED", ECONNREFUSED},
    {error::EHOSTDOWN_, "EHOSTDOWN", EHOSTDOWN},
    {error::EHOSTUNREACH_, "EHOSTUNREACH", EHOSTUNREACH},
    {error::ELOOP_, "ELOOP", ELOOP},
    {error::EOVERFLOW_, "EOVERFLOW", EOVERFLOW},
};
// Named tags run from 0 to 67 and unknown_tag is 68, so the row count must equal it; a new code
// needs a constant, a row and a higher unknown_tag together.
static_assert(std::size(codes) == error::unknown_tag);

// Each name of the class stands at its own position here.
constexpr bool names_in_list_order() {
    for (int i = 0; i < error::unknown_tag; ++i) {
        if (codes[i].code != error::named(i)) {
            return false;
        }
    }
    return true;
}
// name() and to_system_int() index by tag without searching, so a misplaced row would yield
// another code's name or value. ENOENT_ has tag 20, for example, and must be row 20.
static_assert(names_in_list_order());

// A view of a string literal, so data() is null-terminated and name() can return it as a C string.
constexpr std::string_view unknown_name = "EUNKNOWNERR";

// The position of the named code `written` names, or -1.
int named_position(std::string_view written) {
    // The match is by name, so EWOULDBLOCK keeps its own position 37 here, although of_system_int
    // turns the shared value into EAGAIN.
    for (int i = 0; i < error::unknown_tag; ++i) {
        if (detail::names_constructor(written, codes[i].name)) {
            return i;
        }
    }
    return -1;
}

}  // namespace

const char* error::name() const noexcept {
    return is_unknown() ? unknown_name.data() : codes[tag_].name;
}

// An unknown code has no row and answers with its raw value: EUNKNOWNERR(135) gives 135. Values
// that came through of_system_int began as an int, so the cast keeps them intact.
int error::to_system_int() const noexcept {
    return is_unknown() ? static_cast<int>(value_) : codes[tag_].value;
}

error Error::of_system_int(int value) {
    for (int i = 0; i < error::unknown_tag; ++i) {
        if (codes[i].value == value) {
            return error::named(i);
        }
    }
    return error::EUNKNOWNERR(value);
}

std::string error_message(error e) {
    char buf[256];
    // The GNU form returns the text, which may or may not be the buffer.
    return std::string(strerror_r(e.to_system_int(), buf, sizeof buf));
}

parenlib::Sexp::t sexp_of_error(error e) {
    using parenlib::Sexp::atom;
    if (e.is_unknown()) {
        return parenlib::Sexp::list(
            {atom(std::string(unknown_name)), Int::sexp_of_t(e.unknown_value())});
    }
    return atom(e.name());
}

// The Conv_error calls must not return: the code after each takes its check as passed, and the
// last stands where a result would be due.
error error_of_sexp(const parenlib::Sexp::t& s, std::string_view loc) {
    namespace CE = parenlib::Conv_error;
    if (s.is_atom()) {
        if (detail::names_constructor(s.text(), unknown_name)) {
            CE::stag_takes_args(loc, s);
        }
        int i = named_position(s.text());
        if (i < 0) {
            CE::unexpected_stag(loc, s);
        }
        return error::named(i);
    }
    const auto& items = s.items();
    const std::string& tag = detail::sum_tag(loc, s);
    if (detail::names_constructor(tag, unknown_name)) {
        // The tag counts as an item, so (EUNKNOWNERR) has one and (EUNKNOWNERR 1 2) has three;
        // both are refused.
        if (items.size() != 2) {
            CE::stag_incorrect_n_args(loc, tag, s);
        }
        // The number is not looked up in the table: on Linux (EUNKNOWNERR 2) stays an unknown code
        // and compares unequal to ENOENT_, whose errno value is also 2.
        return error::EUNKNOWNERR(Int::t_of_sexp(items[1]));
    }
    // A known name in list form, such as (ENOENT) or (ENOENT 1), is reported as taking no
    // arguments, not as an unexpected name.
    if (named_position(tag) >= 0) {
        CE::stag_no_args(loc, s);
    }
    CE::unexpected_stag(loc, s);
}

bool detail::names_constructor(std::string_view written, std::string_view name) {
    if (written == name) {
        return true;
    }
    // Only the first letter may change case: eNOENT matches ENOENT, enoent does not. The empty and
    // size tests come first so that both [0] reads are in range; the arithmetic expects name to
    // start with an ASCII capital.
    return !written.empty() && written.size() == name.size() && written[0] == name[0] - 'A' + 'a' &&
           written.substr(1) == name.substr(1);
}

const std::string& detail::sum_tag(std::string_view loc, const parenlib::Sexp::t& s) {
    const auto& items = s.items();
    if (items.empty()) {
        parenlib::Conv_error::empty_list_invalid_sum(loc, s);
    }
    if (!items[0].is_atom()) {
        parenlib::Conv_error::nested_list_invalid_sum(loc, s);
    }
    // The result is a reference, so the caller keeps s alive while using the tag.
    return items[0].text();
}

void unix_error(int errno_value, std::string call, std::string arg) {
    throw Unix_error(errno_value, std::move(call), std::move(arg));
}

// errno is read only here, so nothing that may change it should run between the failing call and
// this one.
void raise_errno(std::string call, std::string arg) {
    unix_error(errno, std::move(call), std::move(arg));
}

parenlib::Sexp::t detail::record(const args& fields) {
    std::vector<parenlib::Sexp::t> items;
    items.reserve(fields.size());
    for (const auto& [name, value] : fields) {
        // A filename and a perm field give ((filename /tmp/x) (perm 0o644)); repeated names are
        // kept.
        items.push_back(parenlib::Sexp::list({parenlib::Sexp::atom(name), value}));
    }
    return parenlib::Sexp::list(std::move(items));
}

std::string render_args(const args& fields) {
    std::string out;
    out.reserve(100);
    // The engine writes into out, so out must outlive it. The margin is set far wider than an
    // ordinary record so that the human form does not wrap.
    parenlib::Pretty::t engine(out, {.margin = 10'000});
    parenlib::Sexp::pp_hum(engine, detail::record(fields));
    // Flushed before out is returned, so that no text is left pending in the engine.
    engine.flush();
    return out;
}

arg dirname_r(const std::string& path) {
    return atom_r("dirname", path);
}
arg filename_r(const std::string& path) {
    return atom_r("filename", path);
}
// Permissions are shown in octal, as chmod takes them: 420 becomes the atom 0o644.
arg file_perm_r(int64_t perm) {
    return atom_r("perm", parenlib::format("0o%o", perm));
}
arg len_r(int64_t len) {
    return int_r("len", len);
}
arg uid_r(int64_t uid) {
    return int_r("uid", uid);
}
arg gid_r(int64_t gid) {
    return int_r("gid", gid);
}
arg int_r(std::string name, int64_t value) {
    // A record of what was asked: a value past the native int still prints.
    return {std::move(name), parenlib::Conv::sexp_of_int64(value)};
}
arg atom_r(std::string name, std::string value) {
    return {std::move(name), parenlib::Sexp::atom(std::move(value))};
}

// An empty vector still yields a field, with an empty list as its value.
arg strings_r(std::string name, const std::vector<std::string>& values) {
    std::vector<parenlib::Sexp::t> items;
    items.reserve(values.size());
    for (const std::string& v : values) {
        items.push_back(parenlib::Sexp::atom(v));
    }
    return {std::move(name), parenlib::Sexp::list(std::move(items))};
}

void detail::report_unix_error_and_exit(const Unix_error& e) {
    std::string line = std::string(program_invocation_name) + ": \"" + e.function() + "\" failed";
    if (!e.argument().empty()) {
        line += " on \"" + e.argument() + "\"";
    }
    line += ": " + error_message(Error::of_system_int(e.error())) + "\n";
    std::fputs(line.c_str(), stderr);
    // exit runs the atexit handlers and flushes stdio but does not unwind the stack, so
    // destructors of the callers' local objects do not run.
    std::exit(2);
}

}  // namespace plinth::Plinth_unix
