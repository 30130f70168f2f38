// The system's meminfo file, read through the reader's root from a fixture tree: a record read
// prints to an S-expression that reads back to the same record, and the optional reader
// answers exactly when the raising one does; a refused file raises one of the reader's
// documented exceptions.
#include "base/plinth/extended/lib/procfs/procfs_meminfo.hpp"

#include "fuzz/fuzz_target.hpp"
#include "fuzz/procfs_reads.hpp"

CHOMPLET_FUZZ_TARGET(procfs_meminfo) {
    namespace Procfs = plinth_extended::Procfs;
    namespace Meminfo = Procfs::Meminfo;
    const std::string root = fuzz::Procfs_reads::fresh_root();
    fuzz::Procfs_reads::put("meminfo", input);
    const auto m = fuzz::Procfs_reads::documented([&] { return Meminfo::detail::load_exn(root); });
    fuzz::require(Procfs::detail::meminfo(root).has_value() == m.has_value(),
                  "meminfo answers when load_exn does");
    if (m) {
        fuzz::Procfs_reads::reads_back(
            *m, [](const Meminfo::t& x) { return Meminfo::sexp_of_t(x); },
            [](const parenlib::Sexp::t& x) { return Meminfo::t_of_sexp(x); });
    }
}
