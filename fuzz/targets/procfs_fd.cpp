// The descriptor links: each input line read as a link's target, whose record prints to an
// S-expression that reads back to the same record, and as a bracketed inode; refusals raise
// the documented failures.
#include "base/plinth/extended/lib/procfs/procfs_fd.hpp"

#include <string_view>

#include "fuzz/binary_reads.hpp"
#include "fuzz/fuzz_target.hpp"
#include "fuzz/procfs_reads.hpp"

CHOMPLET_FUZZ_TARGET(procfs_fd) {
    namespace Fd = plinth_extended::Procfs::Process::Fd;
    for (std::string_view rest = input; !rest.empty();) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (auto s = fuzz::Procfs_reads::documented([&] { return Fd::fd_stat_of_link(line); })) {
            fuzz::Procfs_reads::reads_back(*s, Fd::sexp_of_fd_stat, Fd::fd_stat_of_sexp);
        }
        fuzz::Procfs_reads::documented([&] { return Fd::parse(line); });
    }
    if (auto t = fuzz::Binary_reads::of_text(
            input, [](const parenlib::Sexp::t& x) { return Fd::t_of_sexp(x); })) {
        fuzz::Procfs_reads::reads_back(
            *t, [](const Fd::t& x) { return Fd::sexp_of_t(x); },
            [](const parenlib::Sexp::t& x) { return Fd::t_of_sexp(x); });
    }
}
