#include "base/plinth/extended/lib/core/file_replace.hpp"

#include <cerrno>

#include "base/plinth/lib/os/files/plinth_filename.hpp"
#include "base/plinth/lib/os/files/unix_file_locks.hpp"
#include "base/plinth/lib/os/files/unix_file_status.hpp"
#include "base/plinth/lib/os/io/in_channel.hpp"
#include "base/plinth/lib/os/process/unix_identity.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth_extended::File_replace {

namespace {

namespace Unix = plinth::Plinth_unix;
namespace In = plinth::In_channel;

constexpr int64_t compare_chunk = 65536;
constexpr Unix::file_perm new_file_perm = 0666;

// Whether the two regular files hold the same bytes; read in chunks, so a file of any size
// costs two chunks of memory.
bool same_bytes(const std::string& a, const std::string& b) {
    return In::with_file(a, [&](const In::t& ca) {
        return In::with_file(b, [&](const In::t& cb) {
            std::string buf_a(compare_chunk, '\0');
            std::string buf_b(compare_chunk, '\0');
            for (;;) {
                const int64_t n = In::input(ca, buf_a, 0, compare_chunk);
                if (n == 0) {
                    return In::input(cb, buf_b, 0, 1) == 0;
                }
                if (!In::really_input(cb, buf_b, 0, n) ||
                    buf_a.compare(0, static_cast<size_t>(n), buf_b, 0, static_cast<size_t>(n)) !=
                        0) {
                    return false;
                }
            }
        });
    });
}

// Whether `a` and `b` hold the same content, judged without following symbolic links.
bool same_content(const std::string& a, const std::string& b) {
    try {
        const Unix::stats sa = Unix::lstat(a);
        const Unix::stats sb = Unix::lstat(b);
        if (sa.st_kind != sb.st_kind) {
            return false;
        }
        switch (sa.st_kind) {
        case Unix::file_kind::S_LNK:
            return Unix::readlink(a) == Unix::readlink(b);
        case Unix::file_kind::S_REG:
            return sa.st_size == sb.st_size && same_bytes(a, b);
        default:
            return false;
        }
    } catch (...) {
        // A comparison that cannot be made counts as a change: the target is then written.
        return false;
    }
}

// The target's status, none when there is no file under its name.
std::optional<Unix::stats> status_of_target(const std::string& target) {
    try {
        return Unix::stat(target);
    } catch (const parenlib::Unix::Unix_error& e) {
        if (e.error() == ENOENT) {
            return std::nullopt;
        }
        throw;
    }
}

// Gives `file` the owner of the file it replaces (only root may) and `perm`, then syncs its
// content and status, so that a rename never makes a name stand for a file the disk has not
// got yet.
void settle(const std::string& file, const std::optional<Unix::stats>& old,
            std::optional<Unix::file_perm> perm) {
    Unix::with_file(file, {Unix::open_flag::O_RDONLY_}, [&](Unix::File_descr::t fd) {
        if (old && Unix::geteuid() == 0) {
            // Before the permission: a change of owner clears the set-id bits.
            Unix::fchown(fd, old->st_uid, old->st_gid);
        }
        if (perm) {
            Unix::fchmod(fd, *perm);
        }
        Unix::fsync(fd);
    });
}

}  // namespace

void install(const std::string& file, const std::string& target) {
    const std::optional<Unix::stats> old = status_of_target(target);
    settle(file, old, old ? std::optional(old->st_perm) : std::nullopt);
    Unix::rename(file, target);
    detail::sync_directory_of(target);
}

namespace detail {

std::pair<std::string, plinth::Out_channel::t> open_temp_beside(const std::string& target,
                                                                const std::string& suffix) {
    // Beside the target, so the rename stays within one file system.
    const auto [dir, name] = plinth::Plinth_filename::split(target);
    return plinth::Plinth_filename::open_temp_file(name, suffix, {.perm = 0600, .in_dir = dir});
}

bool replace(const std::string& temp, const std::string& target, const write_options& o) {
    if (o.unless_unchanged && same_content(temp, target)) {
        return false;
    }
    const std::optional<Unix::stats> old = status_of_target(target);
    Unix::file_perm perm = 0;
    if (o.perm) {
        perm = *o.perm;
    } else if (old) {
        perm = old->st_perm;
    } else {
        perm = new_file_perm & ~Unix::current_umask();
    }
    settle(temp, old, perm);
    o.rename(temp, target);
    return true;
}

void sync_directory_of(const std::string& target) {
    Unix::with_file(plinth::Plinth_filename::dirname(target), {Unix::open_flag::O_RDONLY_},
                    [](Unix::File_descr::t fd) { Unix::fsync(fd); });
}

void remove_temp(const std::string& temp) {
    Unix::unlink(temp);
}

}  // namespace detail

}  // namespace plinth_extended::File_replace
