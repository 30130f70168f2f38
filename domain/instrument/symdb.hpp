#pragma once

// An in-memory database of instruments, found by Reuters symbol, quote source, trading symbol
// and position symbol. `create_exn` builds it once and checks the instruments against each
// other; nothing changes it afterwards, so readers on any thread may share it. A trading or
// position symbol leads to the entry that all instruments sharing it have in common.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "base/plinth/lib/core/or_error.hpp"
#include "base/sexp/conv/forwarders.hpp"
#include "base/sexp/conv/record.hpp"
#include "base/sexp/core/sexp.hpp"
#include "base/sexp/core/tag.hpp"
#include "domain/instrument/instrument.hpp"
#include "domain/market/identifier_field.hpp"
#include "domain/symbol/currency.hpp"
#include "domain/symbol/identifier/position.hpp"
#include "domain/symbol/identifier/reuters.hpp"
#include "domain/symbol/identifier/trading.hpp"
#include "domain/symbol/source/quote_source.hpp"

namespace tolvar::Symdb {

namespace Sym_info {

using Instrument_set = Instrument::Comparable::Set;

namespace detail {
struct set_conv {
    static parenlib::Sexp::t sexp_of(const Instrument_set::t& s) {
        return Instrument_set::sexp_of_t(s);
    }
    static Instrument_set::t of_sexp(const parenlib::Sexp::t& s) {
        return Instrument_set::t_of_sexp(s);
    }
};
}  // namespace detail

// What every instrument of one trading (or position) symbol has in common, and those of them
// that have order routes.
struct t {
    Symbol::Trading::t trading_symbol = Identifier_field::placeholder<Symbol::Trading>();
    Symbol::Position::t position_symbol = Identifier_field::placeholder<Symbol::Position>();
    Symbol::Currency::t currency = Symbol::Currency::usd;
    double multiplier = 1.0;
    Instrument::Kind::t kind = Instrument::Kind::Domestic_equity{};
    Instrument_set::t trading_instruments = Instrument_set::empty();
};

constexpr auto describe(parenlib::tag<t>) {
    namespace I = Instrument::detail;
    return parenlib::record<t>(
        "symdb.Sym_info.t",
        parenlib::field("trading_symbol", &t::trading_symbol)
            .conv<Identifier_field::conv<Symbol::Trading>>(),
        parenlib::field("position_symbol", &t::position_symbol)
            .conv<Identifier_field::conv<Symbol::Position>>(),
        parenlib::field("currency", &t::currency).conv<I::currency_conv>(),
        parenlib::field("multiplier", &t::multiplier),
        parenlib::field("kind", &t::kind).conv<I::kind_conv>(),
        parenlib::field("trading_instruments", &t::trading_instruments).conv<detail::set_conv>());
}

PARENLIB_SEXP_CONVERTERS(t);

// Field by field: symbols as text, the currency's order, the multiplier as a float (NaN
// lowest), the kind's order, then the instrument sets.
int compare(const t& a, const t& b);

}  // namespace Sym_info

using Reuters_table = Symbol::Reuters::Hashable::Table::t<Instrument::t>;
using Qsrc_table = Symbol::Quote_source::Hashable::Table::t<Instrument::t>;
using Trading_table = Symbol::Trading::Hashable::Table::t<Sym_info::t>;
using Position_table = Symbol::Position::Hashable::Table::t<Sym_info::t>;

struct t {
    // Every instrument under its Reuters symbol.
    Reuters_table reuters_table = Symbol::Reuters::Hashable::Table::create<Instrument::t>();
    // Every instrument with quotes under its quote source.
    Qsrc_table qsrc_table = Symbol::Quote_source::Hashable::Table::create<Instrument::t>();
    Trading_table by_trading = Symbol::Trading::Hashable::Table::create<Sym_info::t>();
    Position_table by_position = Symbol::Position::Hashable::Table::create<Sym_info::t>();
};

// The database of `instruments` (repeats kept once, whatever their order). Raises, at the
// first problem in the instruments' increasing order: "incompatible sym_infos" when two share
// a trading or position symbol but differ in what an entry holds; Invalid_argument
// "Error building symboldb: repeated <reuters|qsrc> entry. have: <i>, asked to add: <j>";
// then the future-spread checks against their legs.
t create_exn(const std::vector<Instrument::t>& instruments);

std::optional<Instrument::t> reuters_lookup(const t& db, const Symbol::Reuters::t& ric);
std::optional<Instrument::t> qsrc_lookup(const t& db, const Symbol::Quote_source::t& qsrc);
std::optional<Sym_info::t> trading_lookup(const t& db, const Symbol::Trading::t& trading);
std::optional<Sym_info::t> position_lookup(const t& db, const Symbol::Position::t& position);

// In the tables' own order; `f(acc, value)`.
std::vector<Instrument::t> instruments(const t& db);
template <typename Acc, typename F>
Acc fold_instrument(const t& db, Acc init, F&& f);
// The entries of the trading symbols.
std::vector<Sym_info::t> sym_infos(const t& db);
template <typename Acc, typename F>
Acc fold_sym_info(const t& db, Acc init, F&& f);

// The position symbols that change, and by how much, when one unit of `e` is bought: the
// entry's own symbol by 1, or a one-by-one spread's buy leg by 1 and sell leg by -1.
plinth::Or_error::t<std::vector<std::pair<Symbol::Position::t, int64_t>>>
shareflow_on_buy_1(const t& db, const Sym_info::t& e);

// The four tables as (key value) lists; reading rebuilds them as written, checking nothing
// that `create_exn` checks.
PARENLIB_SEXP_CONVERTERS(t);

// ---- implementation ----

template <typename Acc, typename F>
Acc fold_instrument(const t& db, Acc init, F&& f) {
    return plinth::Plinth_hashtbl::fold(db.reuters_table, std::move(init),
                                        [&](const Symbol::Reuters::t&, const Instrument::t& i,
                                            Acc acc) { return f(std::move(acc), i); });
}

template <typename Acc, typename F>
Acc fold_sym_info(const t& db, Acc init, F&& f) {
    return plinth::Plinth_hashtbl::fold(db.by_trading, std::move(init),
                                        [&](const Symbol::Trading::t&, const Sym_info::t& e,
                                            Acc acc) { return f(std::move(acc), e); });
}

}  // namespace tolvar::Symdb
