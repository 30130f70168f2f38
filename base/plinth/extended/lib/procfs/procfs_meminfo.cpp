#include "base/plinth/extended/lib/procfs/procfs_meminfo.hpp"

#include <map>
#include <vector>

#include "base/plinth/lib/core/option.hpp"
#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/plinth/lib/os/io/in_channel.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/conv/forwarders.hpp"

namespace plinth_extended::Procfs::Meminfo {

namespace {

// Every "<key> <number> kB" line's key and value in bytes, the last line of a key winning.
std::map<std::string, bigint> kb_values(const std::vector<std::string>& lines) {
    std::map<std::string, bigint> values;
    for (const std::string& line : lines) {
        const std::string blanked = plinth::String::tr(':', ' ', plinth::String::strip(line));
        const std::vector<std::string> pieces = Procfs::detail::blank_separated(blanked);
        if (pieces.size() == 3 && pieces[2] == "kB") {
            values[pieces[0]] = Procfs::detail::lu(pieces[1]) * 1024;
        }
    }
    return values;
}

}  // namespace

t detail::load_exn(const std::string& root) {
    const std::map<std::string, bigint> values =
        kb_values(plinth::In_channel::read_lines(root + "/meminfo"));
    // The file's keys in field order.
    static const char* const keys[] = {
        "MemTotal",     "MemFree",      "Buffers",     "Cached",       "SwapCached", "Active",
        "Inactive",     "SwapTotal",    "SwapFree",    "Dirty",        "Writeback",  "AnonPages",
        "Mapped",       "Slab",         "PageTables",  "NFS_Unstable", "Bounce",     "CommitLimit",
        "Committed_AS", "VmallocTotal", "VmallocUsed", "VmallocChunk"};
    std::vector<bigint> found(Fields::size);
    for (std::size_t i = Fields::size; i-- > 0;) {
        const auto it = values.find(keys[i]);
        if (it == values.end()) {
            plinth::Plinth_printf::failwithf("meminfo_exn: cannot extract field %s", keys[i]);
        }
        found[i] = it->second;
    }
    return {found[0],  found[1],  found[2],  found[3],  found[4],  found[5],  found[6],  found[7],
            found[8],  found[9],  found[10], found[11], found[12], found[13], found[14], found[15],
            found[16], found[17], found[18], found[19], found[20], found[21]};
}

t load_exn() {
    return detail::load_exn("/proc");
}

PARENLIB_DERIVED_SEXP_CONVERTERS(t)

}  // namespace plinth_extended::Procfs::Meminfo

namespace plinth_extended::Procfs {

Meminfo::t meminfo_exn() {
    return Meminfo::load_exn();
}
std::optional<Meminfo::t> detail::meminfo(const std::string& root) {
    return plinth::Option::try_with([&] { return Meminfo::detail::load_exn(root); });
}
std::optional<Meminfo::t> meminfo() {
    return detail::meminfo("/proc");
}

}  // namespace plinth_extended::Procfs
