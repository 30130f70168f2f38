#pragma once

// Names in the file system: removing, renaming and linking them, access tests, permissions and
// owners, the file-creation mask, named pipes and symbolic links.

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "base/plinth/lib/core/result.hpp"
#include "base/plinth/lib/os/files/unix_file_status.hpp"
#include "base/plinth/lib/os/io/file_descr.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/conv/variant.hpp"

namespace plinth::Plinth_unix {

enum class access_permission { R_OK_, W_OK_, X_OK_, F_OK_ };
constexpr auto describe(parenlib::tag<access_permission>) {
    return parenlib::enumeration<access_permission>("plinth_unix.access_permission", "R_OK", "W_OK",
                                                    "X_OK", "F_OK");
}
PARENLIB_SEXP_CONVERTERS_OF(access_permission);
// The tests of `access`, each one permission.
enum class access_test { Read, Write, Exec, Exists };

void unlink(const std::string& path);
void rename(const std::string& src, const std::string& dst);
struct link_options {
    // Replace an existing `link_name` (a missing one is fine): the link is made under a free
    // name in the same folder and renamed over it, so a failure leaves the old name; a failure
    // of that rename is raised as "unlink", the step that would have removed the old name.
    // When both names are already the one file (a symbolic link not followed), nothing is done.
    bool replace_existing = false;
};
void link(const std::string& target, const std::string& link_name, link_options o = {});
// Ok, or Error of the system error of the failed test (nothing escapes).
Result::t<std::monostate, std::exception_ptr> access(const std::string& path,
                                                     const std::vector<access_test>& tests);
void access_exn(const std::string& path, const std::vector<access_test>& tests);
void chmod(const std::string& path, file_perm perm);
void fchmod(File_descr::t fd, file_perm perm);
void chown(const std::string& path, int64_t uid, int64_t gid);
void fchown(File_descr::t fd, int64_t uid, int64_t gid);
// Installs `mask` and returns the previous one.
file_perm umask(file_perm mask);
// The mask, read without changing it: the "Umask:" line of the process's status file. Only
// where the system has no such line is it installed and restored at once, which leaves a
// moment in which other threads' files are made without it.
file_perm current_umask();
void mkfifo(const std::string& name, file_perm perm);
// `dst` becomes a symbolic link whose content is `src`.
void symlink(const std::string& src, const std::string& dst);
std::string readlink(const std::string& path);

struct mknod_options {
    file_kind kind = file_kind::S_REG;
    file_perm perm = 0600;
    int64_t major = 0;
    int64_t minor = 0;
};
// Creates a node; S_DIR and S_LNK raise Invalid_argument "mknod". Failures carry the raw path.
void mknod(const std::string& path, mknod_options o = {});

}  // namespace plinth::Plinth_unix
