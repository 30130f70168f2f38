// The network devices' counters: each input line through the line reader, whose record prints
// to an S-expression that reads back to the same record, and the whole input as the root's
// net/dev of a fixture tree for the interface list; refusals raise one of the readers'
// documented exceptions.
#include "base/plinth/extended/lib/procfs/procfs_net_dev.hpp"

#include <string_view>

#include "base/sexp/conv/record.hpp"
#include "fuzz/fuzz_target.hpp"
#include "fuzz/procfs_reads.hpp"

CHOMPLET_FUZZ_TARGET(procfs_net_dev) {
    namespace Dev = plinth_extended::Procfs::Net::Dev;
    for (std::string_view rest = input; !rest.empty();) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (auto d = fuzz::Procfs_reads::documented([&] { return Dev::of_string(line); })) {
            fuzz::require(d->has_value(), "a line read gives a record");
            fuzz::Procfs_reads::reads_back(
                **d, [](const Dev::t& x) { return parenlib::derived_sexp_of(x); },
                [](const parenlib::Sexp::t& x) { return parenlib::derived_of_sexp<Dev::t>(x); });
        }
    }
    const std::string root = fuzz::Procfs_reads::fresh_root();
    fuzz::Procfs_reads::put("net/dev", input);
    fuzz::Procfs_reads::documented([&] { return Dev::detail::interfaces(root); });
}
