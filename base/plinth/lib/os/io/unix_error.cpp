#include "base/plinth/lib/os/io/unix_error.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/plinth/lib/numbers/int.hpp"
#include "base/sexp/core/conv_error.hpp"
#include "base/sexp/core/format.hpp"
#include "base/sexp/core/pretty.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth::Plinth_unix {

namespace {

struct named_code {
    const char* name;
    int value;
};

// The layer's codes in their fixed order; a raw value takes the first entry that matches.
constexpr named_code codes[] = {
    {"E2BIG", E2BIG},
    {"EACCES", EACCES},
    {"EAGAIN", EAGAIN},
    {"EBADF", EBADF},
    {"EBUSY", EBUSY},
    {"ECHILD", ECHILD},
    {"EDEADLK", EDEADLK},
    {"EDOM", EDOM},
    {"EEXIST", EEXIST},
    {"EFAULT", EFAULT},
    {"EFBIG", EFBIG},
    {"EINTR", EINTR},
    {"EINVAL", EINVAL},
    {"EIO", EIO},
    {"EISDIR", EISDIR},
    {"EMFILE", EMFILE},
    {"EMLINK", EMLINK},
    {"ENAMETOOLONG", ENAMETOOLONG},
    {"ENFILE", ENFILE},
    {"ENODEV", ENODEV},
    {"ENOENT", ENOENT},
    {"ENOEXEC", ENOEXEC},
    {"ENOLCK", ENOLCK},
    {"ENOMEM", ENOMEM},
    {"ENOSPC", ENOSPC},
    {"ENOSYS", ENOSYS},
    {"ENOTDIR", ENOTDIR},
    {"ENOTEMPTY", ENOTEMPTY},
    {"ENOTTY", ENOTTY},
    {"ENXIO", ENXIO},
    {"EPERM", EPERM},
    {"EPIPE", EPIPE},
    {"ERANGE", ERANGE},
    {"EROFS", EROFS},
    {"ESPIPE", ESPIPE},
    {"ESRCH", ESRCH},
    {"EXDEV", EXDEV},
    {"EWOULDBLOCK", EWOULDBLOCK},
    {"EINPROGRESS", EINPROGRESS},
    {"EALREADY", EALREADY},
    {"ENOTSOCK", ENOTSOCK},
    {"EDESTADDRREQ", EDESTADDRREQ},
    {"EMSGSIZE", EMSGSIZE},
    {"EPROTOTYPE", EPROTOTYPE},
    {"ENOPROTOOPT", ENOPROTOOPT},
    {"EPROTONOSUPPORT", EPROTONOSUPPORT},
    {"ESOCKTNOSUPPORT", ESOCKTNOSUPPORT},
    {"EOPNOTSUPP", EOPNOTSUPP},
    {"EPFNOSUPPORT", EPFNOSUPPORT},
    {"EAFNOSUPPORT", EAFNOSUPPORT},
    {"EADDRINUSE", EADDRINUSE},
    {"EADDRNOTAVAIL", EADDRNOTAVAIL},
    {"ENETDOWN", ENETDOWN},
    {"ENETUNREACH", ENETUNREACH},
    {"ENETRESET", ENETRESET},
    {"ECONNABORTED", ECONNABORTED},
    {"ECONNRESET", ECONNRESET},
    {"ENOBUFS", ENOBUFS},
    {"EISCONN", EISCONN},
    {"ENOTCONN", ENOTCONN},
    {"ESHUTDOWN", ESHUTDOWN},
    {"ETOOMANYREFS", ETOOMANYREFS},
    {"ETIMEDOUT", ETIMEDOUT},
    {"ECONNREFUSED", ECONNREFUSED},
    {"EHOSTDOWN", EHOSTDOWN},
    {"EHOSTUNREACH", EHOSTUNREACH},
    {"ELOOP", ELOOP},
    {"EOVERFLOW", EOVERFLOW},
};
static_assert(std::size(codes) == error::unknown_tag);

constexpr std::string_view unknown_name = "EUNKNOWNERR";

// The position of the named code `written` names, or -1.
int named_position(std::string_view written) {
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

int error::to_system_int() const noexcept {
    return is_unknown() ? static_cast<int>(value_) : codes[tag_].value;
}

error Error::of_system_int(int value) {
    for (int i = 0; i < error::unknown_tag; ++i) {
        if (codes[i].value == value) {
            return error::named(i);
        }
    }
    return error::unknown(value);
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
        if (items.size() != 2) {
            CE::stag_incorrect_n_args(loc, tag, s);
        }
        return error::unknown(Int::t_of_sexp(items[1]));
    }
    if (named_position(tag) >= 0) {
        CE::stag_no_args(loc, s);
    }
    CE::unexpected_stag(loc, s);
}

bool detail::names_constructor(std::string_view written, std::string_view name) {
    if (written == name) {
        return true;
    }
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
    return items[0].text();
}

void unix_error(int errno_value, std::string call, std::string arg) {
    throw Unix_error(errno_value, std::move(call), std::move(arg));
}

void raise_errno(std::string call, std::string arg) {
    unix_error(errno, std::move(call), std::move(arg));
}

parenlib::Sexp::t record(const args& fields) {
    std::vector<parenlib::Sexp::t> items;
    items.reserve(fields.size());
    for (const auto& [name, value] : fields) {
        items.push_back(parenlib::Sexp::list({parenlib::Sexp::atom(name), value}));
    }
    return parenlib::Sexp::list(std::move(items));
}

std::string render_args(const args& fields) {
    std::string out;
    out.reserve(100);
    parenlib::Pretty::t engine(out, {.margin = 10'000});
    parenlib::Sexp::pp_hum(engine, record(fields));
    engine.flush();
    return out;
}

arg dirname_r(const std::string& path) {
    return atom_r("dirname", path);
}
arg filename_r(const std::string& path) {
    return atom_r("filename", path);
}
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
    return {std::move(name), Int::sexp_of_t(value)};
}
arg atom_r(std::string name, std::string value) {
    return {std::move(name), parenlib::Sexp::atom(std::move(value))};
}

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
    std::exit(2);
}

}  // namespace plinth::Plinth_unix
