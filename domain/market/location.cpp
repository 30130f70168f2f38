/*
 * Loads a table of sites from S-expressions and finds a site by abbreviation, address prefix,
 * `ad_name` or hostname. The functions in `Location` take the list of sites as an argument and
 * scan it in order, so the first match wins; those in `Default` supply one process-wide table,
 * loaded on first use. The current host's site comes from the abbreviation in its hostname or,
 * failing that, from its address, and its time zone follows from that site.
 */
#include "domain/market/location.hpp"

#include <exception>
#include <variant>

#include "base/plinth/lib/core/option.hpp"
#include "base/plinth/lib/os/files/plinth_sys.hpp"
#include "base/plinth/lib/os/net/unix_inet_addr.hpp"
#include "base/plinth/lib/os/process/unix_identity.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/format.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/io/loader.hpp"

namespace tolvar::Location_intf::Kind {

parenlib::Sexp::t detail::abbrev_conv::sexp_of(const std::string& s) {
    return parenlib::Sexp::atom(s);
}
// Reading applies the string identifier's checks although the field is kept as a plain string;
// writing applies none.
std::string detail::abbrev_conv::of_sexp(const parenlib::Sexp::t& s) {
    return plinth::String_id::t_of_sexp(s).text();
}

PARENLIB_DERIVED_SEXP_CONVERTERS(t)

}  // namespace tolvar::Location_intf::Kind

namespace tolvar::Location {

namespace {

// A field added to the record must be added here too: `internal_t_of_sexp` drops an element whose
// name is not listed before the record reader sees it.
constexpr std::string_view location_field_names[] = {"abbrev",   "ip_prefix",    "ad_name",
                                                     "timezone", "ad_site_name", "kind"};

// A field is a non-empty list headed by an atom, such as `(abbrev nyc)`. The shape is tested first
// because `items()[0]` needs an element to exist.
bool is_location_field(const parenlib::Sexp::t& element) {
    if (!element.is_list() || element.items().empty() || !element.items()[0].is_atom()) {
        return false;
    }
    for (std::string_view name : location_field_names) {
        if (element.items()[0].text() == name) {
            return true;
        }
    }
    return false;
}

// Returns a copy of the first match, so the order of the list decides when several sites satisfy
// `p`.
template <typename P>
std::optional<t> first_site(const std::vector<t>& sites, P&& p) {
    for (const t& x : sites) {
        if (p(x)) {
            return x;
        }
    }
    return std::nullopt;
}

// The default table, or the failure of its load.
using default_table = std::variant<std::vector<t>, std::exception_ptr>;

// A failed load is returned as a value because an exception leaving the initialiser of a local
// static would leave it uninitialised, and the next call would load again.
default_table load_default_table() {
    const std::string path =
        plinth::Plinth_sys::getenv("TOLVAR_LOCATION_SEXP").value_or(std::string(default_file));
    try {
        return Default::load_exn(path);
    } catch (...) {
        return std::current_exception();
    }
}

}  // namespace

// Keeps the known fields and drops other elements, so a file with additional fields still loads:
// `((abbrev nyc) (note x))` reaches `t_of_sexp` as `((abbrev nyc))`. A known field given twice is
// passed on twice, which leaves the verdict to the record reader.
t internal_t_of_sexp(const parenlib::Sexp::t& s) {
    if (s.is_atom()) {
        const std::string text = parenlib::Sexp::to_string_mach(s);
        throw parenlib::Failure(
            parenlib::format("while parsing %s: %s", text,
                             parenlib::format("unexpected toplevel atom '%s'", s.text())));
    }
    std::vector<parenlib::Sexp::t> kept;
    for (const parenlib::Sexp::t& element : s.items()) {
        if (is_location_field(element)) {
            kept.push_back(element);
        }
    }
    return t_of_sexp(parenlib::Sexp::list(std::move(kept)));
}

t t_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::derived_of_sexp<t>(s);
}
parenlib::Sexp::t sexp_of_t(const t& x) {
    return parenlib::derived_sexp_of(x);
}

std::optional<t> of_abbrev(const std::vector<t>& sites, const Abbrev::t& a) {
    return first_site(sites, [&](const t& x) { return x.abbrev == a.text(); });
}
t of_abbrev_exn(const std::vector<t>& sites, const Abbrev::t& a) {
    std::optional<t> x = of_abbrev(sites, a);
    if (!x) {
        throw parenlib::Failure("Location.Default.of_abbrev_exn: " + a.text());
    }
    return *x;
}
Abbrev::t to_abbrev(const t& x) {
    return Abbrev::of_string(x.abbrev);
}
std::optional<t> of_ip(const std::vector<t>& sites, std::string_view address) {
    return first_site(sites,
                      [&](const t& x) { return plinth::String::is_prefix(address, x.ip_prefix); });
}
std::optional<t> of_ad_name(const std::vector<t>& sites, std::string_view name) {
    return first_site(sites, [&](const t& x) { return x.ad_name && *x.ad_name == name; });
}
t of_ad_name_exn(const std::vector<t>& sites, std::string_view name) {
    std::optional<t> x = of_ad_name(sites, name);
    if (!x) {
        throw parenlib::Failure("Location.of_ad_name_exn: " + std::string(name));
    }
    return *x;
}
std::string to_ad_name_exn(const t& x) {
    return exnify(to_ad_name, "to_ad_name", x);
}
std::string to_ad_site_name_exn(const t& x) {
    return exnify(ad_site_name, "to_ad_site_name", x);
}

// The text before the first '-' is the abbreviation: `nyc-web-01` gives `nyc`. No dash gives
// nullopt, but text that `Abbrev::of_string` refuses throws, so callers must expect both.
std::optional<t> of_hostname(const std::vector<t>& sites, std::string_view hostname) {
    const auto parts = plinth::String::lsplit2(hostname, '-');
    if (!parts) {
        return std::nullopt;
    }
    return of_abbrev(sites, Abbrev::of_string(parts->first));
}

// Every kind except `Office` counts, including one added to the variant later.
bool is_colo(const t& x) {
    return !std::holds_alternative<Kind::Office>(x.kind);
}

// Sites `nyc` and `ldn` give `(nyc|ldn)`, in list order; an empty list gives `()`.
std::string locations_rex(const std::vector<t>& sites) {
    std::vector<std::string> abbrevs;
    abbrevs.reserve(sites.size());
    for (const t& x : sites) {
        abbrevs.push_back(x.abbrev);
    }
    return "(" + plinth::String::concat(abbrevs, {.sep = "|"}) + ")";
}

plinth::Zone::t timezone_exn(const t& x) {
    return plinth::Zone::find_exn(x.timezone);
}
// The site holds only the zone's name, so the lookup runs on each call and a failure appears here
// as nullopt.
std::optional<plinth::Zone::t> timezone(const t& x) {
    try {
        return timezone_exn(x);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
// Only the zone lookup is guarded: an invalid abbreviation in the hostname still throws from
// `of_hostname`.
std::optional<plinth::Zone::t> timezone_of_hostname(const std::vector<t>& sites,
                                                    std::string_view hostname) {
    std::optional<t> x = of_hostname(sites, hostname);
    return x ? timezone(*x) : std::nullopt;
}

// The hostname is tried first because it needs no address; `ip_of_hostname` runs only when that
// finds nothing or throws. The two attempts have separate handlers so that a failure of the first
// cannot skip the second.
std::optional<t>
detail::location_of_host(const std::vector<t>& sites, const std::string& hostname,
                         const std::function<std::string(const std::string&)>& ip_of_hostname) {
    try {
        if (std::optional<t> x = of_hostname(sites, hostname)) {
            return x;
        }
    } catch (const std::exception&) {
        // An invalid abbreviation: the address may still tell.
    }
    try {
        return of_ip(sites, ip_of_hostname(hostname));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

namespace Default {

// One unreadable site fails the whole load, since the exception leaves before any list is
// returned.
std::vector<t> load_exn(const std::string& path) {
    std::vector<t> sites;
    for (const parenlib::Sexp::t& s : parenlib::Sexp::load_sexps(path)) {
        sites.push_back(internal_t_of_sexp(s));
    }
    return sites;
}

plinth::Result::t<std::vector<t>, std::exception_ptr> load(const std::string& path) {
    try {
        return plinth::Result::Ok(load_exn(path));
    } catch (...) {
        return plinth::Result::Error(std::current_exception());
    }
}

std::string ip_of_hostname(const std::string& hostname) {
    namespace Inet_addr = plinth::Plinth_unix::Inet_addr;
    return Inet_addr::to_string(Inet_addr::of_string_or_getbyname(hostname));
}

// The static is initialised once, even when several threads make the first call. A failure is kept
// as well: later calls rethrow the same exception without reading the file again, and changing
// `TOLVAR_LOCATION_SEXP` after the first call has no effect.
const std::vector<t>& all_locations() {
    static const default_table table = load_default_table();
    if (const auto* e = std::get_if<std::exception_ptr>(&table)) {
        std::rethrow_exception(*e);
    }
    return std::get<std::vector<t>>(table);
}

// An unmatched host gives nullopt, but a failed table load throws: `all_locations()` is evaluated
// before the handlers in `location_of_host` are entered.
std::optional<t> this_location() {
    const std::string hostname = plinth::Plinth_unix::gethostname();
    return detail::location_of_host(all_locations(), hostname, ip_of_hostname);
}
t this_location_exn() {
    return plinth::Option::value_exn(
        this_location(),
        {.message = "Tolvar.Location.Default.this_location_exn: could not determine location"});
}
plinth::Zone::t this_timezone_exn() {
    return timezone_exn(this_location_exn());
}
// Unlike `this_location`, the handler here covers the whole chain of table load, host match and
// zone lookup.
std::optional<plinth::Zone::t> this_timezone() {
    try {
        return this_timezone_exn();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
std::string locations_rex() {
    return Location::locations_rex(all_locations());
}
std::optional<t> of_abbrev(const Abbrev::t& a) {
    return Location::of_abbrev(all_locations(), a);
}
t of_abbrev_exn(const Abbrev::t& a) {
    return Location::of_abbrev_exn(all_locations(), a);
}
std::optional<t> of_ad_name(std::string_view name) {
    return Location::of_ad_name(all_locations(), name);
}
t of_ad_name_exn(std::string_view name) {
    return Location::of_ad_name_exn(all_locations(), name);
}
std::optional<t> of_hostname(std::string_view hostname) {
    return Location::of_hostname(all_locations(), hostname);
}
std::optional<plinth::Zone::t> timezone_of_hostname(std::string_view hostname) {
    return Location::timezone_of_hostname(all_locations(), hostname);
}
// This and the three functions below throw when the loaded table lacks their abbreviation, so a
// replacement file must keep the ones in use.
t hkg() {
    return of_abbrev_exn(Abbrev::of_string("hkg"));
}
t ldn() {
    return of_abbrev_exn(Abbrev::of_string("ldn"));
}
t nyc() {
    return of_abbrev_exn(Abbrev::of_string("nyc"));
}
t tot() {
    return of_abbrev_exn(Abbrev::of_string("tot"));
}

}  // namespace Default

}  // namespace tolvar::Location
