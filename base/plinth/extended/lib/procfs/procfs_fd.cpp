/*
 * Sorts the text of a descriptor's link into a variant: `fd_stat_of_link` cuts it at colons, the
 * piece count and the first piece choose the kind, and `parse` turns a bracketed second piece into
 * an inode.
 */
#include "base/plinth/extended/lib/procfs/procfs_fd.hpp"

#include <vector>

#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/conv/forwarders.hpp"

namespace plinth_extended::Procfs::Process::Fd {

Inode::t parse(std::string_view bracketed) {
    const std::string inside =
        plinth::String::chop_suffix_exn(plinth::String::chop_prefix_exn(bracketed, "["), "]");
    return Inode::of_string(inside);
}

fd_stat fd_stat_of_link(std::string_view link) {
    const std::vector<std::string> pieces = plinth::String::split(link, ':');
    if (pieces.size() == 1 && pieces[0] == "inotify") {
        return Inotify{};
    }
    if (pieces.size() == 2 && pieces[0] == "pipe") {
        return Pipe{parse(pieces[1])};
    }
    if (pieces.size() == 2 && pieces[0] == "socket") {
        return Socket{parse(pieces[1])};
    }
    // A path such as "/tmp/a:b" also ends here, so the uncut link is kept.
    return Path{std::string(link)};
}

PARENLIB_DERIVED_SEXP_CONVERTERS_OF(fd_stat)
PARENLIB_DERIVED_SEXP_CONVERTERS(t)

}  // namespace plinth_extended::Procfs::Process::Fd
