#include "base/plinth/extended/lib/procfs/procfs_status.hpp"

#include <optional>
#include <string>
#include <vector>

#include "base/plinth/extended/lib/procfs/procfs_scan.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/core/exception.hpp"

namespace plinth_extended::Procfs::Process::Status {

namespace {

// The rest of the first line whose key is `key`, stripped.
std::string rest_of(const std::vector<std::string>& lines, std::string_view key) {
    for (const std::string& line : lines) {
        const auto split = plinth::String::lsplit2(line, ':');
        if (split && split->first == key) {
            return plinth::String::strip(split->second);
        }
    }
    throw parenlib::Not_found();
}

}  // namespace

t of_string(std::string_view text) {
    const std::vector<std::string> lines = plinth::String::split(text, '\n');
    const std::string uids = rest_of(lines, "Uid");
    const std::string gids = rest_of(lines, "Gid");
    const std::vector<int64_t> ids =
        Procfs::detail::scan_ints(uids + " " + gids, "%d %d %d %d %d %d %d %d");
    return {ids[0], ids[1], ids[2], ids[3], ids[4], ids[5], ids[6], ids[7]};
}

PARENLIB_DERIVED_SEXP_CONVERTERS(t)

}  // namespace plinth_extended::Procfs::Process::Status
