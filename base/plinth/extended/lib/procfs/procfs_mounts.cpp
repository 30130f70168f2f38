/*
 * Reads three line-based tables into lists that keep file order. Both mount readers cut a line
 * into fields and share `of_fields` for the count check and the conversion; the fstab reader first
 * cleans each line and fills in omitted numbers. The filesystem reader only takes the end of each
 * line.
 */
#include "base/plinth/extended/lib/procfs/procfs_mounts.hpp"

#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/plinth/lib/os/io/in_channel.hpp"
#include "base/plinth/lib/text/string.hpp"

namespace plinth_extended::Procfs {

namespace {

// The record of six fields; Failure naming `line` for another count.
Mount::t of_fields(const std::vector<std::string>& f, std::string_view line) {
    if (f.size() != 6) {
        plinth::Plinth_printf::failwithf("Mount.of_string: unsupported format: %s", line);
    }
    Mount::t m;
    // The pass is converted before the frequency, so it is the one reported when both are bad.
    m.passno = plinth::Int::of_string(f[5]);
    m.freq = plinth::Int::of_string(f[4]);
    m.mntops = plinth::String::split(f[3], ',');
    m.spec = f[0];
    m.file = f[1];
    m.vfstype = f[2];
    return m;
}

}  // namespace

Mount::t Mount::detail::of_string(std::string_view line) {
    return of_fields(Procfs::detail::blank_separated(line), line);
}

std::vector<Mount::t> detail::mounts(const std::string& root) {
    std::vector<Mount::t> out;
    for (const std::string& line : plinth::In_channel::read_lines(root + "/mounts")) {
        out.push_back(Mount::detail::of_string(line));
    }
    return out;
}

std::vector<Mount::t> detail::mounts_of_fstab(const std::string& fstab) {
    std::vector<Mount::t> out;
    for (const std::string& line : plinth::In_channel::read_lines(fstab)) {
        // Without a '#', `find` gives npos and `substr` keeps the whole line. Tabs must become
        // blanks because `blank_separated` leaves them inside a field. Stripping comes last, so a
        // line holding just a comment ends up empty and is skipped.
        const std::string entry =
            plinth::String::strip(plinth::String::tr('\t', ' ', line.substr(0, line.find('#'))));
        if (entry.empty()) {
            continue;
        }
        std::vector<std::string> f = Procfs::detail::blank_separated(entry);
        // The dump frequency and the check pass may be left out: 0.
        if (f.size() == 4 || f.size() == 5) {
            // Four fields gain two zeros, five gain one. Other counts pass through unchanged for
            // `of_fields` to judge.
            f.resize(6, "0");
        }
        out.push_back(of_fields(f, entry));
    }
    return out;
}

std::vector<std::string> detail::supported_filesystems(const std::string& root) {
    std::vector<std::string> names;
    for (const std::string& line : plinth::In_channel::read_lines(root + "/filesystems")) {
        // "nodev\tproc" gives "proc". Without a tab, npos + 1 wraps to 0 and the whole line is the
        // name.
        names.push_back(line.substr(line.rfind('\t') + 1));
    }
    return names;
}

std::vector<Mount::t> mounts() {
    return detail::mounts("/proc");
}
std::vector<Mount::t> mounts_of_fstab() {
    return detail::mounts_of_fstab("/etc/fstab");
}
std::vector<std::string> supported_filesystems() {
    return detail::supported_filesystems("/proc");
}

}  // namespace plinth_extended::Procfs
