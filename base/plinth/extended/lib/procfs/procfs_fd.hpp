#pragma once

// One open descriptor of a process: its number, and what the text of its link under
// /proc/<pid>/fd says it refers to.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "base/plinth/extended/lib/core/derived_record.hpp"
#include "base/plinth/extended/lib/procfs/procfs_common.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth_extended::Procfs::Process::Fd {

namespace detail {
struct inode_conv {
    static parenlib::Sexp::t sexp_of(Inode::t n) { return Inode::sexp_of_t(n); }
    static Inode::t of_sexp(const parenlib::Sexp::t& s) { return Inode::t_of_sexp(s); }
};
}  // namespace detail

// The whole link text, unchanged.
struct Path {
    std::string path;
    bool operator==(const Path&) const = default;
};
struct Socket {
    Inode::t inode = 0;
    bool operator==(const Socket&) const = default;
};
struct Pipe {
    Inode::t inode = 0;
    bool operator==(const Pipe&) const = default;
};
struct Inotify {
    bool operator==(const Inotify&) const = default;
};
using fd_stat = std::variant<Path, Socket, Pipe, Inotify>;

constexpr auto describe(parenlib::tag<fd_stat>) {
    using parenlib::arg;
    using parenlib::case_;
    return parenlib::variant<fd_stat>(
        "procfs.Process.Fd.fd_stat", case_<Path>("Path", &Path::path),
        case_<Socket>("Socket", arg<detail::inode_conv>(&Socket::inode)),
        case_<Pipe>("Pipe", arg<detail::inode_conv>(&Pipe::inode)), case_<Inotify>("Inotify"));
}

struct t {
    int64_t fd = 0;
    Fd::fd_stat fd_stat;  // qualified: the member shares the type's name
    bool operator==(const t&) const = default;
};

PLINTH_EXTENDED_DESCRIBE(t, "procfs.Process.Fd.t", fd, fd_stat)
using Fields = Procfs::Fields<t>;

// The inode of "[<n>]": Invalid_argument "Plinth_string.chop_prefix_exn ..." without the
// "[", "Plinth_string.chop_suffix_exn ..." without the "]", Failure "int_of_string" for a bad
// number.
Inode::t parse(std::string_view bracketed);
// "inotify" is `Inotify`; "pipe:[<n>]" and "socket:[<n>]" (exactly one colon) a `Pipe` and a
// `Socket`, failing as `parse` does; any other text a `Path` of itself.
fd_stat fd_stat_of_link(std::string_view link);

parenlib::Sexp::t sexp_of_fd_stat(const fd_stat& s);
fd_stat fd_stat_of_sexp(const parenlib::Sexp::t& s);
parenlib::Sexp::t sexp_of_t(const t& s);
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});

}  // namespace plinth_extended::Procfs::Process::Fd
