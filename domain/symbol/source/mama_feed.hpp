#pragma once

// A middleware feed: a source and the transport that carries it. Its name is the source's
// name followed by the transport's suffix; the middleware's transport for it is that name
// followed by "_tport", or "df" for every direct feed handler. Names are the middleware's
// own and are not injective: a source whose name ends in a transport suffix, or a Fixnetix
// name that splits otherwise, reads back as another feed.

#include <compare>
#include <string>
#include <string_view>

#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"
#include "domain/symbol/source/mama_feed_source.hpp"

namespace tolvar::Symbol::Mama::Feed {

enum class transport { TCP_mamacache, LBM_mamacache, LBM_feedhandler, DF_feedhandler };

constexpr auto describe(parenlib::tag<transport>) {
    return parenlib::enumeration<transport>("symbol.Mama.Feed.T.transport", "TCP_mamacache",
                                            "LBM_mamacache", "LBM_feedhandler", "DF_feedhandler");
}

PARENLIB_SEXP_CONVERTERS_OF(transport);

// "_tcp", "_lbm", "" or "_df".
std::string_view transport_suffix(transport x);

struct t {
    Feed::source source;
    Feed::transport transport{};
    bool operator==(const t&) const = default;
};

// For the binary form; the S-expression form is the atom of the name.
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::record<t>("symbol.Mama.Feed.T.t", parenlib::field("source", &t::source),
                               parenlib::field("transport", &t::transport));
}

// The source's name and the transport's suffix.
std::string to_string(const t& x);
std::string to_transport_name(const t& x);
// Takes off at most one suffix ("_tcp", "_df", "_lbm"); then a "tvfix_" base is a Fixnetix
// source (standard when its rest is "<dc>_<exchange>", else unknown), any other base the
// source that its atom reads as. Never fails.
t of_string(std::string_view s);

parenlib::Sexp::t sexp_of_t(const t& x);
// A list is refused: "Sexpable.Of_stringable.t_of_sexp expected an atom, but got a list".
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t> = {});

// Sources in their order, then transports by position.
int compare(const t& a, const t& b);

}  // namespace tolvar::Symbol::Mama::Feed
