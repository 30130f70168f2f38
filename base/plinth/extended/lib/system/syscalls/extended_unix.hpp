#pragma once

// System calls the base layer lacks: file-system statistics, load averages, the kernel thread
// id, changes of the real and effective ids, and password-file lines. Failing calls raise
// `Unix_error` with the call's name.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/plinth/extended/lib/core/derived_record.hpp"
#include "base/plinth/lib/os/files/unix_time.hpp"
#include "base/plinth/lib/os/process/unix_users.hpp"
#include "base/sexp/core/sexp.hpp"

namespace plinth_extended::Extended_unix {

// The fields of the system's `struct statvfs` of the same names. Named `statvfs_t` since the
// call that makes it is `statvfs`.
PLINTH_EXTENDED_RECORD(statvfs_t, "extended_unix.statvfs",
                       (int64_t, bsize, frsize, blocks, bfree, bavail, files, ffree, favail, fsid,
                        flag, namemax))
parenlib::Sexp::t sexp_of_statvfs(const statvfs_t& v);
statvfs_t statvfs_of_sexp(const parenlib::Sexp::t& s);

// The statistics of the file system holding `path`; `Unix_error` "statvfs" with the path.
statvfs_t statvfs(const std::string& path);
// The 1-, 5- and 15-minute load averages; NaN for each one the system leaves out.
std::tuple<double, double, double> getloadavg();
// The calling thread's kernel thread id.
int64_t gettid();

// `Unix_error` "setreuid", "seteuid", "setegid", without an argument text; an id that `uid_t`
// or `gid_t` cannot hold is refused before the call with EINVAL and the id as its text. -1
// keeps an id of `setreuid`.
void setreuid(int64_t uid, int64_t euid);
void seteuid(int64_t euid);
void setegid(int64_t egid);

using passwd = plinth::Plinth_unix::Passwd::t;
// The seven ':'-separated fields of a password-file line. Failure "of_passwd_line: failed to
// parse: LINE" for another count; the integer parser's Failure for a bad gid or uid (the gid
// is read first).
passwd of_passwd_line_exn(std::string_view line);
std::optional<passwd> of_passwd_line(std::string_view line);
// Every line of the file in order; the first bad line's failure.
std::vector<passwd> of_passwd_file_exn(const std::string& path);
// None on any failure.
std::optional<std::vector<passwd>> of_passwd_file(const std::string& path);

// The base's strptime, with its arguments and result; declared here so that the merged `Unix`
// offers the extension's entry, not the base's.
plinth::Plinth_unix::tm strptime(const std::string& fmt, const std::string& text);

}  // namespace plinth_extended::Extended_unix
