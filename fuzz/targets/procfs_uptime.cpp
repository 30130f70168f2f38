// The system's uptime and stat files, read through the readers' root from a fixture tree (the
// input's first line is the uptime file, the rest the stat file): the uptime and the clock-tick
// rate are read or refused with one of the readers' documented exceptions, and the optional
// rate answers exactly when the raising one does.
#include "base/plinth/extended/lib/procfs/procfs_uptime.hpp"

#include <string>

#include "fuzz/fuzz_target.hpp"
#include "fuzz/procfs_reads.hpp"

CHOMPLET_FUZZ_TARGET(procfs_uptime) {
    namespace Procfs = plinth_extended::Procfs;
    const std::size_t cut = std::min(input.find('\n'), input.size());
    const std::string root = fuzz::Procfs_reads::fresh_root();
    fuzz::Procfs_reads::put("uptime", input.substr(0, cut));
    fuzz::Procfs_reads::put("stat", input.substr(std::min(cut + 1, input.size())));
    fuzz::Procfs_reads::documented([&] { return Procfs::detail::get_uptime(root); });
    fuzz::Procfs_reads::documented([&] { return Procfs::detail::sample(root); });
    const auto rate = fuzz::Procfs_reads::documented(
        [&] { return Procfs::detail::jiffies_per_second_exn(root); });
    fuzz::require(Procfs::detail::jiffies_per_second(root).has_value() == rate.has_value(),
                  "jiffies_per_second answers when jiffies_per_second_exn does");
}
