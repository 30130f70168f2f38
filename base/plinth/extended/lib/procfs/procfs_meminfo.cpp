#include "base/plinth/extended/lib/procfs/procfs_meminfo.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <string_view>
#include <utility>

#include "base/plinth/lib/core/option.hpp"
#include "base/plinth/lib/core/plinth_printf.hpp"
#include "base/sexp/conv/forwarders.hpp"

namespace plinth_extended::Procfs::Meminfo {

namespace {

// The file's keys in field order.
constexpr std::string_view keys[] = {
    "MemTotal",     "MemFree",      "Buffers",     "Cached",       "SwapCached", "Active",
    "Inactive",     "SwapTotal",    "SwapFree",    "Dirty",        "Writeback",  "AnonPages",
    "Mapped",       "Slab",         "PageTables",  "NFS_Unstable", "Bounce",     "CommitLimit",
    "Committed_AS", "VmallocTotal", "VmallocUsed", "VmallocChunk"};
static_assert(std::size(keys) == Fields::size);

// The pieces of the stripped line between runs of blanks and colons, up to four: a line of
// three is a "<key> <number> kB" candidate.
std::size_t line_pieces(std::string_view line, std::array<std::string_view, 4>& pieces) {
    std::size_t count = 0;
    std::size_t i = 0;
    while (count < pieces.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == ':')) {
            ++i;
        }
        if (i == line.size()) {
            break;
        }
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != ':') {
            ++i;
        }
        pieces[count++] = line.substr(start, i - start);
    }
    return count;
}

}  // namespace

t detail::load_exn(const std::string& root) {
    // Each line is cut in place and bound straight to its field: the value of every
    // "<key> <number> kB" line is read, the last line of a key winning.
    const std::string text = Procfs::detail::string_of_file(root + "/meminfo");
    std::array<std::optional<bigint>, Fields::size> found;
    std::array<std::string_view, 4> pieces;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line =
            Procfs::detail::stripped(std::string_view(text).substr(start, end - start));
        start = end + 1;
        if (line_pieces(line, pieces) != 3 || pieces[2] != "kB") {
            continue;
        }
        bigint bytes = Procfs::detail::lu(pieces[1]) * 1024;
        const auto key = std::find(std::begin(keys), std::end(keys), pieces[0]);
        if (key != std::end(keys)) {
            found[static_cast<std::size_t>(key - std::begin(keys))] = std::move(bytes);
        }
    }
    for (std::size_t i = Fields::size; i-- > 0;) {
        if (!found[i]) {
            plinth::Plinth_printf::failwithf("meminfo_exn: cannot extract field %s",
                                             std::string(keys[i]));
        }
    }
    return {*found[0],  *found[1],  *found[2],  *found[3],  *found[4],  *found[5],
            *found[6],  *found[7],  *found[8],  *found[9],  *found[10], *found[11],
            *found[12], *found[13], *found[14], *found[15], *found[16], *found[17],
            *found[18], *found[19], *found[20], *found[21]};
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
