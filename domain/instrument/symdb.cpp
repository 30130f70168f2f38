/*
 * Turns a list of instruments into four hash tables and answers lookups from them. The list is
 * sorted and stripped of repeats first, so neither the result nor the first exception depends on
 * the order given. Each instrument then goes in under its Reuters symbol and, if it has quotes,
 * its quote source, where a second claim to a key raises; under its trading and position symbols
 * it is merged into a shared entry whose common fields must agree. Calendar spreads are checked
 * against their legs only once the tables are full. The same legs, found through the Reuters
 * table, later give the position changes of buying a spread.
 */
#include "domain/instrument/symdb.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/plinth/lib/numbers/float.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"
#include "domain/market/dir.hpp"
#include "domain/market/dirpair.hpp"

namespace tolvar::Symdb {

namespace Sym_info {

PARENLIB_DERIVED_SEXP_CONVERTERS(t)

int compare(const t& a, const t& b) {
    if (int c = Symbol::Trading::compare(a.trading_symbol, b.trading_symbol); c != 0) {
        return c;
    }
    if (int c = Symbol::Position::compare(a.position_symbol, b.position_symbol); c != 0) {
        return c;
    }
    if (int c = Symbol::Currency::compare(a.currency, b.currency); c != 0) {
        return c;
    }
    // The result is 64 bits wide, so it is reduced to its sign rather than narrowed to int, which
    // could lose it.
    if (int64_t c = plinth::Float::compare(a.multiplier, b.multiplier); c != 0) {
        return c < 0 ? -1 : 1;
    }
    if (int c = Instrument::Kind::compare(a.kind, b.kind); c != 0) {
        return c;
    }
    // Entries that agree in all common fields can still differ in which routed instruments they
    // gathered.
    return Instrument_set::compare(a.trading_instruments, b.trading_instruments);
}

namespace {

// An instrument without routes still contributes its common fields, but leaves the instrument set
// empty.
t create(const Instrument::t& i) {
    return {i.trading,  i.position,
            i.currency, i.multiplier,
            i.kind,     i.routes.empty() ? Instrument_set::empty() : Instrument_set::singleton(i)};
}

// The instrument sets are left out because they are expected to differ. Both symbols must match,
// so instruments sharing a trading symbol must share the position symbol too, and the reverse. The
// multiplier uses plain `==`, which makes a NaN incompatible even with itself.
bool compatible(const t& a, const t& b) {
    return a.trading_symbol.text() == b.trading_symbol.text() &&
           a.position_symbol.text() == b.position_symbol.text() &&
           Symbol::Currency::compare(a.currency, b.currency) == 0 && a.multiplier == b.multiplier &&
           Instrument::Kind::compare(a.kind, b.kind) == 0;
}

// The new entry with both entries' instruments.
plinth::Or_error::t<t> merge(const t& fresh, const t& stored) {
    if (!compatible(fresh, stored)) {
        return plinth::Or_error::error(
            "incompatible sym_infos", std::pair(fresh, stored), [](const std::pair<t, t>& p) {
                return parenlib::Sexp::list({sexp_of_t(p.first), sexp_of_t(p.second)});
            });
    }
    // The common fields have just been found equal, so only the sets need joining and it matters
    // little which entry is the base.
    t merged = fresh;
    merged.trading_instruments =
        plinth::Plinth_set::union_(fresh.trading_instruments, stored.trading_instruments);
    return plinth::Result::Ok(std::move(merged));
}

}  // namespace

}  // namespace Sym_info

namespace {

template <typename Table, typename Key>
void add_sym_info(Table& table, const Key& key, const Sym_info::t& e) {
    const Sym_info::t* stored = plinth::Plinth_hashtbl::find_ptr(table, key);
    if (stored == nullptr) {
        plinth::Plinth_hashtbl::set(table, key, e);
        return;
    }
    // The merge finishes reading `*stored` before `set` replaces that value; the pointer must not
    // be used after this call. An incompatible pair becomes an exception here and ends the build.
    plinth::Plinth_hashtbl::set(table, key, plinth::Or_error::ok_exn(Sym_info::merge(e, *stored)));
}

template <typename Table, typename Key>
void add_uniq_exn(Table& table, const char* name, const Key& key, const Instrument::t& i) {
    // Exact repeats are already gone, so a hit means two different instruments claim one key. Two
    // records that differ only in their validated flag count as different and end up here as well.
    // `have` is the one that sorts first.
    if (const Instrument::t* have = plinth::Plinth_hashtbl::find_ptr(table, key)) {
        throw parenlib::Invalid_argument(std::string("Error building symboldb: repeated ") + name +
                                         " entry. have: " + Instrument::to_string(*have) +
                                         ", asked to add: " + Instrument::to_string(i));
    }
    plinth::Plinth_hashtbl::set(table, key, i);
}

// The shared entries come first, so two instruments that clash both in their common fields and in
// their Reuters symbol are reported as incompatible, not as repeated. A throw leaves `db` half
// filled, which is harmless because `create_exn` then never returns it.
void add_inst(t& db, const Instrument::t& i) {
    const Sym_info::t e = Sym_info::create(i);
    add_sym_info(db.by_trading, i.trading, e);
    add_sym_info(db.by_position, i.position, e);
    add_uniq_exn(db.reuters_table, "reuters", i.reuters, i);
    // `No_quotes` is a value many instruments may share; stored as a key, it would make the second
    // of them a repeat.
    if (!std::holds_alternative<Symbol::Quote_source::No_quotes>(i.qsrc)) {
        add_uniq_exn(db.qsrc_table, "qsrc", i.qsrc, i);
    }
}

plinth::Or_error::t<plinth::unit> check_leg_matches_expected(const t& db,
                                                             const Symbol::Reuters::t& leg,
                                                             const std::string& expected) {
    const Instrument::t* found = plinth::Plinth_hashtbl::find_ptr(db.reuters_table, leg);
    // A leg that is not in the database passes: only a leg that is present under another trading
    // symbol contradicts the spread.
    if (found == nullptr || Instrument::trading_s(*found) == expected) {
        return plinth::Result::Ok(plinth::unit{});
    }
    return plinth::Or_error::error(
        "Leg instrument implied by future spread instrument's kind had wrong trading symbol.",
        std::pair(expected, Instrument::trading_s(*found)),
        [](const std::pair<std::string, std::string>& p) {
            return parenlib::Sexp::list({parenlib::Sexp::list({parenlib::Sexp::atom("expected"),
                                                               parenlib::Sexp::atom(p.first)}),
                                         parenlib::Sexp::list({parenlib::Sexp::atom("actual"),
                                                               parenlib::Sexp::atom(p.second)})});
        });
}

// Only one-by-one calendar spreads name legs to compare with; everything else passes at once.
plinth::Or_error::t<plinth::unit> check_interinstrument_invariants(const t& db,
                                                                   const Instrument::t& i) {
    const auto* spread = std::get_if<Instrument::Kind::Future_spread>(&i.kind);
    if (spread == nullptr) {
        return plinth::Result::Ok(plinth::unit{});
    }
    const auto* one_by_one =
        std::get_if<Instrument::Kind::One_by_one_calendar_spread>(&spread->spread);
    if (one_by_one == nullptr) {
        return plinth::Result::Ok(plinth::unit{});
    }
    const std::string& trading = Instrument::trading_s(i);
    // ES-Z6-H7 splits into ES, Z6 and H7, so the buy leg should trade as ES-Z6 and the sell leg as
    // ES-H7. A prefix with a dash of its own gives more than three pieces and is refused.
    const std::vector<std::string> pieces = plinth::String::split(trading, '-');
    if (pieces.size() != 3) {
        return plinth::Or_error::error_string(
            "Future spread trading symbol \"" + plinth::String::escaped(trading) +
            "\" is not of the form <prefix>-<buy-leg-exp>-<sell-leg-exp>");
    }
    // Both legs are checked before combining, so one error can report both.
    std::vector<plinth::Or_error::t<plinth::unit>> legs;
    for (const Dir::t d : {Dir::t::Buy, Dir::t::Sell}) {
        const std::string& expiry = d == Dir::t::Buy ? pieces[1] : pieces[2];
        legs.push_back(check_leg_matches_expected(db, Dirpair::get(one_by_one->legs, d),
                                                  pieces[0] + "-" + expiry));
    }
    return plinth::Or_error::combine_errors_unit(legs);
}

std::optional<Symbol::Position::t> position_sym_of_reuters(const t& db,
                                                           const Symbol::Reuters::t& ric) {
    if (const Instrument::t* i = plinth::Plinth_hashtbl::find_ptr(db.reuters_table, ric)) {
        return i->position;
    }
    return std::nullopt;
}

}  // namespace

t create_exn(const std::vector<Instrument::t>& instruments) {
    std::vector<Instrument::t> sorted = instruments;
    std::sort(sorted.begin(), sorted.end(), [](const Instrument::t& a, const Instrument::t& b) {
        return Instrument::compare(a, b) < 0;
    });
    // `std::unique` drops only neighbouring repeats, so it depends on the sort above using the
    // same comparison.
    sorted.erase(std::unique(sorted.begin(), sorted.end(),
                             [](const Instrument::t& a, const Instrument::t& b) {
                                 return Instrument::compare(a, b) == 0;
                             }),
                 sorted.end());
    // No table can get more entries than there are instruments, so the count is an upper bound for
    // all four.
    const plinth::Plinth_hashtbl::create_options size{.size = static_cast<int64_t>(sorted.size())};
    t db{Symbol::Reuters::Hashable::Table::create<Instrument::t>(size),
         Symbol::Quote_source::Hashable::Table::create<Instrument::t>(size),
         Symbol::Trading::Hashable::Table::create<Sym_info::t>(size),
         Symbol::Position::Hashable::Table::create<Sym_info::t>(size)};
    for (const Instrument::t& i : sorted) {
        add_inst(db, i);
    }
    // This needs a second pass: a leg may sort after its spread, and during the first pass it
    // would look absent and go unchecked.
    for (const Instrument::t& i : sorted) {
        plinth::Or_error::ok_exn(check_interinstrument_invariants(db, i));
    }
    return db;
}

// Like the other lookups, this returns a copy, or nullopt for an unknown key, so the result does
// not depend on the database staying alive.
std::optional<Instrument::t> reuters_lookup(const t& db, const Symbol::Reuters::t& ric) {
    return plinth::Plinth_hashtbl::find(db.reuters_table, ric);
}

std::optional<Instrument::t> qsrc_lookup(const t& db, const Symbol::Quote_source::t& qsrc) {
    return plinth::Plinth_hashtbl::find(db.qsrc_table, qsrc);
}

std::optional<Sym_info::t> trading_lookup(const t& db, const Symbol::Trading::t& trading) {
    return plinth::Plinth_hashtbl::find(db.by_trading, trading);
}

std::optional<Sym_info::t> position_lookup(const t& db, const Symbol::Position::t& position) {
    return plinth::Plinth_hashtbl::find(db.by_position, position);
}

// The Reuters table is the one that holds every instrument; the quote-source table lacks those
// without quotes.
std::vector<Instrument::t> instruments(const t& db) {
    return plinth::Plinth_hashtbl::data(db.reuters_table);
}

// The trading table is enough: merging demands that both symbols agree, so in a database from
// `create_exn` the position table holds the same entries under other keys.
std::vector<Sym_info::t> sym_infos(const t& db) {
    return plinth::Plinth_hashtbl::data(db.by_trading);
}

plinth::Or_error::t<std::vector<std::pair<Symbol::Position::t, int64_t>>>
shareflow_on_buy_1(const t& db, const Sym_info::t& e) {
    using flow = std::vector<std::pair<Symbol::Position::t, int64_t>>;
    if (std::holds_alternative<Instrument::Kind::Index>(e.kind)) {
        return plinth::Or_error::error_string(
            "Cannot compute shareflow of an index - indices are not tradeable");
    }
    const auto* spread = std::get_if<Instrument::Kind::Future_spread>(&e.kind);
    if (spread == nullptr) {
        // Everything that is neither an index nor a spread moves only its own position, options
        // included.
        return plinth::Result::Ok(flow{{e.position_symbol, 1}});
    }
    const auto* one_by_one =
        std::get_if<Instrument::Kind::One_by_one_calendar_spread>(&spread->spread);
    if (one_by_one == nullptr) {
        return plinth::Or_error::error_string(
            "Cannot compute shareflow of a non-one-by-one future spread");
    }
    flow result;
    // Buying ES-Z6-H7 gives the position symbol of ES-Z6 with 1, then that of ES-H7 with -1.
    for (const auto& [d, quantity] : {std::pair{Dir::t::Buy, 1}, std::pair{Dir::t::Sell, -1}}) {
        const Symbol::Reuters::t& leg = Dirpair::get(one_by_one->legs, d);
        std::optional<Symbol::Position::t> position = position_sym_of_reuters(db, leg);
        // This can happen in a database that passed all checks, because `create_exn` accepts a
        // spread whose legs are absent.
        if (!position) {
            return plinth::Result::Error(
                plinth::Info::of_thunk([trading = e.trading_symbol.text(), missing = leg.text()] {
                    return "Could not compute shareflow_on_buy_1 for " + trading +
                           ": Could not get position symbol for " + missing;
                }));
        }
        result.emplace_back(std::move(*position), quantity);
    }
    return plinth::Result::Ok(std::move(result));
}

namespace {

// A table as its (key value) list, values by the description D's converters.
template <typename Table, typename D>
struct table_conv {
    using table = typename Table::template t<typename D::t>;
    // The table's own converters take the element's converter as an extra argument; binding it
    // here leaves the one-argument pair that a record field expects.
    static parenlib::Sexp::t sexp_of(const table& x) {
        return Table::template sexp_of_t<typename D::t>(D::sexp_of_t, x);
    }
    static table of_sexp(const parenlib::Sexp::t& s) { return Table::t_of_sexp(D::t_of_sexp, s); }
};
// Wraps the free functions of `Sym_info` in a type, since `table_conv` takes its element
// converters from a type parameter.
struct sym_info_description {
    using t = Sym_info::t;
    static parenlib::Sexp::t sexp_of_t(const t& e) { return Sym_info::sexp_of_t(e); }
    static t t_of_sexp(const parenlib::Sexp::t& s) { return Sym_info::t_of_sexp(s); }
};

// The field names are part of the written form, so renaming one makes earlier output unreadable.
constexpr auto form = parenlib::record<t>(
    "symdb.t",
    parenlib::field("reuters_table", &t::reuters_table)
        .conv<table_conv<Symbol::Reuters::Hashable::Table, Instrument::description>>(),
    parenlib::field("qsrc_table", &t::qsrc_table)
        .conv<table_conv<Symbol::Quote_source::Hashable::Table, Instrument::description>>(),
    parenlib::field("by_trading", &t::by_trading)
        .conv<table_conv<Symbol::Trading::Hashable::Table, sym_info_description>>(),
    parenlib::field("by_position", &t::by_position)
        .conv<table_conv<Symbol::Position::Hashable::Table, sym_info_description>>());

}  // namespace

parenlib::Sexp::t sexp_of_t(const t& db) {
    return form.sexp_of(db);
}

// The tag selects the overload, since C++ cannot choose one by return type alone.
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    return form.of_sexp(s);
}

}  // namespace tolvar::Symdb
