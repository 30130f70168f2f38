// The values the process-filesystem records share: the decimal reader of big counts, read
// alike by both its names, printing to an S-expression that reads back to the same count; the
// count and inode S-expression readers; the inode text reader. Refusals raise the documented
// failures and conversion errors.
#include "base/plinth/extended/lib/procfs/procfs_common.hpp"

#include "fuzz/binary_reads.hpp"
#include "fuzz/fuzz_target.hpp"
#include "fuzz/procfs_reads.hpp"

CHOMPLET_FUZZ_TARGET(procfs_common) {
    namespace Procfs = plinth_extended::Procfs;
    namespace D = Procfs::detail;
    namespace Inode = Procfs::Process::Inode;
    const auto u = fuzz::Procfs_reads::documented([&] { return D::lu(input); });
    const auto d = fuzz::Procfs_reads::documented([&] { return D::ld(input); });
    fuzz::require(u.has_value() == d.has_value() &&
                      (!u || D::sexp_of_bigint(*u) == D::sexp_of_bigint(*d)),
                  "lu and ld read alike");
    if (u) {
        fuzz::Procfs_reads::reads_back(*u, D::sexp_of_bigint, D::bigint_of_sexp);
    }
    if (auto n = fuzz::Binary_reads::of_text(input, D::bigint_of_sexp)) {
        fuzz::Procfs_reads::reads_back(*n, D::sexp_of_bigint, D::bigint_of_sexp);
    }
    if (auto i = fuzz::Procfs_reads::documented([&] { return Inode::of_string(input); })) {
        fuzz::require(Inode::of_string(Inode::to_string(*i)) == *i, "an inode's text reads back");
        fuzz::require(Inode::t_of_sexp(Inode::sexp_of_t(*i)) == *i,
                      "an inode's S-expression reads back");
    }
    fuzz::Binary_reads::of_text(input, Inode::t_of_sexp);
}
