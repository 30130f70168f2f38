#include "base/plinth/extended/lib/procfs/procfs_common.hpp"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "base/plinth/lib/lists/plinth_list.hpp"
#include "base/plinth/lib/numbers/int64.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth_extended::Procfs {

namespace detail {

bigint lu(std::string_view text) {
    return parenlib::Conv::big_int_of_string(text);
}
bigint ld(std::string_view text) {
    return parenlib::Conv::big_int_of_string(text);
}
parenlib::Sexp::t sexp_of_bigint(const bigint& n) {
    return parenlib::Conv::sexp_of_big_int(n);
}
bigint bigint_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::Conv::big_int_of_sexp(s);
}

std::vector<std::string> blank_separated(std::string_view text) {
    return plinth::Plinth_list::filter(plinth::String::split(text, ' '),
                                       [](const std::string& piece) { return !piece.empty(); });
}

// Files of /proc report a size of 0 and are made at each read, so they are read to the end.
// One open, a read or two and one close, with no stream between: a channel's buffering doubles
// the system calls on these small files, and a loader reads three per process. The errors are
// the channels' (a `Sys_error` naming the file when it cannot be opened).
std::string string_of_file(const std::string& name) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd == -1) {
        throw parenlib::Sys_error(name + ": " + std::strerror(errno));
    }
    std::string text;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            text.append(buf, static_cast<size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            const int err = errno;
            ::close(fd);
            throw parenlib::Sys_error(std::strerror(err));
        }
    }
    ::close(fd);
    return text;
}

}  // namespace detail

namespace Process::Inode {

t of_string(std::string_view s) {
    return plinth::Int64::of_string(s);
}
std::string to_string(t n) {
    return plinth::Int64::to_string(n);
}
parenlib::Sexp::t sexp_of_t(t n) {
    return plinth::Int64::sexp_of_t(n);
}
t t_of_sexp(const parenlib::Sexp::t& s) {
    return plinth::Int64::t_of_sexp(s);
}

}  // namespace Process::Inode

}  // namespace plinth_extended::Procfs
