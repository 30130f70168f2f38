#pragma once

// An organisation's sites (offices and colocation facilities), read from a table file of
// S-expression records, and lookups over them: by abbreviation, address prefix, further name
// or host name. The top-level lookups take the site list first; `Default`'s use the default
// table, read on its first use (never at start-up) and kept, or its failure kept, for the
// rest of the process.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/plinth/lib/core/result.hpp"
#include "base/plinth/lib/time/zone.hpp"
#include "base/plinth/lib/utility/string_id.hpp"
#include "base/sexp/core/sexp.hpp"
#include "domain/market/location_intf.hpp"

namespace tolvar::Location {

namespace Kind = Location_intf::Kind;

using Location_intf::t;
namespace Abbrev = plinth::String_id;
// The generated field reflection.
using Fields = parenlib::Fields<t>;

inline constexpr std::string_view default_file = "/mnt/global/base/etc/locations.sexp";

// The lenient reader of one site: elements that are not a list headed by a field name are
// dropped first. A bare atom fails with "while parsing <s>: unexpected toplevel atom '<s>'".
t internal_t_of_sexp(const parenlib::Sexp::t& s);
// The strict generated reader ("location.t") and the writer (absent options left out).
t t_of_sexp(const parenlib::Sexp::t& s);
parenlib::Sexp::t sexp_of_t(const t& x);

inline const std::string& abbrev(const t& x) {
    return x.abbrev;
}
inline const std::string& ip_prefix(const t& x) {
    return x.ip_prefix;
}
inline const Kind::t& kind(const t& x) {
    return x.kind;
}
inline const std::optional<std::string>& ad_name(const t& x) {
    return x.ad_name;
}
inline const std::optional<std::string>& ad_site_name(const t& x) {
    return x.ad_site_name;
}
// The same abbreviation text.
inline bool equal(const t& a, const t& b) {
    return a.abbrev == b.abbrev;
}

inline const std::vector<t>& all_locations(const std::vector<t>& sites) {
    return sites;
}
// Lookups return the first match in list order.
std::optional<t> of_abbrev(const std::vector<t>& sites, const Abbrev::t& a);
// Failure "Location.Default.of_abbrev_exn: <abbrev>".
t of_abbrev_exn(const std::vector<t>& sites, const Abbrev::t& a);
Abbrev::t to_abbrev(const t& x);
// The first site whose prefix begins the address text.
std::optional<t> of_ip(const std::vector<t>& sites, std::string_view address);
std::optional<t> of_ad_name(const std::vector<t>& sites, std::string_view name);
// Failure "Location.of_ad_name_exn: <name>".
t of_ad_name_exn(const std::vector<t>& sites, std::string_view name);

// f(x), or Failure "Location.<name>_exn" when it is absent.
template <typename F, typename A>
auto exnify(F&& f, std::string_view name, const A& x) {
    auto r = f(x);
    if (!r) {
        throw parenlib::Failure("Location." + std::string(name) + "_exn");
    }
    return *r;
}
inline const std::optional<std::string>& to_ad_name(const t& x) {
    return x.ad_name;
}
std::string to_ad_name_exn(const t& x);
std::string to_ad_site_name_exn(const t& x);

// `of_abbrev` of the host name's part before its first '-'; absent without a '-'. A part
// that is no valid identifier raises the identifier's message.
std::optional<t> of_hostname(const std::vector<t>& sites, std::string_view hostname);
// Every kind but Office.
bool is_colo(const t& x);
// "(nyc|ldn)".
std::string locations_rex(const std::vector<t>& sites);
// The zone of the `timezone` text; its lookup's failure propagates.
plinth::Zone::t timezone_exn(const t& x);
std::optional<plinth::Zone::t> timezone(const t& x);
std::optional<plinth::Zone::t> timezone_of_hostname(const std::vector<t>& sites,
                                                    std::string_view hostname);

namespace Default {
// Every S-expression of the file read leniently, in file order.
std::vector<t> load_exn(const std::string& path);
plinth::Result::t<std::vector<t>, std::exception_ptr> load(const std::string& path);
// The host name parsed as an address or resolved by the name service, as text.
std::string ip_of_hostname(const std::string& hostname);

// The default table: read from $TOLVAR_LOCATION_SEXP, else `default_file`, on first use.
const std::vector<t>& all_locations();
std::optional<t> this_location();
// The missing-value error "Tolvar.Location.Default.this_location_exn: could not determine
// location" when absent.
t this_location_exn();
plinth::Zone::t this_timezone_exn();
std::optional<plinth::Zone::t> this_timezone();
std::string locations_rex();
std::optional<t> of_abbrev(const Abbrev::t& a);
t of_abbrev_exn(const Abbrev::t& a);
std::optional<t> of_ad_name(std::string_view name);
t of_ad_name_exn(std::string_view name);
std::optional<t> of_hostname(std::string_view hostname);
std::optional<plinth::Zone::t> timezone_of_hostname(std::string_view hostname);
t hkg();
t ldn();
t nyc();
t tot();
}  // namespace Default

namespace detail {
// The machine's site from its host name: the part before the first '-' as an abbreviation,
// else the host's address against the prefixes; any failure gives none. `ip_of_hostname`
// resolves the name (the name service in `Default`).
std::optional<t>
location_of_host(const std::vector<t>& sites, const std::string& hostname,
                 const std::function<std::string(const std::string&)>& ip_of_hostname);
}  // namespace detail

}  // namespace tolvar::Location
