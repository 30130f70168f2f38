/*
 * Splits a pair's record S-expression into its buy and sell parts, and joins two parts back into
 * one. The header's templates run the element's converter on each part, so this code stays
 * independent of the element type.
 */
#include "domain/market/dirpair.hpp"

#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/conv.hpp"

namespace tolvar::Dirpair {

namespace {

// A side's S-expression as it is.
struct dirpair_raw_side {
    static parenlib::Sexp::t sexp_of(const parenlib::Sexp::t& s) { return s; }
    static parenlib::Sexp::t of_sexp(const parenlib::Sexp::t& s) { return s; }
};

// The two sides before the element's reader sees them.
struct dirpair_sides {
    parenlib::Sexp::t buy;
    parenlib::Sexp::t sell;
};

constexpr auto any_sides = parenlib::record<dirpair_sides>(
    detail::any_location, parenlib::field("buy", &dirpair_sides::buy).conv<dirpair_raw_side>(),
    parenlib::field("sell", &dirpair_sides::sell).conv<dirpair_raw_side>());
// Same fields as `any_sides`; only the location passed to the record reader differs.
constexpr auto stable_sides = parenlib::record<dirpair_sides>(
    detail::stable_location, parenlib::field("buy", &dirpair_sides::buy).conv<dirpair_raw_side>(),
    parenlib::field("sell", &dirpair_sides::sell).conv<dirpair_raw_side>());

}  // namespace

std::pair<parenlib::Sexp::t, parenlib::Sexp::t> detail::sides_of_sexp(std::string_view location,
                                                                      const parenlib::Sexp::t& s) {
    // The comparison is by content, and any location other than "dirpair.Stable.V1.t" falls to the
    // `any` reader.
    dirpair_sides r = location == stable_location ? stable_sides.of_sexp(s) : any_sides.of_sexp(s);
    return {std::move(r.buy), std::move(r.sell)};
}

parenlib::Sexp::t detail::sexp_of_sides(parenlib::Sexp::t buy, parenlib::Sexp::t sell) {
    // Buy always comes first, whatever order was read: atoms 1 and 2 give ((buy 1) (sell 2)).
    return parenlib::Sexp::list({parenlib::Sexp::list({parenlib::Sexp::atom("buy"), buy}),
                                 parenlib::Sexp::list({parenlib::Sexp::atom("sell"), sell})});
}

}  // namespace tolvar::Dirpair
