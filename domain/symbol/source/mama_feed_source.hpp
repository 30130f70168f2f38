#pragma once

// The market-data sources that quotes come from through the middleware, with the B-PIPE feeds
// and the Fixnetix sources (a data centre and an exchange) among them. Every constructor is
// known by its lower-case name, in binary by the name's hashed 4-byte tag word, so that a
// B-PIPE feed writes the same bytes as the source it is. `string_of_source` is the middleware's
// name of the source, which the normalisation tables embed in their patterns.

#include <compare>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"
#include "base/wirepack/lib/encoding.hpp"
#include "domain/forms/field_case.hpp"
#include "domain/symbol/source/fixnetix_feed.hpp"

namespace tolvar::Symbol::Mama::Feed {

namespace detail {
// A constructor's tag word in binary, as the signed 32-bit number 2h + 1.
constexpr int32_t tag_word(std::string_view name) {
    return static_cast<int32_t>(2 * wirepack::Encoding::hash_variant(name) + 1);
}
}  // namespace detail

// ---- B-PIPE feeds ----

enum class bpipe_feed { bpipe_nasdaq, bpipe_24hr, bpipe_asia, bpipe_euro, bpipe_siac };

constexpr auto describe(parenlib::tag<bpipe_feed>) {
    return parenlib::poly_enumeration<bpipe_feed>("symbol.Mama.Feed.T.bpipe_feed", "bpipe_nasdaq",
                                                  "bpipe_24hr", "bpipe_asia", "bpipe_euro",
                                                  "bpipe_siac");
}

// ---- Fixnetix data centres, exchanges and feeds ----

struct uk4 {
    std::strong_ordering operator<=>(const uk4&) const = default;
};
struct uk5 {
    std::strong_ordering operator<=>(const uk5&) const = default;
};
// Any other data centre, as the user wrote it.
struct other_dc {
    std::string name;
    std::strong_ordering operator<=>(const other_dc&) const = default;
};
// `uk4` < `uk5` < every `other_dc`.
using fixnetix_dc = std::variant<uk4, uk5, other_dc>;

constexpr auto describe(parenlib::tag<fixnetix_dc>) {
    return parenlib::poly_variant<fixnetix_dc>(
        "symbol.Mama.Feed.T.fixnetix_dc", parenlib::case_<uk4>("uk4"), parenlib::case_<uk5>("uk5"),
        parenlib::case_<other_dc>("other_dc", &other_dc::name));
}

// The exchange of a Fixnetix feed: an exchange code, written as its middleware text.
using fixnetix_exch = Fixnetix_feed::t;

// Always an atom; "uk4" and "uk5" give those, any other atom is `other_dc` of its text.
PARENLIB_SEXP_CONVERTERS_OF(fixnetix_dc);

namespace detail {
// The exchange's middleware text as an atom, for the feed's own forms only.
PARENLIB_SEXP_CONVERTERS_OF(fixnetix_exch);

// The payload of a `standard` feed, written (DC EXCH).
struct standard_payload_conv {
    using value_type = std::pair<fixnetix_dc, fixnetix_exch>;
    static parenlib::Sexp::t sexp_of(const value_type& p);
    static value_type of_sexp(const parenlib::Sexp::t& s);
};
}  // namespace detail

// A source name whose rest after "tvfix_" is not "<dc>_<exchange>".
struct unknown {
    std::string rest;
    std::strong_ordering operator<=>(const unknown&) const = default;
};
struct standard {
    std::pair<fixnetix_dc, fixnetix_exch> where;
    std::strong_ordering operator<=>(const standard&) const = default;
};
// `unknown` before `standard`, as their tag words order.
using fixnetix_feed = std::variant<unknown, standard>;
static_assert(detail::tag_word("unknown") < detail::tag_word("standard"));

constexpr auto describe(parenlib::tag<fixnetix_feed>) {
    return parenlib::poly_variant<fixnetix_feed>(
        "symbol.Mama.Feed.T.fixnetix_feed", parenlib::case_<unknown>("unknown", &unknown::rest),
        parenlib::case_<standard>("standard",
                                  parenlib::arg<detail::standard_payload_conv>(&standard::where)));
}

PARENLIB_SEXP_CONVERTERS_OF(fixnetix_feed);

// ---- sources ----

// The sources without payload that are not B-PIPE feeds.
enum class named {
    amex_options,
    arca_trades,
    arcabook,
    arcabook_options,
    bats,
    bovespa,
    cme,
    ebs_live,
    edga,
    edgx,
    icap_ifeed,
    ise_options,
    lavaflow,
    listed_consolidated,
    nasdaq_bx_tvitch,
    nasdaq_consolidated,
    nasdaq_tvitch,
    nyse_alerts,
    nyse_best_quotes,
    nyse_imbalance,
    nyse_lrp,
    nyse_openbook,
    nyse_openbook_ultra,
    nyse_trades,
    reuters,
};

constexpr auto describe(parenlib::tag<named>) {
    return parenlib::poly_enumeration<named>(
        "symbol.Mama.Feed.T.source", "amex_options", "arca_trades", "arcabook", "arcabook_options",
        "bats", "bovespa", "cme", "ebs_live", "edga", "edgx", "icap_ifeed", "ise_options",
        "lavaflow", "listed_consolidated", "nasdaq_bx_tvitch", "nasdaq_consolidated",
        "nasdaq_tvitch", "nyse_alerts", "nyse_best_quotes", "nyse_imbalance", "nyse_lrp",
        "nyse_openbook", "nyse_openbook_ultra", "nyse_trades", "reuters");
}

TOLVAR_FIELD_CASE(Named, named, n);
TOLVAR_FIELD_CASE(Bpipe, bpipe_feed, f);
TOLVAR_FIELD_CASE(fixnetix, fixnetix_feed, feed);
// The four vendors below hold the source's whole middleware name.
TOLVAR_FIELD_CASE(currenex, std::string, name);
TOLVAR_FIELD_CASE(fxall, std::string, name);
TOLVAR_FIELD_CASE(hotspotfx, std::string, name);
// Any source without a constructor of its own.
TOLVAR_FIELD_CASE(other_feed, std::string, name);

using source = std::variant<Named, Bpipe, fixnetix, currenex, fxall, hotspotfx, other_feed>;

constexpr auto describe(parenlib::tag<source>) {
    return parenlib::poly_variant<source>(
        "symbol.Mama.Feed.T.source", parenlib::inherit(&Named::n), parenlib::inherit(&Bpipe::f),
        parenlib::case_<fixnetix>("fixnetix", &fixnetix::feed),
        parenlib::case_<currenex>("currenex", &currenex::name),
        parenlib::case_<fxall>("fxall", &fxall::name),
        parenlib::case_<hotspotfx>("hotspotfx", &hotspotfx::name),
        parenlib::case_<other_feed>("other_feed", &other_feed::name));
}

// Every B-PIPE feed is a source.
inline source of_bpipe_feed(bpipe_feed f) {
    return Bpipe{f};
}
inline source of_named(named n) {
    return Named{n};
}

namespace detail {
// The constructor's name: "reuters", "bpipe_euro", "fixnetix", "other_feed", ...
std::string_view constructor_name(const source& x);
}  // namespace detail

// Sources without payload first, each group by signed tag word; then the payloads: texts by
// their bytes, Fixnetix feeds structurally.
int compare_source(const source& a, const source& b);

// A source without payload is its name's atom, the four vendors' sources the bare atom of their
// text, a Fixnetix source (fixnetix FEED). An atom always reads: an exact name, else by prefix
// "currenex", "fxall", "hotspotfx", else `other_feed`.
PARENLIB_SEXP_CONVERTERS_OF(source);

// The middleware's name: "tvfix_<dc>_<exchange>" for a standard Fixnetix source,
// "tvfix_<rest>" for an unknown one, the atom's machine-form text otherwise.
std::string string_of_source(const source& x);

}  // namespace tolvar::Symbol::Mama::Feed

template <>
struct parenlib::converter<tolvar::Symbol::Mama::Feed::fixnetix_dc> {
    static Sexp::t sexp_of(const tolvar::Symbol::Mama::Feed::fixnetix_dc& d) {
        return tolvar::Symbol::Mama::Feed::sexp_of_fixnetix_dc(d);
    }
    static tolvar::Symbol::Mama::Feed::fixnetix_dc of_sexp(const Sexp::t& s) {
        return tolvar::Symbol::Mama::Feed::fixnetix_dc_of_sexp(s);
    }
};
template <>
struct parenlib::converter<tolvar::Symbol::Mama::Feed::source> {
    static Sexp::t sexp_of(const tolvar::Symbol::Mama::Feed::source& x) {
        return tolvar::Symbol::Mama::Feed::sexp_of_source(x);
    }
    static tolvar::Symbol::Mama::Feed::source of_sexp(const Sexp::t& s) {
        return tolvar::Symbol::Mama::Feed::source_of_sexp(s);
    }
};
