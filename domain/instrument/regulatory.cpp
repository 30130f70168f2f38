/*
 * Answers how an equity is to be treated under its country's rules, from one constant table with a
 * row per country. The first call that needs an index builds all of them in one go, checks the
 * table while doing so, and keeps the result in a function-local static that later lookups share.
 * Treatment questions branch on the kind first: a domestic equity takes the US row directly, a
 * foreign one is found by the extension of its position symbol, and other kinds get a fixed answer
 * or an error. The Reuters conversion draws on the same table, so an extension it translates is
 * one those lookups know.
 */
#include "domain/instrument/regulatory.hpp"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/plinth/lib/containers/map.hpp"
#include "base/sexp/conv/variant.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"
#include "domain/symbol/kind/kind_flat.hpp"

namespace tolvar::Regulatory {

namespace Regime::Id {
// The names come without enumerator values, so their order has to follow the enum's declaration; a
// new country goes to the same place in both lists.
constexpr auto describe(parenlib::tag<t>) {
    return parenlib::enumeration<t>("regulatory.Regime.Id.t", "Australia", "Canada", "China",
                                    "Hong_kong", "Japan", "Malaysia", "New_zealand", "Singapore",
                                    "South_korea", "Taiwan", "Thailand", "US");
}
parenlib::Sexp::t description::sexp_of_t(const t& id) {
    return parenlib::derived_sexp_of(id);
}
t description::t_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::derived_of_sexp<t>(s);
}
}  // namespace Regime::Id

namespace {

using Id = Regime::Id::t;
using Translate = Regime::Extensions::Translate_reuters_to_position;
using Only = Regime::Extensions::Position_only;
constexpr auto account = Position_treatment::Account_only;
constexpr auto marking = Selltype_treatment::Short_marking_and_require_borrow;
constexpr auto no_marking = Selltype_treatment::No_short_marking_and_require_borrow;

const std::vector<Regime::t>& regulatory_table() {
    // Built on the first call and constant from then on. The indexes keep pointers to these rows,
    // so the vector must never be copied for them or changed.
    static const std::vector<Regime::t> table = {
        {Id::Australia, true, account, marking, Only{{"AX"}}},
        {Id::Canada, true, Position_treatment::Entity_only, marking,
         Translate{"TO", {"V", "CXC", "ALP", "GO"}}},
        {Id::China, false, account, marking, Only{{"CN"}}},
        {Id::Hong_kong, true, account, marking, Only{{"HK"}}},
        {Id::Japan, true, account, marking,
         Translate{"T", {"OS", "OJ", "Q", "NG", "FU", "SP", "KAB", "CHJ", "JNX"}}},
        {Id::Malaysia, true, account, no_marking, Only{{"KL"}}},
        {Id::New_zealand, true, account, marking, Only{{"NZ"}}},
        {Id::Singapore, true, account, no_marking, Only{{"SI"}}},
        {Id::South_korea, true, account, marking, Translate{"KS", {"KS", "KQ"}}},
        {Id::Taiwan, false, account, marking, Translate{"TW", {"TW", "TWO"}}},
        {Id::Thailand, true, account, no_marking, Only{{"BK"}}},
        {Id::US, true, Position_treatment::Min_of_account_and_overall_position, marking, Only{{}}},
    };
    return table;
}

template <typename K, typename V>
void regulatory_add_once(std::map<K, V>& m, const K& key, V value) {
    // `emplace` leaves an existing entry alone and returns false, so without this test a second
    // row for a country would be dropped silently.
    if (!m.emplace(key, std::move(value)).second) {
        throw parenlib::Invalid_argument("Regulatory: key appears twice in the regime table");
    }
}

// `by_id` and `us` point into the static table, while `by_position` holds its own copies of the
// rows.
struct regulatory_indexes {
    std::map<Id, const Regime::t*> by_id;
    const Regime::t* us = nullptr;
    plinth::String::Map::t<std::string> reuters_to_position;
    plinth::String::Map::t<Regime::t> by_position;
};

regulatory_indexes regulatory_build() {
    std::map<Id, const Regime::t*> by_id;
    for (const Regime::t& r : regulatory_table()) {
        regulatory_add_once(by_id, r.id, &r);
    }
    const auto us = by_id.find(Id::US);
    if (us == by_id.end()) {
        throw parenlib::Not_found();
    }
    // Walks from the last enumerator down to 0 and demands a row for each. This relies on `US`
    // staying last and on values without gaps; with the duplicate check above, each country ends
    // up with exactly one row.
    for (int i = static_cast<int>(Id::US); i >= 0; --i) {
        if (!by_id.contains(static_cast<Id>(i))) {
            throw parenlib::Assert_failure("regulatory", __LINE__, 8);
        }
    }
    // An extension may stand in both lists, as Taiwan's TW does, but only once within each, even
    // across countries.
    std::vector<std::pair<std::string, std::string>> reuters_to_position;
    std::vector<std::pair<std::string, Regime::t>> by_position;
    for (const Regime::t& r : regulatory_table()) {
        // South Korea, for example, adds KS to KS and KQ to KS here, but a single KS row below.
        // The US row has an empty list and adds nothing, so no position extension leads to it.
        if (const auto* tr = std::get_if<Translate>(&r.extensions)) {
            for (const std::string& e : tr->reuters) {
                reuters_to_position.emplace_back(e, tr->position);
            }
            by_position.emplace_back(tr->position, r);
        } else {
            for (const std::string& e : std::get<Only>(r.extensions).extensions) {
                by_position.emplace_back(e, r);
            }
        }
    }
    // A repeated extension stops start-up with the raising constructor's exception.
    auto reuters_map =
        plinth::Plinth_map::of_alist_exn(plinth::String::comparator(), reuters_to_position);
    auto position_map = plinth::Plinth_map::of_alist_exn(plinth::String::comparator(), by_position);
    // The braces evaluate left to right, so `us` is read after `by_id` has been moved. That works
    // because moving a std::map keeps iterators to its elements valid.
    return {std::move(by_id), us->second, std::move(reuters_map), std::move(position_map)};
}

const regulatory_indexes& regulatory_indexes_() {
    // If the build throws, the static stays uninitialised and the next call tries again.
    static const regulatory_indexes x = regulatory_build();
    return x;
}

// The regime's treatment picked by the position symbol's extension; `unknown` answers an
// extension of no regime.
template <typename T, typename Pick, typename Unknown>
plinth::Or_error::t<T> regulatory_by_extension(const Symbol::Position::t& position, Pick pick,
                                               Unknown unknown) {
    const std::optional<std::string> ext = Symbol::Position::extension(position);
    // A symbol without an extension is an error for both callers; only an unrecognised extension
    // is left to `unknown`.
    if (!ext) {
        return plinth::Or_error::error("not a foreign equity", position,
                                       Symbol::Position::sexp_of_t);
    }
    if (const std::optional<Regime::t> r =
            plinth::Plinth_map::find(Regime::by_position_extension(), *ext)) {
        return plinth::Result::Ok(pick(*r));
    }
    return unknown(*ext);
}

}  // namespace

const std::vector<Regime::t>& Regime::all() {
    return regulatory_table();
}
const Regime::t& Regime::of_id(Regime::Id::t id) {
    // The build has checked that each enumerator has a row, so `at` can throw only for a value
    // outside the enum.
    return *regulatory_indexes_().by_id.at(id);
}
const Regime::t& Regime::us() {
    return *regulatory_indexes_().us;
}
const plinth::String::Map::t<Regime::t>& Regime::by_position_extension() {
    return regulatory_indexes_().by_position;
}
const plinth::String::Map::t<std::string>& Regime::reuters_to_position_extension() {
    return regulatory_indexes_().reuters_to_position;
}

plinth::Or_error::t<Symbol::Position::t>
position_of_foreign_equity_reuters(const Symbol::Reuters::t& ric) {
    const auto [root, ext] = Symbol::Reuters::split(ric);
    if (!ext) {
        return plinth::Or_error::error_string(
            "for foreign equities, reuters symbol must have an extension");
    }
    // An extension missing from the map is kept: 1001.OS becomes 1001.T and LUN.V becomes LUN.TO,
    // but VOD.L stays. T itself is not in Japan's list and relies on this fallback.
    const std::string position_ext =
        plinth::Plinth_map::find(Regime::reuters_to_position_extension(), *ext).value_or(*ext);
    return plinth::Result::Ok(Symbol::Position::of_string(root + "." + position_ext));
}

plinth::Or_error::t<Position_treatment> position_treatment(const Kind::t& kind,
                                                           const Symbol::Position::t& position) {
    using F = Symbol::Kind::Flat::t;
    // `position` is read only for a foreign equity; the other branches ignore it.
    switch (Kind::flatten(kind)) {
    case F::Domestic_equity:
        return plinth::Result::Ok(Regime::us().equity_position_treatment);
    case F::Foreign_equity:
        return regulatory_by_extension<Position_treatment>(
            position, [](const Regime::t& r) { return r.equity_position_treatment; },
            [](const std::string& ext) -> plinth::Or_error::t<Position_treatment> {
                // An unlisted country is an error here, whereas `selltype_treatment` answers
                // `Unknown_regime` for the same symbol.
                return plinth::Or_error::error(
                    "invalid equity position extension", ext,
                    [](const std::string& e) { return parenlib::Sexp::atom(e); });
            });
    case F::Domestic_equity_option:
        return plinth::Result::Ok(Position_treatment::Option_marking);
    case F::Unspecified_option:
        return plinth::Or_error::error_string(
            "Can't compute position_treatment of option with unspecified underlying kind");
    // A kind added to the flat enum later lands here without a compiler warning.
    default:
        return plinth::Result::Ok(Position_treatment::Not_applicable);
    }
}

plinth::Or_error::t<Selltype_treatment> selltype_treatment(const Kind::t& kind,
                                                           const Symbol::Position::t& position) {
    // Tests the kind itself rather than its flattened form, so options fall through to the last
    // line, including one with an unspecified underlying, which `position_treatment` refuses.
    if (std::holds_alternative<Kind::Domestic_equity>(kind)) {
        return plinth::Result::Ok(Regime::us().equity_selltype_treatment);
    }
    if (std::holds_alternative<Kind::Foreign_equity>(kind)) {
        return regulatory_by_extension<Selltype_treatment>(
            position, [](const Regime::t& r) { return r.equity_selltype_treatment; },
            [](const std::string&) -> plinth::Or_error::t<Selltype_treatment> {
                return plinth::Result::Ok(Selltype_treatment::Unknown_regime);
            });
    }
    return plinth::Result::Ok(Selltype_treatment::No_short_marking);
}

void detail::init() {
    // Called for its side effect: a bad table throws here instead of at the first lookup.
    regulatory_indexes_();
}

}  // namespace tolvar::Regulatory
