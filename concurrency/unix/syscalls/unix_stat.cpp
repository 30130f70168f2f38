/*
 * Runs the three file-status calls as jobs and turns the layer's record into the one defined in
 * this namespace. Each call goes to a helper thread through the Jobs functions, and its deferred
 * result passes through `converted`, which applies Stats::of_unix and, within it,
 * File_kind::of_unix. The S-expression functions read and write by the `describe` declarations in
 * the header, so a new field or kind has to be added there as well.
 */
#include "concurrency/unix/syscalls/unix_stat.hpp"

#include "base/sexp/core/conv.hpp"
#include "concurrency/unix/syscalls/unix_syscall_jobs.hpp"

namespace nimbic::Unix_syscalls {

namespace File_kind {
parenlib::Sexp::t sexp_of_t(t k) {
    return parenlib::derived_sexp_of(k);
}
t t_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::derived_of_sexp<t>(s);
}
t of_unix(plinth::Plinth_unix::file_kind k) {
    using plinth::Plinth_unix::file_kind;
    switch (k) {
    case file_kind::S_REG:
        return t::File;
    case file_kind::S_DIR:
        return t::Directory;
    case file_kind::S_CHR:
        return t::Char;
    case file_kind::S_BLK:
        return t::Block;
    case file_kind::S_LNK:
        return t::Link;
    case file_kind::S_FIFO:
        return t::Fifo;
    case file_kind::S_SOCK:
        return t::Socket;
    }
    // Reached when k matches no case above; without it control would run off the end of a function
    // that has to return a value.
    return t::File;
}
}  // namespace File_kind

namespace Stats {
parenlib::Sexp::t sexp_of_t(const t& s) {
    return parenlib::derived_sexp_of(s);
}
t t_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::derived_of_sexp<t>(s);
}
std::string to_string(const t& s) {
    return parenlib::Sexp::to_string_mach(sexp_of_t(s));
}
t of_unix(const plinth::Plinth_unix::stats& s) {
    // Designated initializers have to follow the order in which t declares its fields, so a new
    // field takes the same place in both.
    return {.dev = s.st_dev,
            .ino = s.st_ino,
            .kind = File_kind::of_unix(s.st_kind),
            .perm = s.st_perm,
            .nlink = s.st_nlink,
            .uid = s.st_uid,
            .gid = s.st_gid,
            .rdev = s.st_rdev,
            .size = s.st_size,
            .atime = plinth::Time::of_float(s.st_atime_),
            .mtime = plinth::Time::of_float(s.st_mtime_),
            .ctime = plinth::Time::of_float(s.st_ctime_)};
}
}  // namespace Stats

namespace {
// The record is converted back on the scheduler thread.
Deferred::t<Stats::t> converted(const Deferred::t<plinth::Plinth_unix::stats>& d) {
    return Deferred::map(d, [](const plinth::Plinth_unix::stats& s) { return Stats::of_unix(s); });
}
}  // namespace

Deferred::t<Stats::t> fstat(const Fd::t& fd) {
    return converted(Jobs::on_fd(fd, "fstat", plinth::Plinth_unix::fstat));
}

Deferred::t<Stats::t> stat(const std::string& path) {
    return converted(Jobs::named("stat", plinth::Plinth_unix::stat, path));
}

Deferred::t<Stats::t> lstat(const std::string& path) {
    return converted(Jobs::named("lstat", plinth::Plinth_unix::lstat, path));
}

}  // namespace nimbic::Unix_syscalls
