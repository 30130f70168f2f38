// The routing table, as the root's net/route of a fixture tree: every route read prints to an
// S-expression that reads back to the same route, and the default gateway is found or refused;
// refusals raise one of the readers' documented exceptions.
#include "base/plinth/extended/lib/procfs/procfs_route.hpp"

#include <vector>

#include "base/sexp/conv/record.hpp"
#include "fuzz/fuzz_target.hpp"
#include "fuzz/procfs_reads.hpp"

CHOMPLET_FUZZ_TARGET(procfs_route) {
    namespace Route = plinth_extended::Procfs::Net::Route;
    const std::string root = fuzz::Procfs_reads::fresh_root();
    fuzz::Procfs_reads::put("net/route", input);
    if (auto routes =
            fuzz::Procfs_reads::documented([&] { return Route::detail::raw_route_list(root); })) {
        for (const Route::t& r : *routes) {
            fuzz::Procfs_reads::reads_back(
                r, [](const Route::t& x) { return parenlib::derived_sexp_of(x); },
                [](const parenlib::Sexp::t& x) { return parenlib::derived_of_sexp<Route::t>(x); });
        }
    }
    fuzz::Procfs_reads::documented([&] { return Route::detail::default_gateway(root); });
}
