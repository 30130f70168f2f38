/*
 * Wraps the system's directory calls so that a failure raises Unix_error, in most cases with the
 * path or handle described as its argument. Path operations give detail::improve two lambdas, one
 * making the call and one building the description. An open stream sits in a cell shared by all
 * copies of a dir_handle: closedir empties the cell, and the last copy to go closes a stream still
 * in it. Reading passes through next_entry, which turns a missing entry into End_of_file.
 */
#include "base/plinth/lib/os/files/unix_directories.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include "base/plinth/lib/os/files/plinth_filename.hpp"
#include "base/plinth/lib/os/files/unix_stubs.hpp"
#include "base/plinth/lib/os/io/system_value.hpp"

namespace plinth::Plinth_unix {

namespace {

// Runs `call_on(stream)` on an open handle; EBADF for a closed one.
template <typename F>
decltype(auto) on_open(const dir_handle& h, const char* call, F&& call_on) {
    return detail::improve(
        [&] {
            // The test sits inside the improved call so that the EBADF of a closed handle is
            // described too, as (dir_handle -1).
            if (h.get() == nullptr) {
                unix_error(EBADF, call, "");
            }
            return call_on(h.get());
        },
        [&] { return args{dir_handle_r(h)}; });
}

// The next entry; End_of_file after the last.
std::pair<std::string, int64_t> next_entry(DIR* d, const char* call) {
    if (auto e = Stubs::readdir(d, call)) {
        return *e;
    }
    throw parenlib::End_of_file();
}

}  // namespace

// The heap cell, not the stream, is what copies share. Setting it to null through one copy is seen
// by the others and keeps the deleter from closing the stream a second time.
dir_handle::dir_handle(DIR* d)
    : stream_(new DIR*(d), [](DIR** stream) {
          // A caller that raised between opendir and closedir must not lose the descriptor.
          if (*stream != nullptr) {
              ::closedir(*stream);
          }
          delete stream;
      }) {}

void mkdir(const std::string& path, mkdir_options o) {
    detail::improve(
        [&] {
            // The system clears the bits of the process's umask from the permission: 0777 under a
            // umask of 022 makes a directory with 0755.
            check_result(::mkdir(System_value::path(path, "mkdir"), static_cast<mode_t>(o.perm)),
                         "mkdir");
        },
        [&] {
            return args{dirname_r(path), file_perm_r(o.perm)};
        });
}

void mkdir_p(const std::string& path, mkdir_options o) {
    auto create = [&](const std::string& level) {
        try {
            mkdir(level, o);
        } catch (const Unix_error& e) {
            // EEXIST also covers a level that another process made in the meantime. Any other
            // error stops the walk and leaves the levels made so far in place.
            if (e.error() != EEXIST) {
                throw;
            }
        }
    };
    // One level holding a NUL would be refused only after the levels above it were made.
    detail::improve([&] { System_value::path(path, "mkdir"); },
                    [&] {
                        return args{dirname_r(path), file_perm_r(o.perm)};
                    });
    std::string so_far;
    for (const std::string& part : Plinth_filename::parts(path)) {
        // No separator is added to a prefix that already ends in one: parts "/", "a" and "b" give
        // the levels "/", "/a" and "/a/b".
        if (!so_far.empty() && so_far.back() != '/') {
            so_far += '/';
        }
        so_far += part;
        create(so_far);
    }
}

void rmdir(const std::string& path) {
    detail::improve([&] { check_result(::rmdir(System_value::path(path, "rmdir")), "rmdir"); },
                    [&] { return args{dirname_r(path)}; });
}
void chdir(const std::string& path) {
    detail::improve([&] { check_result(::chdir(System_value::path(path, "chdir")), "chdir"); },
                    [&] { return args{dirname_r(path)}; });
}
void chroot(const std::string& path) {
    detail::improve([&] { check_result(::chroot(System_value::path(path, "chroot")), "chroot"); },
                    [&] { return args{dirname_r(path)}; });
}

std::string getcwd() {
    char buf[4096];
    // A path that does not fit the buffer with its terminating null fails with ERANGE, raised like
    // other failures.
    if (::getcwd(buf, sizeof buf) == nullptr) {
        raise_errno("getcwd");
    }
    return buf;
}

dir_handle opendir(const std::string& path, opendir_options o) {
    return detail::improve(
        [&] {
            DIR* d = ::opendir(System_value::path(path, "opendir"));
            if (d == nullptr) {
                raise_errno("opendir");
            }
            // From here the handle owns the stream and closes it if the caller never does.
            return dir_handle(d);
        },
        [&] { return args{dirname_r(path)}; }, {.restart = o.restart});
}

std::string readdir(const dir_handle& h) {
    return on_open(h, "readdir", [](DIR* d) { return next_entry(d, "readdir").first; });
}

// Checks the handle itself instead of going through on_open, so its EBADF carries an empty
// argument where that of readdir names the handle.
std::pair<std::string, int64_t> readdir_ino(const dir_handle& h) {
    if (h.get() == nullptr) {
        unix_error(EBADF, "readdir_ino", "");
    }
    return next_entry(h.get(), "readdir_ino");
}

void rewinddir(const dir_handle& h) {
    on_open(h, "rewinddir", [](DIR* d) { ::rewinddir(d); });
}

void closedir(const dir_handle& h) {
    on_open(h, "closedir", [&](DIR* d) {
        // The stream is gone whatever closedir reports.
        const_cast<dir_handle&>(h).mark_closed();
        // The lambda received the stream by value, so it can still be closed after the cell was
        // emptied. An error raised here is described as (dir_handle -1), and a second closedir on
        // any copy raises EBADF.
        check_result(::closedir(d), "closedir");
    });
}

arg dir_handle_r(const dir_handle& h) {
    int fd = h.get() == nullptr ? -1 : ::dirfd(h.get());
    return int_r("dir_handle", fd);
}

std::pair<std::string, File_descr::t> mkstemp(const std::string& prefix) {
    return Stubs::mkstemp(prefix);
}

std::string mkdtemp(const std::string& prefix) {
    return Stubs::mkdtemp(prefix);
}

}  // namespace plinth::Plinth_unix
