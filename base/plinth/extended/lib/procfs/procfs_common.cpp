#include "base/plinth/extended/lib/procfs/procfs_common.hpp"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "base/plinth/lib/lists/plinth_list.hpp"
#include "base/plinth/lib/numbers/int64.hpp"
#include "base/plinth/lib/os/io/system_value.hpp"
#include "base/plinth/lib/text/char.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth_extended::Procfs {

namespace detail {

namespace {

// Most columns are a few plain digits: up to 18 of them, with their sign, fit an int64_t and
// are made directly, without the general reader's copy of the digits and its base conversion.
bigint decimal(std::string_view text) {
    const bool signed_text = !text.empty() && (text[0] == '-' || text[0] == '+');
    const std::string_view digits = text.substr(signed_text ? 1 : 0);
    if (digits.empty() || digits.size() > 18) {
        return parenlib::Conv::big_int_of_string(text);
    }
    int64_t n = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return parenlib::Conv::big_int_of_string(text);
        }
        n = n * 10 + (c - '0');
    }
    return bigint(text[0] == '-' ? -n : n);
}

}  // namespace

bigint lu(std::string_view text) {
    return decimal(text);
}
bigint ld(std::string_view text) {
    return decimal(text);
}
parenlib::Sexp::t sexp_of_bigint(const bigint& n) {
    return parenlib::Conv::sexp_of_big_int(n);
}
bigint bigint_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::Conv::big_int_of_sexp(s);
}

std::string_view stripped(std::string_view text) {
    while (!text.empty() && plinth::Char::is_whitespace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && plinth::Char::is_whitespace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::size_t cut_at_blanks(std::string_view text, std::span<std::string_view> pieces) {
    std::size_t count = 0;
    while (count < pieces.size()) {
        const std::size_t blank = text.find(' ');
        pieces[count++] = text.substr(0, blank);
        if (blank == std::string_view::npos) {
            break;
        }
        text.remove_prefix(blank + 1);
    }
    return count;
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
    int fd = -1;
    if (!plinth::Plinth_unix::System_value::is_c_safe(name)) {
        errno = ENOENT;  // a name holding a NUL names no file
    } else {
        fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    }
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
