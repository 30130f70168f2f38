#include "base/plinth/extended/lib/system/files/find.hpp"

#include <cerrno>
#include <exception>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/plinth/lib/os/files/plinth_filename.hpp"
#include "base/plinth/lib/os/files/unix_stubs.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth_extended::Find {

namespace U = plinth::Plinth_unix;

void detail::close_quietly(const U::dir_handle& h) noexcept {
    if (h.get() == nullptr) {
        return;
    }
    try {
        U::closedir(h);
    } catch (...) {
        // The stream is released whatever closedir reports.
    }
}

namespace {

// Applies `h` to the failure `e` of `path`; `what` is "open" or "stat".
void on_failure(const error_handler& h, const char* what, const std::string& path,
                const std::exception_ptr& e) {
    if (std::holds_alternative<Raise_error>(h)) {
        std::rethrow_exception(e);
    }
    if (std::holds_alternative<Print_error>(h)) {
        plinth::Plinth_printf::eprintf("unable to %s %s - %s\n", what, path,
                                       plinth::Exn::to_string(e));
    } else if (const auto* c = std::get_if<Call_handler>(&h)) {
        c->handler(path);
    }
}

// Lists the next pending directory that opens; false when none is left.
bool open_next_pending(t& w) {
    while (!w.pending_dirs.empty()) {
        auto [path, depth] = std::move(w.pending_dirs.back());
        w.pending_dirs.pop_back();
        try {
            w.current_handle = detail::owned_dir(U::opendir(path));
        } catch (...) {
            on_failure(w.settings.on_open_failure, "open", path, std::current_exception());
            continue;
        }
        w.current_dir = std::move(path);
        w.current_prefix = plinth::Plinth_filename::concat(w.current_dir, "");
        w.depth = depth;
        return true;
    }
    return false;
}

// The status of the entry `name` of the directory being listed, whose path is `path`: asked
// relative to the open directory, so the system does not look the whole path up again. Fails
// as `stat` or `lstat` of the path would.
U::stats stat_entry(const t& w, const std::string& name, const std::string& path) {
    struct ::stat st {};
    const int flags = w.settings.follow_symlinks ? 0 : AT_SYMLINK_NOFOLLOW;
    if (::fstatat(::dirfd(w.current_handle.get().get()), name.c_str(), &st, flags) == -1) {
        throw U::Unix_error(errno, w.settings.follow_symlinks ? "stat" : "lstat",
                            U::render_args({U::filename_r(path)}));
    }
    return U::Stubs::stats_of_platform(st);
}

// The entry `name` when the walk reports it; directories found are pushed on the way.
std::optional<file_info> examine(t& w, const std::string& name) {
    // A listed name holds no '/', so this is `Filename.concat` of the directory and the name.
    std::string path = w.current_prefix + name;
    U::stats st;
    try {
        st = stat_entry(w, name, path);
    } catch (...) {
        on_failure(w.settings.on_stat_failure, "stat", path, std::current_exception());
        return std::nullopt;
    }
    if (!w.seen.insert({st.st_dev, st.st_ino}).second) {
        return std::nullopt;
    }
    file_info info{std::move(path), st};
    if (w.settings.prune && w.settings.prune(info)) {
        return std::nullopt;
    }
    if (st.st_kind == U::file_kind::S_DIR &&
        (!w.settings.depth_limit || w.depth < *w.settings.depth_limit)) {
        w.pending_dirs.emplace_back(info.first, w.depth + 1);
    }
    if (w.settings.filter && !w.settings.filter(info)) {
        return std::nullopt;
    }
    return info;
}

}  // namespace

Settings::t Settings::standard() {
    return {};
}

Settings::t Settings::ignoring_errors() {
    t s;
    s.on_open_failure = Ignore_error{};
    s.on_stat_failure = Ignore_error{};
    return s;
}

t::t(Settings::t s, std::string dir, plinth::Plinth_unix::dir_handle h)
    : settings(std::move(s)), seen(11), current_dir(std::move(dir)),
      current_prefix(plinth::Plinth_filename::concat(current_dir, "")),
      current_handle(std::move(h)) {}

t create(const std::string& dir, Settings::t settings) {
    return t(std::move(settings), dir, plinth::Plinth_unix::opendir(dir));
}

std::optional<file_info> next(t& w) {
    if (w.closed) {
        throw parenlib::Assert_failure("find", __LINE__, 0);
    }
    for (;;) {
        std::string name;
        try {
            name = U::readdir(w.current_handle.get());
        } catch (const parenlib::End_of_file&) {
            detail::close_quietly(w.current_handle.get());
            if (!open_next_pending(w)) {
                close(w);
                return std::nullopt;
            }
            continue;
        } catch (...) {
            detail::close_quietly(w.current_handle.get());
            throw;
        }
        if (name == "." || name == "..") {
            continue;
        }
        try {
            if (std::optional<file_info> e = examine(w, name)) {
                return e;
            }
        } catch (...) {
            detail::close_quietly(w.current_handle.get());
            throw;
        }
    }
}

void close(t& w) {
    if (w.closed) {
        return;
    }
    w.closed = true;
    detail::close_quietly(w.current_handle.get());
    w.seen.clear();
    w.pending_dirs.clear();
}

std::vector<file_info> to_list(t& w) {
    std::vector<file_info> entries;
    iter(w, [&entries](const file_info& e) { entries.push_back(e); });
    return entries;
}

std::vector<file_info> find_all(const std::string& dir, Settings::t settings) {
    t w = create(dir, std::move(settings));
    return to_list(w);
}

}  // namespace plinth_extended::Find
