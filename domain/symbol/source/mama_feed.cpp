/*
 * Builds and reads feed names made of a source name and a transport suffix. Reading works from the
 * outside in: of_string takes off the suffix, then feed_source_of_base interprets the rest,
 * leaving names without the Fixnetix prefix to source_of_sexp. The S-expression form goes through
 * this same text.
 */
#include "domain/symbol/source/mama_feed.hpp"

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include "base/plinth/lib/core/sexpable.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "domain/forms/text_description.hpp"

namespace tolvar::Symbol::Mama::Feed {

namespace {

using feed_sexpable =
    plinth::Sexpable::Of_stringable<Text_description<t, &Feed::to_string, &Feed::of_string>>;

// In the order they are tried; no two can end the same name.
constexpr std::array<std::pair<std::string_view, transport>, 3> feed_suffixes = {{
    {"_tcp", transport::TCP_mamacache},
    {"_df", transport::DF_feedhandler},
    {"_lbm", transport::LBM_mamacache},
}};

source feed_source_of_base(const std::string& base) {
    if (std::optional<std::string> rest = plinth::String::chop_prefix(base, "tvfix_")) {
        // "tvfix_uk4_mmb" leaves "uk4_mmb", two pieces, so a standard source. "tvfix_uk4" leaves
        // one piece and "tvfix_a_b_c" three, so both become unknown, which keeps the text after
        // the prefix.
        std::vector<std::string> pieces = plinth::String::split(*rest, '_');
        if (pieces.size() == 2) {
            return fixnetix{
                standard{{fixnetix_dc_of_sexp(parenlib::Sexp::atom(pieces[0])),
                          detail::fixnetix_exch_of_sexp(parenlib::Sexp::atom(pieces[1]))}}};
        }
        return fixnetix{unknown{std::move(*rest)}};
    }
    return source_of_sexp(parenlib::Sexp::atom(base));
}

}  // namespace

PARENLIB_DERIVED_SEXP_CONVERTERS_OF(transport)

std::string_view transport_suffix(transport x) {
    // The suffix of each transport, by position.
    static constexpr std::array<std::string_view, 4> suffixes{"_tcp", "_lbm", "", "_df"};
    // The array has to follow the enum's order; a value beyond it gives an empty suffix.
    const auto i = static_cast<std::size_t>(x);
    return i < suffixes.size() ? suffixes[i] : "";
}

std::string to_string(const t& x) {
    return string_of_source(x.source) + std::string(transport_suffix(x.transport));
}

std::string to_transport_name(const t& x) {
    if (x.transport == transport::DF_feedhandler) {
        return "df";
    }
    return to_string(x) + "_tport";
}

t of_string(std::string_view s) {
    for (const auto& [suffix, tr] : feed_suffixes) {
        // The first match ends the search, so "x_df_tcp" is a TCP_mamacache feed with base "x_df".
        if (std::optional<std::string> base = plinth::String::chop_suffix(s, suffix)) {
            return {feed_source_of_base(*base), tr};
        }
    }
    // LBM_feedhandler has an empty suffix and so is absent from feed_suffixes; a name without a
    // listed suffix lands here.
    return {feed_source_of_base(std::string(s)), transport::LBM_feedhandler};
}

parenlib::Sexp::t sexp_of_t(const t& x) {
    return feed_sexpable::sexp_of_t(x);
}
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return feed_sexpable::t_of_sexp(s);
}

int compare(const t& a, const t& b) {
    if (const int c = compare_source(a.source, b.source); c != 0) {
        return c;
    }
    // Lies between -3 and 3 for the declared transports, so only its sign carries meaning.
    return static_cast<int>(a.transport) - static_cast<int>(b.transport);
}

}  // namespace tolvar::Symbol::Mama::Feed
