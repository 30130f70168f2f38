#pragma once

// The status of files as the scheduler's system calls report it: the kind of object and the
// status record, with absolute times, converted on the scheduler thread once the call has
// come back from its helper thread.

#include <cstdint>
#include <string>

#include "base/plinth/lib/os/files/unix_file_status.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/conv/variant.hpp"
#include "concurrency/kernel/core/deferred.hpp"
#include "concurrency/unix/scheduler/fd.hpp"

namespace nimbic::Unix_syscalls {

namespace File_kind {
enum class t { File, Directory, Char, Block, Link, Fifo, Socket };
// Read case-sensitively.
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::poly_enumeration<t>("unix_syscalls.File_kind.t", "File", "Directory", "Char",
                                         "Block", "Link", "Fifo", "Socket");
}
parenlib::Sexp::t sexp_of_t(t k);
t t_of_sexp(const parenlib::Sexp::t& s);
t of_unix(plinth::Plinth_unix::file_kind k);
}  // namespace File_kind

namespace Stats {
// Times in the form of absolute times inside records.
struct time_conv {
    static parenlib::Sexp::t sexp_of(plinth::Time::t t) { return plinth::Time::sexp_of_t(t); }
    static plinth::Time::t of_sexp(const parenlib::Sexp::t& s) {
        return plinth::Time::t_of_sexp(s);
    }
};
struct t {
    int64_t dev = 0;
    int64_t ino = 0;
    File_kind::t kind = File_kind::t::File;
    int64_t perm = 0;
    int64_t nlink = 0;
    int64_t uid = 0;
    int64_t gid = 0;
    int64_t rdev = 0;
    int64_t size = 0;
    plinth::Time::t atime = 0;
    plinth::Time::t mtime = 0;
    plinth::Time::t ctime = 0;
    bool operator==(const t&) const = default;
};
constexpr auto describe(parenlib::tag<t>) {
    using parenlib::field;
    return parenlib::record<t>(
        "unix_syscalls.Stats.t", field("dev", &t::dev), field("ino", &t::ino),
        field("kind", &t::kind), field("perm", &t::perm), field("nlink", &t::nlink),
        field("uid", &t::uid), field("gid", &t::gid), field("rdev", &t::rdev),
        field("size", &t::size).conv<parenlib::Conv::int64>(),
        field("atime", &t::atime).conv<time_conv>(), field("mtime", &t::mtime).conv<time_conv>(),
        field("ctime", &t::ctime).conv<time_conv>());
}
using Fields = parenlib::Fields<t>;
parenlib::Sexp::t sexp_of_t(const t& s);
t t_of_sexp(const parenlib::Sexp::t& s);
// The record form on one line, in the machine layout.
std::string to_string(const t& s);
t of_unix(const plinth::Plinth_unix::stats& s);
}  // namespace Stats

Deferred::t<Stats::t> fstat(const Fd::t& fd);
// Following a final symbolic link, and of the link itself.
Deferred::t<Stats::t> stat(const std::string& path);
Deferred::t<Stats::t> lstat(const std::string& path);

}  // namespace nimbic::Unix_syscalls
