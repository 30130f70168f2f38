#pragma once

// Opening and closing descriptors, bounded transfers between a descriptor and a buffer,
// duplication, descriptor flags and pipes. Every descriptor these calls create is
// close-on-exec from the start, so none leaks into a program started by exec.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/os/io/file_descr.hpp"
#include "base/plinth/lib/os/io/unix_error.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/conv.hpp"

namespace plinth::Plinth_unix {

// The flags of `openfile`. Constructors carry a trailing underscore where the platform
// defines their names as macros; their S-expression names are the platform's.
enum class open_flag {
    O_RDONLY_,
    O_WRONLY_,
    O_RDWR_,
    O_NONBLOCK_,
    O_APPEND_,
    O_CREAT_,
    O_TRUNC_,
    O_EXCL_,
    O_NOCTTY_,
    O_DSYNC_,
    O_SYNC_,
    O_RSYNC_,
};
constexpr auto describe(parenlib::tag<open_flag>) {
    return parenlib::enumeration<open_flag>(
        "plinth_unix.open_flag", "O_RDONLY", "O_WRONLY", "O_RDWR", "O_NONBLOCK", "O_APPEND",
        "O_CREAT", "O_TRUNC", "O_EXCL", "O_NOCTTY", "O_DSYNC", "O_SYNC", "O_RSYNC");
}
parenlib::Sexp::t sexp_of_open_flag(open_flag f);
open_flag open_flag_of_sexp(const parenlib::Sexp::t& s);
// True for the three access flags.
bool is_rw_open_flag(open_flag f);

// Permission bits (the low twelve bits of a mode).
using file_perm = int64_t;
// "0o" and at least three octal digits: 0o644, 0o007.
parenlib::Sexp::t sexp_of_file_perm(file_perm p);
// Any integer atom: decimal, 0o, 0x, 0b.
file_perm file_perm_of_sexp(const parenlib::Sexp::t& s);

struct openfile_options {
    file_perm perm = 0644;
};
// Opens `filename`. A mode without an access flag raises Failure before any system call.
File_descr::t openfile(const std::string& filename, const std::vector<open_flag>& mode,
                       openfile_options o = {});

// Closes the descriptor. Never retried: after EINTR the descriptor is already gone on Linux,
// and a retry could close another thread's new descriptor.
void close(File_descr::t fd);

// Runs `f(fd)` and closes `fd` on every path; a body failure and a close failure together
// raise `Exn.Finally`.
template <typename F>
decltype(auto) with_close(File_descr::t fd, F&& f) {
    return Exn::protectx(std::forward<F>(f), fd, [](File_descr::t d) { close(d); });
}
template <typename F>
decltype(auto) with_file(const std::string& filename, const std::vector<open_flag>& mode, F&& f,
                         openfile_options o = {}) {
    return with_close(openfile(filename, mode, o), std::forward<F>(f));
}

// The most bytes one transfer call moves.
inline constexpr int64_t io_chunk = 16384;

struct transfer_options {
    bool restart = false;
    std::optional<int64_t> pos = std::nullopt;
    std::optional<int64_t> len = std::nullopt;
};
// One read of at most 16384 bytes into buf[pos..]; 0 at end of file.
int64_t read(File_descr::t fd, std::string& buf, transfer_options o = {});
// Writes the whole slice in pieces of at most 16384 bytes; after a partial write, EAGAIN
// ends it early with the count so far. `restart` is not used.
int64_t write(File_descr::t fd, std::string_view buf, transfer_options o = {});
// One write of at most 16384 bytes.
int64_t single_write(File_descr::t fd, std::string_view buf, transfer_options o = {});

struct slice_options {
    std::optional<int64_t> pos = std::nullopt;
    std::optional<int64_t> len = std::nullopt;
};
// One read into (or write from) buf[pos .. pos + len) on a descriptor the caller has made
// non-blocking; EAGAIN when nothing can move. Failures carry the call names
// "unix_read_assume_fd_is_nonblocking" and "unix_write_assume_fd_is_nonblocking".
int64_t read_assume_fd_is_nonblocking(File_descr::t fd, std::string& buf, slice_options o = {});
int64_t write_assume_fd_is_nonblocking(File_descr::t fd, std::string_view buf,
                                       slice_options o = {});

File_descr::t dup(File_descr::t fd);
void dup2(File_descr::t src, File_descr::t dst);
void set_nonblock(File_descr::t fd);
void clear_nonblock(File_descr::t fd);
void set_close_on_exec(File_descr::t fd);
void clear_close_on_exec(File_descr::t fd);
// (read end, write end).
std::pair<File_descr::t, File_descr::t> pipe();

// The whole contents of the file, read through a descriptor closed on every path.
std::string read_file(const std::string& path);

}  // namespace plinth::Plinth_unix
