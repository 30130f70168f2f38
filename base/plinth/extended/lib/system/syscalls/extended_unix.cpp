/*
 * Wraps system calls that report failure through errno and raises `Unix_error` in its place,
 * narrowing ids to the system's types before they are handed over. A second group reads
 * password-file text: `of_passwd_file_exn` parses line by line with `of_passwd_line_exn`, and the
 * forms without `_exn` catch whatever those raise and answer none. No state is kept here between
 * calls.
 */
#include "base/plinth/extended/lib/system/syscalls/extended_unix.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "base/plinth/lib/numbers/int.hpp"
#include "base/plinth/lib/os/io/in_channel.hpp"
#include "base/plinth/lib/os/io/system_value.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/core/conv.hpp"

namespace plinth_extended::Extended_unix {

using plinth::Plinth_unix::raise_errno;
namespace System_value = plinth::Plinth_unix::System_value;

parenlib::Sexp::t sexp_of_statvfs(const statvfs_t& v) {
    return parenlib::derived_sexp_of(v);
}

statvfs_t statvfs_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::derived_of_sexp<statvfs_t>(s);
}

statvfs_t statvfs(const std::string& path) {
    // The leading `::` picks the system's struct and call; inside this function the plain name
    // means the wrapper itself.
    struct ::statvfs b {};
    if (::statvfs(plinth::Plinth_unix::System_value::path(path, "statvfs"), &b) != 0) {
        raise_errno("statvfs", path);
    }
    auto i = [](auto x) { return static_cast<int64_t>(x); };
    // The id is a pattern of 64 bits, often all of them in use; it is handed out as the native
    // integer of its low 63 bits, which the record's own readers read back.
    const int64_t fsid = static_cast<int64_t>(static_cast<uint64_t>(b.f_fsid) << 1) >> 1;
    // Filled by position, so the order must match the record's declaration. For fsid, the shifts
    // drop bit 63 and copy bit 62 into its place: 0x8000000000000001 comes out as 1, and
    // 0x4000000000000000 as -2^62.
    return {i(b.f_bsize), i(b.f_frsize), i(b.f_blocks), i(b.f_bfree), i(b.f_bavail), i(b.f_files),
            i(b.f_ffree), i(b.f_favail), fsid,          i(b.f_flag),  i(b.f_namemax)};
}

std::tuple<double, double, double> getloadavg() {
    double l[3] = {NAN, NAN, NAN};
    // The result is the number of averages filled in, so a short answer is no error and leaves NaN
    // in the rest.
    if (::getloadavg(l, 3) < 0) {
        raise_errno("getloadavg");
    }
    return {l[0], l[1], l[2]};
}

int64_t gettid() {
    return ::syscall(SYS_gettid);
}

void setreuid(int64_t uid, int64_t euid) {
    // Both ids are converted before the call, so a bad second id leaves the first unchanged too.
    const auto ruid = System_value::id_or_unchanged_exn<uid_t>(uid, "setreuid");
    const auto e = System_value::id_or_unchanged_exn<uid_t>(euid, "setreuid");
    if (::setreuid(ruid, e) != 0) {
        raise_errno("setreuid");
    }
}

void seteuid(int64_t euid) {
    // There is no "unchanged" value for a single id, hence the plain conversion and not the one
    // `setreuid` uses.
    if (::seteuid(System_value::of_int_exn<uid_t>(euid, "seteuid")) != 0) {
        raise_errno("seteuid");
    }
}

void setegid(int64_t egid) {
    if (::setegid(System_value::of_int_exn<gid_t>(egid, "setegid")) != 0) {
        raise_errno("setegid");
    }
}

passwd of_passwd_line_exn(std::string_view line) {
    std::vector<std::string> f = plinth::String::split(line, ':');
    // "root:x:0:0:root:/root:/bin/sh" gives seven fields; a blank line gives fewer and raises.
    if (f.size() != 7) {
        throw parenlib::Failure("of_passwd_line: failed to parse: " + std::string(line));
    }
    const int64_t gid = plinth::Int::of_string(f[3]);
    const int64_t uid = plinth::Int::of_string(f[2]);
    return {f[0], f[1], uid, gid, f[4], f[5], f[6]};
}

std::optional<passwd> of_passwd_line(std::string_view line) {
    try {
        return of_passwd_line_exn(line);
    } catch (...) {
        // Any failure is the absent entry.
        return std::nullopt;
    }
}

std::vector<passwd> of_passwd_file_exn(const std::string& path) {
    std::vector<passwd> entries;
    for (const std::string& line : plinth::In_channel::read_lines(path)) {
        // A failure here discards the entries gathered so far: the caller gets the whole list or
        // none of it.
        entries.push_back(of_passwd_line_exn(line));
    }
    return entries;
}

std::optional<std::vector<passwd>> of_passwd_file(const std::string& path) {
    try {
        return of_passwd_file_exn(path);
    } catch (...) {
        // Any failure, of the file or of a line, is the absent list.
        return std::nullopt;
    }
}

plinth::Plinth_unix::tm strptime(const std::string& fmt, const std::string& text) {
    return plinth::Plinth_unix::strptime(fmt, text);
}

}  // namespace plinth_extended::Extended_unix
