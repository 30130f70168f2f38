// The stat line of a process or thread: a record read prints to an S-expression that reads
// back to the same record; a refused line raises one of the parser's documented exceptions.
#include "base/plinth/extended/lib/procfs/procfs_stat.hpp"
#include "fuzz/fuzz_target.hpp"
#include "fuzz/procfs_reads.hpp"

CHOMPLET_FUZZ_TARGET(procfs_stat_line) {
    namespace Stat = plinth_extended::Procfs::Process::Stat;
    if (auto s = fuzz::Procfs_reads::documented([&] { return Stat::of_string(input); })) {
        fuzz::Procfs_reads::reads_back(
            *s, [](const Stat::t& x) { return Stat::sexp_of_t(x); },
            [](const parenlib::Sexp::t& x) { return Stat::t_of_sexp(x); });
    }
}
