/*
 * Reads and sets a terminal's attributes by passing the layer's calls to the descriptor jobs.
 */
#include "concurrency/unix/syscalls/unix_terminal.hpp"

#include "concurrency/unix/syscalls/unix_syscall_jobs.hpp"

namespace nimbic::Unix_syscalls::Terminal_io {

namespace Unix_terminal = plinth::Plinth_unix::Terminal_io;

Deferred::t<t> tcgetattr(const Fd::t& fd) {
    return Jobs::on_fd(fd, "tcgetattr", Unix_terminal::tcgetattr);
}

Deferred::t<plinth::unit> tcsetattr(const t& attrs, const Fd::t& fd, setattr_when mode) {
    // The job passes the descriptor first, while the layer's call takes it second, so the lambda
    // reorders them.
    return Jobs::on_fd_unit(
        fd, "tcsetattr",
        [](Fd::File_descr d, const t& a, setattr_when m) { Unix_terminal::tcsetattr(a, d, m); },
        attrs, mode);
}

}  // namespace nimbic::Unix_syscalls::Terminal_io
