/*
 * Answers questions about the process, its user, its files and its terminal by handing them to the
 * base library and shaping the reply. The file queries share one path: `status` fetches the
 * record, a small extractor takes one value out of it, and the `_exn` forms let an error through
 * where the plain forms go by way of `status_field`, which turns it into none. The group names are
 * kept between calls, while the file queries ask the system again every time.
 */
#include "base/plinth/extended/lib/system/syscalls/extended_sys.hpp"

#include <algorithm>
#include <mutex>

#include "base/plinth/extended/lib/text/extended_string.hpp"
#include "base/plinth/lib/os/files/plinth_sys.hpp"
#include "base/plinth/lib/os/io/file_descr.hpp"
#include "base/plinth/lib/os/process/unix_identity.hpp"
#include "base/plinth/lib/os/process/unix_terminal_io.hpp"
#include "base/plinth/lib/os/process/unix_users.hpp"

namespace plinth_extended::Extended_sys {

namespace {

namespace Unix = plinth::Plinth_unix;

// The choice matters for a symbolic link: stat describes the target and fails when that is gone,
// while lstat describes the link itself.
Unix::stats status(const std::string& path, stat_options o) {
    return o.follow_symlinks ? Unix::stat(path) : Unix::lstat(path);
}

// The field `field` of the status, none on any failure.
template <typename F>
auto status_field(const std::string& path, stat_options o, F field)
    -> std::optional<decltype(field(status(path, o)))> {
    // The extractor runs inside the try too, so an exception while converting a time stamp also
    // answers none.
    try {
        return field(status(path, o));
    } catch (...) {
        // Any failure of the status call answers none, as the plain forms promise.
        return std::nullopt;
    }
}

int64_t size_of(const Unix::stats& s) {
    return s.st_size;
}
plinth::Time::t accessed_of(const Unix::stats& s) {
    return plinth::Time::of_float(s.st_atime_);
}
plinth::Time::t modified_of(const Unix::stats& s) {
    return plinth::Time::of_float(s.st_mtime_);
}
plinth::Time::t changed_of(const Unix::stats& s) {
    return plinth::Time::of_float(s.st_ctime_);
}

}  // namespace

bool running_byte_code() {
    return false;
}

std::string home() {
    // The effective id decides, so a set-user-id program gets the home of the user it runs as; the
    // HOME variable is not consulted.
    return Unix::Passwd::getbyuid_exn(Unix::geteuid()).dir;
}

const std::vector<std::string>& group_names() {
    static std::once_flag once;
    static std::vector<std::string> names;
    // Concurrent first callers wait here for one computation. If a group has no entry the
    // exception leaves the flag unset, and the next call tries again.
    std::call_once(once, [] {
        std::vector<std::string> found;
        for (int64_t gid : Unix::getgroups()) {
            found.push_back(Unix::Group::getbygid_exn(gid).name);
        }
        // Assigned only once the whole list is built, so a failure halfway leaves no partial names
        // behind.
        names = std::move(found);
    });
    return names;
}

std::string host_name() {
    return Unix::gethostname();
}

std::vector<std::string> ls(const std::string& dir) {
    std::vector<std::string> names = plinth::Plinth_sys::readdir(dir);
    // Strictly below zero, because std::sort needs an order in which no name comes before itself.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return Extended_string::collate(a, b) < 0;
    });
    return names;
}

Unix::file_kind file_kind(const std::string& path) {
    return Unix::lstat(path).st_kind;
}

int64_t file_size_exn(const std::string& path, stat_options o) {
    return size_of(status(path, o));
}
std::optional<int64_t> file_size(const std::string& path, stat_options o) {
    return status_field(path, o, size_of);
}
plinth::Time::t accessed_at_exn(const std::string& path, stat_options o) {
    return accessed_of(status(path, o));
}
std::optional<plinth::Time::t> accessed_at(const std::string& path, stat_options o) {
    return status_field(path, o, accessed_of);
}
plinth::Time::t modified_at_exn(const std::string& path, stat_options o) {
    return modified_of(status(path, o));
}
std::optional<plinth::Time::t> modified_at(const std::string& path, stat_options o) {
    return status_field(path, o, modified_of);
}
plinth::Time::t changed_at_exn(const std::string& path, stat_options o) {
    return changed_of(status(path, o));
}
std::optional<plinth::Time::t> changed_at(const std::string& path, stat_options o) {
    return status_field(path, o, changed_of);
}

void scroll_lock(bool on) {
    namespace Tio = Unix::Terminal_io;
    // Setting the attributes replaces the whole set, so the current ones are read first and a
    // single field is changed.
    Tio::t attrs = Tio::tcgetattr(Unix::stdin_);
    attrs.c_ixon = on;
    Tio::tcsetattr(attrs, Unix::stdin_, Tio::setattr_when::TCSANOW_);
}

}  // namespace plinth_extended::Extended_sys
