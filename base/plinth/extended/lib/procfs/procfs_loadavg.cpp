/*
 * Reads the load averages by cutting the file's first line at blanks and converting three pieces.
 * The throwing reader does the work, the optional one wraps it, and the public pair fixes the root
 * to "/proc".
 */
#include "base/plinth/extended/lib/procfs/procfs_loadavg.hpp"

#include <vector>

#include "base/plinth/lib/core/option.hpp"
#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/plinth/lib/numbers/float.hpp"
#include "base/plinth/lib/os/io/in_channel.hpp"
#include "base/plinth/lib/text/string.hpp"

namespace plinth_extended::Procfs {

Loadavg::t detail::loadavg_exn(const std::string& root) {
    const std::string path = root + "/loadavg";
    const std::vector<std::string> lines = plinth::In_channel::read_lines(path);
    if (lines.empty()) {
        plinth::Plinth_printf::failwithf("no lines read from %s!", path);
    }
    const std::vector<std::string> p = plinth::String::split(lines[0], ' ');
    // Pieces after the third are ignored: "0.50 0.40 0.30 2/345 6789" gives five, of which p[0] to
    // p[2] are used.
    if (p.size() < 3) {
        plinth::Plinth_printf::failwithf("couldn't parse load average from line: %s", lines[0]);
    }
    Loadavg::t l;
    l.fifteen = plinth::Float::of_string(p[2]);
    l.ten = plinth::Float::of_string(p[1]);
    l.one = plinth::Float::of_string(p[0]);
    return l;
}
std::optional<Loadavg::t> detail::loadavg(const std::string& root) {
    return plinth::Option::try_with([&] { return loadavg_exn(root); });
}

Loadavg::t loadavg_exn() {
    return detail::loadavg_exn("/proc");
}
std::optional<Loadavg::t> loadavg() {
    return detail::loadavg("/proc");
}

}  // namespace plinth_extended::Procfs
