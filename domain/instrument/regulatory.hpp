#pragma once

// How each country's equities are treated by orders and positions: whether shares bought today
// may be sold today, how the short-sale position is computed, how sell orders are marked, and
// which symbol extensions belong to the country. The table is constant; its indexes are built
// once and checked at start-up.

#include <string>
#include <variant>
#include <vector>

#include "base/plinth/lib/containers/comparable.hpp"
#include "base/plinth/lib/core/or_error.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/core/sexp.hpp"
#include "domain/contract/options_kind_contract.hpp"
#include "domain/symbol/identifier/position.hpp"
#include "domain/symbol/identifier/reuters.hpp"

namespace tolvar::Regulatory {

// A regime holds one of the first three; `position_treatment` also answers the last two.
enum class Position_treatment {
    Account_only,
    Entity_only,
    Min_of_account_and_overall_position,
    Option_marking,
    Not_applicable,
};
// A regime holds one of the first two; `selltype_treatment` also answers the last two.
enum class Selltype_treatment {
    Short_marking_and_require_borrow,
    No_short_marking_and_require_borrow,
    No_short_marking,
    Unknown_regime,
};

namespace Regime {

// The country of a regime.
namespace Id {
enum class t {
    Australia,
    Canada,
    China,
    Hong_kong,
    Japan,
    Malaysia,
    New_zealand,
    Singapore,
    South_korea,
    Taiwan,
    Thailand,
    US,
};
// Declaration order, `Australia` lowest.
inline int compare(const t& a, const t& b) {
    return static_cast<int>(a) - static_cast<int>(b);
}
// The converters only key maps and sets and name keys in their messages: the identifier has no
// text form of its own.
struct description {
    using t = Id::t;
    static int compare(const t& a, const t& b) { return Id::compare(a, b); }
    static parenlib::Sexp::t sexp_of_t(const t& id);
    static t t_of_sexp(const parenlib::Sexp::t& s);
};
// `ge` ... `between`, `Replace_polymorphic_compare`, the comparator, `Map`, `Set`.
PLINTH_COMPARABLE(plinth::Comparable::Make<description>);
}  // namespace Id

namespace Extensions {
// The extensions as position symbols use them; nothing is translated.
struct Position_only {
    std::vector<std::string> extensions;
};
// One canonical position extension that the listed Reuters extensions translate to.
struct Translate_reuters_to_position {
    std::string position;
    std::vector<std::string> reuters;
};
using t = std::variant<Position_only, Translate_reuters_to_position>;
}  // namespace Extensions

struct t {
    Id::t id;
    bool can_sell_shares_on_day_bought;
    Position_treatment equity_position_treatment;
    Selltype_treatment equity_selltype_treatment;
    Extensions::t extensions;
};

// The twelve regimes in identifier order.
const std::vector<t>& all();
const t& of_id(Id::t id);
const t& us();
// Every position extension, to its regime: each string of `Position_only`, the `position`
// of `Translate_reuters_to_position`.
const plinth::String::Map::t<t>& by_position_extension();
// Every Reuters extension of a `Translate_reuters_to_position` regime, to its `position`.
const plinth::String::Map::t<std::string>& reuters_to_position_extension();

}  // namespace Regime

using Kind = Options::Reuters_kind;

// The position symbol of a foreign equity: the code's extension translated to its country's
// position extension; an extension of no country is kept. Error when the code has no '.'.
plinth::Or_error::t<Symbol::Position::t>
position_of_foreign_equity_reuters(const Symbol::Reuters::t& ric);
plinth::Or_error::t<Position_treatment> position_treatment(const Kind::t& kind,
                                                           const Symbol::Position::t& position);
plinth::Or_error::t<Selltype_treatment> selltype_treatment(const Kind::t& kind,
                                                           const Symbol::Position::t& position);

namespace detail {
// Builds the indexes and checks the table against them.
void init();
}  // namespace detail

}  // namespace tolvar::Regulatory
