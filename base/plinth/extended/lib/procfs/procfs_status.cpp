#include "base/plinth/extended/lib/procfs/procfs_status.hpp"

#include <algorithm>
#include <cstddef>
#include <string>

#include "base/plinth/lib/core/plinth_scanf.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth_extended::Procfs::Process::Status {

namespace {

// The rest of the first line whose key is `key`, stripped. The lines are looked at in place:
// a status file has some fifty of them, and only two are wanted.
std::string_view rest_of(std::string_view text, std::string_view key) {
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos && line.substr(0, colon) == key) {
            return Procfs::detail::stripped(line.substr(colon + 1));
        }
        start = end + 1;
    }
    throw parenlib::Not_found();
}

}  // namespace

t of_string(std::string_view text) {
    const std::string_view uids = rest_of(text, "Uid");
    const std::string_view gids = rest_of(text, "Gid");
    std::string ids_text;
    ids_text.reserve(uids.size() + 1 + gids.size());
    ids_text.append(uids).append(1, ' ').append(gids);
    t s{};
    plinth::Plinth_scanf::sscanf(ids_text, "%d %d %d %d %d %d %d %d", s.uid, s.euid, s.suid,
                                 s.fsuid, s.gid, s.egid, s.sgid, s.fsgid);
    return s;
}

PARENLIB_DERIVED_SEXP_CONVERTERS(t)

}  // namespace plinth_extended::Procfs::Process::Status
