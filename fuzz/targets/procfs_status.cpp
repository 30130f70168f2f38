// The process's status file: a record read prints to an S-expression that reads back to the
// same record, the S-expression reader refusing nothing it printed; a refused file raises
// one of the reader's documented exceptions.
#include "base/plinth/extended/lib/procfs/procfs_status.hpp"

#include "fuzz/fuzz_target.hpp"
#include "fuzz/procfs_reads.hpp"

CHOMPLET_FUZZ_TARGET(procfs_status) {
    namespace Status = plinth_extended::Procfs::Process::Status;
    if (auto s = fuzz::Procfs_reads::documented([&] { return Status::of_string(input); })) {
        fuzz::Procfs_reads::reads_back(
            *s, [](const Status::t& x) { return Status::sexp_of_t(x); },
            [](const parenlib::Sexp::t& x) { return Status::t_of_sexp(x); });
    }
}
