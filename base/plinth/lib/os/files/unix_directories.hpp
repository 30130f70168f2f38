#pragma once

// Directories: creating and removing them, the working and root directories, reading them
// entry by entry, and uniquely named temporary files and directories from a prefix.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include <dirent.h>

#include "base/plinth/lib/os/io/file_descr.hpp"
#include "base/plinth/lib/os/io/unix_descriptors.hpp"

namespace plinth::Plinth_unix {

struct mkdir_options {
    file_perm perm = 0777;
};
void mkdir(const std::string& path, mkdir_options o = {});
// Creates every missing level of `path`; levels that exist are fine.
void mkdir_p(const std::string& path, mkdir_options o = {});
void rmdir(const std::string& path);
void chdir(const std::string& path);
void chroot(const std::string& path);
std::string getcwd();

// An open directory stream; copies share it. Closing marks every copy closed; a stream still
// open when the last copy goes is closed then.
class dir_handle {
public:
    explicit dir_handle(DIR* d);
    // The stream, null once closed.
    DIR* get() const noexcept { return *stream_; }
    void mark_closed() noexcept { *stream_ = nullptr; }

private:
    std::shared_ptr<DIR*> stream_;
};

struct opendir_options {
    bool restart = false;
};
dir_handle opendir(const std::string& path, opendir_options o = {});
// The next entry's name ("." and ".." included); End_of_file after the last.
std::string readdir(const dir_handle& h);
// The next entry's name and inode number.
std::pair<std::string, int64_t> readdir_ino(const dir_handle& h);
void rewinddir(const dir_handle& h);
void closedir(const dir_handle& h);
// The argument of a failed call on a directory handle: (dir_handle N), N -1 once closed.
arg dir_handle_r(const dir_handle& h);
namespace detail {
// `unary` with the argument `dir_handle_r`.
template <typename F>
auto unary_dir_handle(F f, improve_options o = {}) {
    return unary(dir_handle_r, std::move(f), o);
}
}  // namespace detail

// A new file named prefix and six characters, open for reading and writing, permission 0o600.
std::pair<std::string, File_descr::t> mkstemp(const std::string& prefix);
// A new directory named prefix and six characters, permission 0o700.
std::string mkdtemp(const std::string& prefix);

}  // namespace plinth::Plinth_unix
