/*
 * Wraps the system calls on descriptors so that a failure surfaces as Unix_error. Apart from the
 * one in `pipe`, they run under `detail::improve`, which builds the argument text only when a call
 * fails. Transfers first check their slice against the buffer and then move at most `io_chunk`
 * bytes per system call.
 */
#include "base/plinth/lib/os/io/unix_descriptors.hpp"

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

#include "base/plinth/lib/lists/ordered_collection_common.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/plinth/lib/os/io/system_value.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/format.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth::Plinth_unix {

namespace {

// Indexed by the enumerator's position, so the order must match `open_flag`: O_CREAT_ is 5 and
// finds O_CREAT. A new flag has to go in the same place in both.
constexpr int open_flag_values[] = {O_RDONLY, O_WRONLY, O_RDWR,   O_NONBLOCK, O_APPEND, O_CREAT,
                                    O_TRUNC,  O_EXCL,   O_NOCTTY, O_DSYNC,    O_SYNC,   O_RSYNC};

// Sets or clears `bit` in the flags that `get` reads and `set` writes.
void update_flags(File_descr::t fd, int get, int set, int bit, bool on, const char* call) {
    detail::improve(
        [&] {
            // The current flags are read first so that the other bits survive the change.
            int flags = check_result(::fcntl(File_descr::to_int(fd), get), call);
            int updated = on ? (flags | bit) : (flags & ~bit);
            if (updated != flags) {
                check_result(::fcntl(File_descr::to_int(fd), set, updated), call);
            }
        },
        [&] { return args{fd_r(fd)}; });
}

// The checked slice and the argument record of a transfer.
struct slice {
    int64_t pos;
    int64_t len;
};
// Called before `detail::improve` in the transfers, so a bad slice raises its own error without
// the descriptor's argument record.
slice check_slice(size_t size, const transfer_options& o) {
    auto [pos, len] = Ordered_collection_common::get_pos_len_exn(static_cast<int64_t>(size),
                                                                 {.pos = o.pos, .len = o.len});
    return {pos, len};
}
args transfer_args(File_descr::t fd, slice s) {
    return {fd_r(fd), int_r("pos", s.pos), len_r(s.len)};
}

// Makes one system call, so a count below `len` is normal: of 20000 bytes at most 16384 move.
// `call` only names the operation in the error.
int64_t write_once(File_descr::t fd, const char* data, int64_t len, const char* call) {
    ssize_t r = ::write(File_descr::to_int(fd), data, static_cast<size_t>(std::min(len, io_chunk)));
    if (r == -1) {
        raise_errno(call);
    }
    return r;
}

}  // namespace

parenlib::Sexp::t sexp_of_open_flag(open_flag f) {
    return parenlib::sexp_of(f);
}
open_flag open_flag_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::of_sexp<open_flag>(s);
}
bool is_rw_open_flag(open_flag f) {
    return f == open_flag::O_RDONLY_ || f == open_flag::O_WRONLY_ || f == open_flag::O_RDWR_;
}

parenlib::Sexp::t sexp_of_file_perm(file_perm p) {
    // Three digits are a minimum: 07 gives 0o007 and 04755 gives 0o4755.
    return parenlib::Sexp::atom(parenlib::format("0o%03o", p));
}
file_perm file_perm_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::Conv::int_of_sexp(s);
}

File_descr::t openfile(const std::string& filename, const std::vector<open_flag>& mode,
                       openfile_options o) {
    auto sexp_of_mode = [&] {
        std::vector<parenlib::Sexp::t> flags;
        for (open_flag f : mode) {
            flags.push_back(sexp_of_open_flag(f));
        }
        return parenlib::Sexp::list(std::move(flags));
    };
    // The list itself must be checked: O_RDONLY is 0 on Linux, so in the combined flags a missing
    // access flag would look like read-only.
    if (std::none_of(mode.begin(), mode.end(), is_rw_open_flag)) {
        throw parenlib::Failure("Unix.openfile: no read or write flag specified in mode: " +
                                parenlib::Sexp::to_string_mach(sexp_of_mode()));
    }
    // Set by the open itself, which leaves no moment when another thread's exec could inherit the
    // descriptor.
    int flags = O_CLOEXEC;
    for (open_flag f : mode) {
        flags |= open_flag_values[static_cast<int>(f)];
    }
    return detail::improve(
        [&] {
            // The name is converted inside the wrapped body, so the refusal of a NUL also gets the
            // full argument record.
            return File_descr::of_int(check_result(
                ::open(System_value::path(filename, "open"), flags, static_cast<mode_t>(o.perm)),
                "open"));
        },
        [&] {
            return args{filename_r(filename), {"mode", sexp_of_mode()}, file_perm_r(o.perm)};
        });
}

void close(File_descr::t fd) {
    detail::improve([&] { check_result(::close(File_descr::to_int(fd)), "close"); },
                    [&] { return args{fd_r(fd)}; });
}

int64_t read(File_descr::t fd, std::string& buf, transfer_options o) {
    slice s = check_slice(buf.size(), o);
    return detail::improve(
        [&]() -> int64_t {
            // An empty slice asks for zero bytes and also returns 0, which must not be taken for
            // end of file.
            ssize_t r = ::read(File_descr::to_int(fd), buf.data() + s.pos,
                               static_cast<size_t>(std::min(s.len, io_chunk)));
            if (r == -1) {
                raise_errno("read");
            }
            return r;
        },
        [&] { return transfer_args(fd, s); }, {.restart = o.restart});
}

int64_t write(File_descr::t fd, std::string_view buf, transfer_options o) {
    slice s = check_slice(buf.size(), o);
    return detail::improve(
        [&]() -> int64_t {
            int64_t done = 0;
            // An empty slice makes no system call. If no write falls short, 40000 bytes go out as
            // 16384, 16384 and 7232.
            while (done < s.len) {
                try {
                    done += write_once(fd, buf.data() + s.pos + done, s.len - done, "write");
                } catch (const Unix_error& e) {
                    // With nothing written yet, EAGAIN is raised. Other errors are raised at any
                    // point, so an exception does not mean that nothing was written.
                    if (e.error() == EAGAIN && done > 0) {
                        return done;
                    }
                    throw;
                }
            }
            return done;
        },
        [&] { return transfer_args(fd, s); });
}

int64_t single_write(File_descr::t fd, std::string_view buf, transfer_options o) {
    slice s = check_slice(buf.size(), o);
    // Skips the system call, so an empty slice succeeds whatever the state of the descriptor.
    if (s.len == 0) {
        return 0;
    }
    return detail::improve(
        [&] { return write_once(fd, buf.data() + s.pos, s.len, "single_write"); },
        [&] { return transfer_args(fd, s); }, {.restart = o.restart});
}

File_descr::t dup(File_descr::t fd) {
    return detail::improve(
        [&] {
            // Takes the lowest free descriptor, as ::dup does, but with close-on-exec set, which
            // ::dup leaves clear.
            return File_descr::of_int(
                check_result(::fcntl(File_descr::to_int(fd), F_DUPFD_CLOEXEC, 0), "dup"));
        },
        [&] { return args{fd_r(fd)}; });
}

// An open `dst` is closed and reused in one step; a `src` equal to `dst` changes nothing.
void dup2(File_descr::t src, File_descr::t dst) {
    detail::improve(
        [&] { check_result(::dup2(File_descr::to_int(src), File_descr::to_int(dst)), "dup2"); },
        [&] {
            return args{int_r("src", File_descr::to_int(src)),
                        int_r("dst", File_descr::to_int(dst))};
        });
}

void set_nonblock(File_descr::t fd) {
    // This flag belongs to the open file description, so duplicates of the descriptor see the
    // change too.
    update_flags(fd, F_GETFL, F_SETFL, O_NONBLOCK, true, "set_nonblock");
}
void clear_nonblock(File_descr::t fd) {
    update_flags(fd, F_GETFL, F_SETFL, O_NONBLOCK, false, "clear_nonblock");
}
void set_close_on_exec(File_descr::t fd) {
    // This flag belongs to the descriptor alone, hence F_GETFD and F_SETFD; duplicates keep their
    // own.
    update_flags(fd, F_GETFD, F_SETFD, FD_CLOEXEC, true, "set_close_on_exec");
}
void clear_close_on_exec(File_descr::t fd) {
    update_flags(fd, F_GETFD, F_SETFD, FD_CLOEXEC, false, "clear_close_on_exec");
}

std::pair<File_descr::t, File_descr::t> pipe() {
    int fds[2];
    check_result(::pipe2(fds, O_CLOEXEC), "pipe");
    return {File_descr::of_int(fds[0]), File_descr::of_int(fds[1])};
}

std::string read_file(const std::string& path) {
    return with_file(path, {open_flag::O_RDONLY_}, [](File_descr::t fd) {
        std::string all;
        // Must not be empty, or the first read would return 0 and look like end of file.
        std::string chunk(static_cast<size_t>(io_chunk), '\0');
        // Each read overwrites `chunk` from its start, so only the first `n` bytes are new: 20000
        // bytes may arrive as 16384, 3616 and a final 0.
        while (int64_t n = read(fd, chunk)) {
            all.append(chunk, 0, static_cast<size_t>(n));
        }
        return all;
    });
}

}  // namespace plinth::Plinth_unix
