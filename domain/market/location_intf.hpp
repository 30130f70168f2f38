#pragma once

// The signature unit of sites: the record and kind types, with no operations of their own.

#include <optional>
#include <string>
#include <variant>

#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/tag.hpp"
#include "domain/forms/constant_case.hpp"

namespace tolvar::Location_intf {

// Office, or a colocation facility looked after by the site with that abbreviation.
namespace Kind {
struct Office : Constant_case<Office> {};
struct Colo_managed_by {
    std::string abbrev;
    bool operator==(const Colo_managed_by&) const = default;
};
using t = std::variant<Office, Colo_managed_by>;

namespace detail {
// The abbreviation as a string identifier: the identifier's checks on reading.
struct abbrev_conv {
    static parenlib::Sexp::t sexp_of(const std::string& s);
    static std::string of_sexp(const parenlib::Sexp::t& s);
};
}  // namespace detail

constexpr auto describe(parenlib::tag<t>) {
    return parenlib::variant<t>(
        "location.Kind.t", parenlib::case_<Office>("Office"),
        parenlib::case_<Colo_managed_by>(
            "Colo_managed_by", parenlib::arg<detail::abbrev_conv>(&Colo_managed_by::abbrev)));
}
// The atom "Office" or the list (Colo_managed_by <abbrev>); "office" and "colo_managed_by"
// are read too.
PARENLIB_SEXP_CONVERTERS(t);
}  // namespace Kind

struct t {
    std::string abbrev;
    std::string ip_prefix;
    std::optional<std::string> ad_name;
    std::string timezone;
    std::optional<std::string> ad_site_name;
    Kind::t kind;
    bool operator==(const t&) const = default;
};

constexpr auto describe(parenlib::tag<t>) {
    return parenlib::record<t>("location.t", parenlib::field("abbrev", &t::abbrev),
                               parenlib::field("ip_prefix", &t::ip_prefix),
                               parenlib::field("ad_name", &t::ad_name).sexp_option(),
                               parenlib::field("timezone", &t::timezone),
                               parenlib::field("ad_site_name", &t::ad_site_name).sexp_option(),
                               parenlib::field("kind", &t::kind));
}

}  // namespace tolvar::Location_intf
