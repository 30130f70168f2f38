// The process's statm file: a record read prints to an S-expression that reads back to the
// same record, the S-expression reader refusing nothing it printed; a refused file raises
// one of the reader's documented exceptions.
#include "base/plinth/extended/lib/procfs/procfs_statm.hpp"

#include "fuzz/fuzz_target.hpp"
#include "fuzz/procfs_reads.hpp"

CHOMPLET_FUZZ_TARGET(procfs_statm) {
    namespace Statm = plinth_extended::Procfs::Process::Statm;
    if (auto s = fuzz::Procfs_reads::documented([&] { return Statm::of_string(input); })) {
        fuzz::Procfs_reads::reads_back(
            *s, [](const Statm::t& x) { return Statm::sexp_of_t(x); },
            [](const parenlib::Sexp::t& x) { return Statm::t_of_sexp(x); });
    }
}
