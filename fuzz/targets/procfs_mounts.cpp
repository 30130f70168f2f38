// The mount table, the static table and the supported filesystems, the input serving as the
// root's mounts and filesystems and as an fstab of a fixture tree: every mount read prints to
// an S-expression that reads back to the same mount; refusals raise one of the readers'
// documented exceptions.
#include "base/plinth/extended/lib/procfs/procfs_mounts.hpp"

#include <vector>

#include "base/sexp/conv/record.hpp"
#include "fuzz/fuzz_target.hpp"
#include "fuzz/procfs_reads.hpp"

namespace {

namespace Procfs = plinth_extended::Procfs;

void procfs_mounts_read_back(const std::optional<std::vector<Procfs::Mount::t>>& mounts) {
    for (const Procfs::Mount::t& m : mounts.value_or(std::vector<Procfs::Mount::t>{})) {
        fuzz::Procfs_reads::reads_back(
            m, [](const Procfs::Mount::t& x) { return parenlib::derived_sexp_of(x); },
            [](const parenlib::Sexp::t& x) {
                return parenlib::derived_of_sexp<Procfs::Mount::t>(x);
            });
    }
}

}  // namespace

CHOMPLET_FUZZ_TARGET(procfs_mounts) {
    const std::string root = fuzz::Procfs_reads::fresh_root();
    fuzz::Procfs_reads::put("mounts", input);
    fuzz::Procfs_reads::put("filesystems", input);
    fuzz::Procfs_reads::put("fstab", input);
    procfs_mounts_read_back(
        fuzz::Procfs_reads::documented([&] { return Procfs::detail::mounts(root); }));
    procfs_mounts_read_back(fuzz::Procfs_reads::documented(
        [&] { return Procfs::detail::mounts_of_fstab(root + "/fstab"); }));
    fuzz::Procfs_reads::documented([&] { return Procfs::detail::supported_filesystems(root); });
}
