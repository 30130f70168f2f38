#pragma once

// A file descriptor, held as its number. A number `int` cannot hold is no descriptor: making
// one from it raises `Unix_error` EBADF "File_descr.of_int", where a cast would name another.

#include <cstdint>
#include <string>
#include <utility>

#include "base/plinth/lib/containers/detail/keyed.hpp"
#include "base/plinth/lib/os/io/system_value.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth::Plinth_unix::File_descr {

enum class t : int {};

inline constexpr t of_int(int64_t n) {
    if (std::optional<int> fd = System_value::of_int<int>(n)) {
        return static_cast<t>(*fd);
    }
    unix_error(EBADF, "File_descr.of_int", std::to_string(n));
}
inline constexpr int to_int(t fd) {
    return static_cast<int>(fd);
}
std::string to_string(t fd);
// Reads the number with the integer reader, then `of_int`.
t of_string(const std::string& s);
parenlib::Sexp::t sexp_of_t(t fd);
// `of_int`'s refusal comes inside Of_sexp_error.
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});
inline int compare(t a, t b) {
    return (a > b) - (a < b);
}
inline int64_t hash(t fd) {
    return to_int(fd);
}

struct description {
    using t = File_descr::t;
    static int compare(const t& a, const t& b) { return File_descr::compare(a, b); }
    static int64_t hash(const t& fd) { return File_descr::hash(fd); }
    static parenlib::Sexp::t sexp_of_t(const t& fd) { return File_descr::sexp_of_t(fd); }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return File_descr::t_of_sexp(s); }
};
PLINTH_KEYED_CONTAINERS();

}  // namespace plinth::Plinth_unix::File_descr

namespace plinth::Plinth_unix {

// The standard descriptors; the trailing underscore keeps them apart from the C library's
// macros of the same names.
inline constexpr File_descr::t stdin_ = File_descr::of_int(0);
inline constexpr File_descr::t stdout_ = File_descr::of_int(1);
inline constexpr File_descr::t stderr_ = File_descr::of_int(2);

// The argument of a failed call on a descriptor: (fd N).
std::pair<std::string, parenlib::Sexp::t> fd_r(File_descr::t fd);
namespace detail {
// `unary` with the argument `fd_r`.
template <typename F>
auto unary_fd(F f, improve_options o = {}) {
    return unary(fd_r, std::move(f), o);
}
}  // namespace detail

}  // namespace plinth::Plinth_unix
