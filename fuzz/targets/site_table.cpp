// The site table file: it either loads, or fails with a parse error, a conversion error or the
// lenient reader's Failure for a bare atom. Every site loaded prints to an S-expression that
// both readers read back to the same site. The abbreviation is kept as plain text, so
// `to_abbrev` may refuse it with Invalid_argument; one it takes finds the site.
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/of_sexp_error.hpp"
#include "base/sexp/core/parse_error.hpp"
#include "domain/market/location.hpp"
#include "fuzz/domain_reads.hpp"
#include "fuzz/fuzz_target.hpp"

namespace Location = tolvar::Location;

CHOMPLET_FUZZ_TARGET(site_table) {
    const auto loaded = Location::Default::load(fuzz::Domain_reads::file_of("sites.sexp", input));
    if (loaded.is_error()) {
        try {
            std::rethrow_exception(loaded.error_value());
        } catch (const parenlib::Failure&) {
        } catch (const parenlib::Sexp::Parse_error&) {
        } catch (const parenlib::Conv::Of_sexp_error&) {
        }
        return;
    }
    const std::vector<Location::t>& sites = loaded.ok_value();
    for (const Location::t& site : sites) {
        fuzz::Domain_reads::sexp_reads_back(site, Location::sexp_of_t, Location::t_of_sexp);
        fuzz::Domain_reads::sexp_reads_back(site, Location::sexp_of_t,
                                            Location::internal_t_of_sexp);
        std::optional<Location::Abbrev::t> abbrev;
        try {
            abbrev = Location::to_abbrev(site);
        } catch (const parenlib::Invalid_argument&) {
            continue;
        }
        fuzz::require(Location::of_abbrev(sites, *abbrev).has_value(),
                      "a site is found by its abbreviation");
    }
}
