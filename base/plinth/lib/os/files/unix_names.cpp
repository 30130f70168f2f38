/*
 * Wraps the POSIX calls that act on file names, permissions and owners, and turns their -1 results
 * into raised errors. The wrappers for paths and descriptors hand `detail::improve` two closures:
 * one converts the arguments and makes the call, the other describes the arguments as a record for
 * the error. `link` has the longest path: to replace a name it links under a temporary one and
 * renames that into place. `access` catches what is raised and returns it as a value, which
 * `access_exn` throws again. The two mask functions work on state shared by the whole process.
 */
#include "base/plinth/lib/os/files/unix_names.hpp"

#include <atomic>
#include <climits>
#include <cstdint>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/plinth/lib/os/io/system_value.hpp"

namespace plinth::Plinth_unix {

namespace {

// Indexed by `access_test`, so the order must stay that of its enumerators: Read, Write, Exec,
// Exists. `access_permission` keeps the same order, on which the cast in `access` relies.
constexpr int access_values[] = {R_OK, W_OK, X_OK, F_OK};

args src_dst(const std::string& src, const std::string& dst) {
    return {atom_r("src", src), atom_r("dst", dst)};
}

// The ids are the caller's 64-bit values, so one that does not fit `uid_t` or `gid_t` can still be
// printed.
args owner_args(arg who, int64_t uid, int64_t gid) {
    return {std::move(who), uid_r(uid), gid_r(gid)};
}

// Whether both names are the one file that `link` would link (a symbolic link itself, not
// followed); false when either cannot be read.
bool same_file(const std::string& target, const std::string& link_name) {
    struct stat a {};
    struct stat b {};
    // An inode number is unique only within its device, so both must agree. Two hard links of one
    // file count as the same file here.
    return ::lstat(target.c_str(), &a) == 0 && ::lstat(link_name.c_str(), &b) == 0 &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Links `target` under a name of its own beside `link_name` (the same folder, so a rename can
// move it over `link_name`) and returns that name; raises the error of `link` otherwise.
std::string link_beside(const char* target, const std::string& link_name) {
    // Shared by the threads of the process, so no two of them try the same name; the process id in
    // the name separates processes.
    static std::atomic<uint64_t> counter{0};
    const size_t slash = link_name.rfind('/');
    // The slash is kept, so `a/b/c` gives `a/b/`.
    const std::string folder = slash == std::string::npos ? "" : link_name.substr(0, slash + 1);
    for (;;) {
        const std::string tmp = folder + ".link-" + std::to_string(::getpid()) + "-" +
                                std::to_string(counter.fetch_add(1));
        if (::link(target, tmp.c_str()) == 0) {
            return tmp;
        }
        // A taken name only costs another turn with the next count. Other errors, such as a
        // missing target, would come back on each turn, so they end the loop.
        if (errno != EEXIST) {
            raise_errno("link");
        }
    }
}

}  // namespace

PARENLIB_DERIVED_SEXP_CONVERTERS_OF(access_permission)

void unlink(const std::string& path) {
    detail::improve([&] { check_result(::unlink(System_value::path(path, "unlink")), "unlink"); },
                    [&] { return args{filename_r(path)}; });
}

void rename(const std::string& src, const std::string& dst) {
    detail::improve(
        [&] {
            check_result(
                ::rename(System_value::path(src, "rename"), System_value::path(dst, "rename")),
                "rename");
        },
        [&] { return src_dst(src, dst); });
}

// Without `replace_existing` a taken `link_name` fails with EEXIST. With it, a missing `target` is
// noticed while the temporary link is made, before the old name is touched.
void link(const std::string& target, const std::string& link_name, link_options o) {
    detail::improve(
        [&] {
            // Both names are converted before the first system call, so a refused one leaves
            // nothing half done.
            const char* target_c = System_value::path(target, "link");
            const char* link_name_c = System_value::path(link_name, "link");
            // Replacing a name of the file by itself leaves it, as `rename` does; unlinking
            // first would remove what is to be linked.
            if (o.replace_existing && same_file(target, link_name)) {
                // Going on would also leave the temporary name behind: `rename` between two hard
                // links of one file succeeds without doing anything.
                return;
            }
            if (!o.replace_existing) {
                check_result(::link(target_c, link_name_c), "link");
                return;
            }
            // The link is made under a free name in the same folder and renamed over the old
            // name, so a failure of either step leaves the old name in place.
            const std::string tmp = link_beside(target_c, link_name);
            if (::rename(tmp.c_str(), link_name_c) == -1) {
                // The clean-up may set errno itself, so the error of `rename` is kept across it.
                const int e = errno;
                ::unlink(tmp.c_str());
                errno = e;
                raise_errno("unlink");
            }
        },
        [&] {
            return args{atom_r("target", target), atom_r("link_name", link_name)};
        });
}

Result::t<std::monostate, std::exception_ptr> access(const std::string& path,
                                                     const std::vector<access_test>& tests) {
    try {
        // F_OK is 0, so an empty `tests` still asks whether the path exists. Read and Write give 4
        // | 2 = 6, which succeeds only if both are granted.
        int mode = F_OK;
        for (access_test t : tests) {
            mode |= access_values[static_cast<int>(t)];
        }
        // The system judges by the real user and group ids, not the effective ones that opening a
        // file would use.
        detail::improve(
            [&] { check_result(::access(System_value::path(path, "access"), mode), "access"); },
            [&] {
                std::vector<parenlib::Sexp::t> perms;
                for (access_test t : tests) {
                    perms.push_back(parenlib::sexp_of(static_cast<access_permission>(t)));
                }
                return args{filename_r(path), {"perm", parenlib::Sexp::list(perms)}};
            });
        return Result::Ok(std::monostate{});
    } catch (...) {
        return Result::Error(std::current_exception());
    }
}

// Throws the same exception object that `access` caught, so its argument record is kept.
void access_exn(const std::string& path, const std::vector<access_test>& tests) {
    auto r = access(path, tests);
    if (r.is_error()) {
        std::rethrow_exception(r.error_value());
    }
}

void chmod(const std::string& path, file_perm perm) {
    detail::improve(
        [&] {
            check_result(::chmod(System_value::path(path, "chmod"), static_cast<mode_t>(perm)),
                         "chmod");
        },
        [&] {
            return args{filename_r(path), file_perm_r(perm)};
        });
}
void fchmod(File_descr::t fd, file_perm perm) {
    detail::improve(
        [&] {
            check_result(::fchmod(File_descr::to_int(fd), static_cast<mode_t>(perm)), "fchmod");
        },
        [&] {
            return args{fd_r(fd), file_perm_r(perm)};
        });
}
void chown(const std::string& path, int64_t uid, int64_t gid) {
    detail::improve(
        [&] {
            // Both ids are converted before the call, so a refused one leaves owner and group as
            // they were.
            const auto u = System_value::id_or_unchanged_exn<uid_t>(uid, "chown");
            const auto g = System_value::id_or_unchanged_exn<gid_t>(gid, "chown");
            check_result(::chown(System_value::path(path, "chown"), u, g), "chown");
        },
        [&] { return owner_args(filename_r(path), uid, gid); });
}
void fchown(File_descr::t fd, int64_t uid, int64_t gid) {
    detail::improve(
        [&] {
            const auto u = System_value::id_or_unchanged_exn<uid_t>(uid, "fchown");
            const auto g = System_value::id_or_unchanged_exn<gid_t>(gid, "fchown");
            check_result(::fchown(File_descr::to_int(fd), u, g), "fchown");
        },
        [&] { return owner_args(fd_r(fd), uid, gid); });
}

// The system call cannot fail, so there is no result to check.
file_perm umask(file_perm mask) {
    return static_cast<file_perm>(::umask(static_cast<mode_t>(mask)));
}

file_perm current_umask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("Umask:")) {
            // What follows the six characters of the label is octal, and `stoll` skips the blank
            // before it: `0022` gives 18.
            return std::stoll(line.substr(6), nullptr, 8);
        }
    }
    // Also reached when the file cannot be opened, since the loop then ends at once. The system
    // call has no form that only reads the mask.
    const mode_t m = ::umask(0);
    ::umask(m);
    return m;
}

// The system takes the bits of the process's mask away from `perm`: 0666 under a mask of 022 makes
// a pipe with 0644.
void mkfifo(const std::string& name, file_perm perm) {
    detail::improve(
        [&] {
            check_result(::mkfifo(System_value::path(name, "mkfifo"), static_cast<mode_t>(perm)),
                         "mkfifo");
        },
        [&] {
            return args{atom_r("name", name), file_perm_r(perm)};
        });
}

// The system does not look `src` up, so a link to a missing file is made without an error.
void symlink(const std::string& src, const std::string& dst) {
    detail::improve(
        [&] {
            check_result(
                ::symlink(System_value::path(src, "symlink"), System_value::path(dst, "symlink")),
                "symlink");
        },
        [&] { return src_dst(src, dst); });
}

std::string readlink(const std::string& path) {
    return detail::improve(
        [&] {
            char buf[PATH_MAX];
            ssize_t n = ::readlink(System_value::path(path, "readlink"), buf, sizeof buf);
            if (n == -1) {
                raise_errno("readlink");
            }
            // `readlink` writes no closing NUL, so the length must come from its result.
            return std::string(buf, static_cast<size_t>(n));
        },
        [&] { return args{filename_r(path)}; });
}

}  // namespace plinth::Plinth_unix
