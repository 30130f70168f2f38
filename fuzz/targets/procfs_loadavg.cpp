// The system's loadavg file, read through the reader's root from a fixture tree: a record read
// prints to an S-expression that reads back to the same record, and the optional reader
// answers exactly when the raising one does; a refused file raises one of the reader's
// documented exceptions.
#include "base/plinth/extended/lib/procfs/procfs_loadavg.hpp"

#include "base/sexp/conv/record.hpp"
#include "fuzz/fuzz_target.hpp"
#include "fuzz/procfs_reads.hpp"

CHOMPLET_FUZZ_TARGET(procfs_loadavg) {
    namespace Procfs = plinth_extended::Procfs;
    const std::string root = fuzz::Procfs_reads::fresh_root();
    fuzz::Procfs_reads::put("loadavg", input);
    const auto l =
        fuzz::Procfs_reads::documented([&] { return Procfs::detail::loadavg_exn(root); });
    fuzz::require(Procfs::detail::loadavg(root).has_value() == l.has_value(),
                  "loadavg answers when loadavg_exn does");
    if (l) {
        fuzz::Procfs_reads::reads_back(
            *l, [](const Procfs::Loadavg::t& x) { return parenlib::derived_sexp_of(x); },
            [](const parenlib::Sexp::t& x) {
                return parenlib::derived_of_sexp<Procfs::Loadavg::t>(x);
            });
    }
}
