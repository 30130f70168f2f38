// The stat record's S-expression reader: a record it accepts prints to an S-expression that
// reads back to the same record; text it refuses raises a conversion error.
#include "base/plinth/extended/lib/procfs/procfs_stat.hpp"
#include "fuzz/binary_reads.hpp"
#include "fuzz/fuzz_target.hpp"
#include "fuzz/procfs_reads.hpp"

CHOMPLET_FUZZ_TARGET(procfs_stat_sexp) {
    namespace Stat = plinth_extended::Procfs::Process::Stat;
    const auto read = [](const parenlib::Sexp::t& x) { return Stat::t_of_sexp(x); };
    if (auto s = fuzz::Binary_reads::of_text(input, read)) {
        fuzz::Procfs_reads::reads_back(
            *s, [](const Stat::t& x) { return Stat::sexp_of_t(x); }, read);
    }
}
