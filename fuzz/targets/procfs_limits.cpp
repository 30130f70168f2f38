// The process's limits file: a record read prints to an S-expression that reads back to the
// same record, the S-expression reader refusing nothing it printed; a refused file raises
// one of the reader's documented exceptions.
#include "base/plinth/extended/lib/procfs/procfs_limits.hpp"

#include "fuzz/fuzz_target.hpp"
#include "fuzz/procfs_reads.hpp"

CHOMPLET_FUZZ_TARGET(procfs_limits) {
    namespace Limits = plinth_extended::Procfs::Process::Limits;
    if (auto s = fuzz::Procfs_reads::documented([&] { return Limits::of_string(input); })) {
        fuzz::Procfs_reads::reads_back(
            *s, [](const Limits::t& x) { return Limits::sexp_of_t(x); },
            [](const parenlib::Sexp::t& x) { return Limits::t_of_sexp(x); });
    }
}
