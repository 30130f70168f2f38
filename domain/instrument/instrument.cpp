/*
 * Builds, checks, orders and serialises instrument records. A record is first put together as an
 * `Unvalidated::t`, and an `Instrument::t` is that same record plus a `validated` flag. `create`,
 * `alter` and `load` all end in `Unvalidated::to_regular_exn`, while `t_of_sexp` calls
 * `Unvalidated::validate` itself and reports failures as a conversion error. Validation gathers
 * messages in a list, with general checks first and then those of the instrument's kind. The
 * accessors and quote helpers below only read a finished instrument.
 */
#include "domain/instrument/instrument.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "base/plinth/lib/core/error.hpp"
#include "base/plinth/lib/core/exn.hpp"
#include "base/plinth/lib/core/pretty_printer.hpp"
#include "base/plinth/lib/core/sexpable.hpp"
#include "base/plinth/lib/numbers/float.hpp"
#include "base/plinth/lib/text/string.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/io/conv_reader.hpp"
#include "base/sexp/io/save.hpp"
#include "domain/instrument/regulatory.hpp"
#include "domain/market/iso_currency.hpp"

namespace tolvar::Instrument {

parenlib::Sexp::t detail::routes_conv::sexp_of(const std::vector<Symbol::Route::t>& r) {
    return parenlib::Conv::sexp_of_list(Symbol::Route::sexp_of_t, r);
}
std::vector<Symbol::Route::t> detail::routes_conv::of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::Conv::list_of_sexp(Symbol::Route::t_of_sexp, s);
}

namespace {

using Currency_code = Symbol::Currency::code;
using Sym = Options::Identifier_symbol<Symbol::Reuters>;

bool instrument_same_currency(const Symbol::Currency::t& a, const Symbol::Currency::t& b) {
    return Symbol::Currency::compare(a, b) == 0;
}

// The separator goes in only once `out` has text, so {"a", "b"} gives "a, b" and an empty list
// gives an empty string.
std::string instrument_join(const std::vector<std::string>& failures) {
    std::string out;
    for (const std::string& f : failures) {
        out += out.empty() ? f : ", " + f;
    }
    return out;
}

// Checks that may end early push their message and return.
void instrument_foreign_equity(const Unvalidated::t& u, std::vector<std::string>& found) {
    // This check does not return, so a wrong multiplier is reported together with whatever the
    // symbol checks below find.
    if (!u.routes.empty() && u.multiplier != 1.0) {
        found.push_back("for foreign equities with routes, multiplier must be 1.");
    }
    const std::string& trading = u.trading.text();
    // The prefix is cut at the first dash and the currency, further down, at the last, so the RIC
    // between them may hold dashes itself: "5-AB-C.X-USD" gives "5", then "AB-C.X" and "USD".
    const auto first = plinth::String::lsplit2(trading, '-');
    if (!first) {
        found.push_back("Foreign equity trading symbols must have form 5-RIC-CURRENCY");
        return;
    }
    if (first->first != "5") {
        found.push_back("Foreign equity trading symbols must start with 5-");
        return;
    }
    const auto last = plinth::String::rsplit2(first->second, '-');
    if (!last) {
        found.push_back("Foreign equity trading symbols must have form 5-RIC-CURRENCY");
        return;
    }
    const std::string& ric = last->first;
    Symbol::Currency::t currency;
    try {
        currency = Symbol::Currency::of_string(last->second);
    } catch (...) {
        found.push_back("trading symbol " + trading + " has an invalid currency");
        return;
    }
    // Ends here on a mismatch, so the position symbol is compared only once the prefix, the
    // currency and the RIC have all been accepted.
    if (!instrument_same_currency(currency, u.currency)) {
        found.push_back(
            "currency on trading symbol " + trading +
            " doesn't match currency on instrument: " + Symbol::Currency::to_string(u.currency));
        return;
    }
    // A RIC the identifier refuses (empty, blank at an edge) is reported, not raised.
    std::optional<Symbol::Reuters::t> reuters;
    try {
        reuters = Symbol::Reuters::of_string(ric);
    } catch (...) {
        found.push_back(plinth::Exn::to_string(std::current_exception()));
        return;
    }
    // The position symbol is not free text for a foreign equity: it is derived from the RIC inside
    // the trading symbol, and the instrument's own position must equal the result exactly.
    const auto expected = Regulatory::position_of_foreign_equity_reuters(*reuters);
    if (expected.is_error()) {
        found.push_back(plinth::Error::to_string_hum(expected.error_value()));
        return;
    }
    if (expected.ok_value().text() != u.position.text()) {
        found.push_back("position symbol must match trading symbol.  ric from trading symbol = " +
                        ric + ", expected position = " + expected.ok_value().text() +
                        ", actual position = " + u.position.text());
    }
}

// For trading symbol "EUR/USD" the position must be "EUR/USD.CURRENCY", both halves must be ISO
// currencies, and the instrument's currency must be the second half, USD.
void instrument_currency_pair(const Unvalidated::t& u, std::vector<std::string>& found) {
    if (u.multiplier != 1.0) {
        found.push_back("Currencies in live always have a multiplier of 1");
    }
    const std::string& trading = u.trading.text();
    // Splitting gives one piece more than there are slashes, so exactly two pieces means exactly
    // one slash; "EUR/USD/" gives three and is refused.
    const std::vector<std::string> pieces = plinth::String::split(trading, '/');
    if (pieces.size() != 2) {
        found.push_back("Currency trading symbol must have one /");
        return;
    }
    if (u.position.text() != trading + ".CURRENCY") {
        found.push_back("Currency position symbol must be " + trading + ".CURRENCY");
    }
    // Turns a parse exception into a result, so that one bad code becomes a message in `found`
    // instead of leaving `validate` by a throw.
    auto read =
        [](const std::string& text) -> plinth::Result::t<Symbol::Currency::t, std::exception_ptr> {
        try {
            return plinth::Result::Ok(Symbol::Currency::t{ISO_currency::of_string(text)});
        } catch (...) {
            return plinth::Result::Error(std::current_exception());
        }
    };
    const auto numer = read(pieces[0]);
    const auto denom = read(pieces[1]);
    // Reports the first half that failed and stops, since the comparisons below take `ok_value()`
    // of both results and need both to have parsed.
    for (const auto* r : {&numer, &denom}) {
        if (r->is_error()) {
            found.push_back("Couldn't parse ISO currency: " +
                            plinth::Exn::to_string(r->error_value()));
            return;
        }
    }
    if (instrument_same_currency(numer.ok_value(), denom.ok_value())) {
        found.push_back("Same numer and denom currency");
    }
    if (!instrument_same_currency(denom.ok_value(), u.currency)) {
        found.push_back("Trading symbol / currency mismatch denom " +
                        Symbol::Currency::to_string(denom.ok_value()) + " inst " +
                        Symbol::Currency::to_string(u.currency));
    }
}

void instrument_option(const Unvalidated::t& u, const Options::Kind_contract<Symbol::Reuters>::t& c,
                       std::vector<std::string>& found) {
    // None of the three option checks returns early, so one call can report a multiplier mismatch,
    // the contract's own failure and a wrong currency together.
    if (u.multiplier != c.multiplier.value) {
        found.push_back("Multiplier mismatch between multiplier on instrument and on contract");
    }
    const auto r = Options::Kind_contract<Symbol::Reuters>::C::validate(c);
    if (r.is_error()) {
        found.push_back(plinth::Error::to_string_hum(r.error_value()));
    }
    if (std::holds_alternative<Options::Underlying::Domestic_equity<Sym>>(c.underlying) &&
        !instrument_same_currency(u.currency, Symbol::Currency::usd)) {
        found.push_back("Domestic equity options must be in USD");
    }
}

// Constant constructors first, in declaration order; then spreads, then options.
int instrument_kind_rank(const Kind::t& k) {
    // Ranks 100 and 101 place spreads and options after the other kinds, which rank by their
    // variant index. This holds while every such index stays below 100.
    if (std::holds_alternative<Kind::Future_spread>(k)) {
        return 100;
    }
    if (std::holds_alternative<Kind::Option>(k)) {
        return 101;
    }
    return static_cast<int>(k.index());
}

int instrument_compare_kind(const Kind::t& a, const Kind::t& b) {
    const int ra = instrument_kind_rank(a);
    const int rb = instrument_kind_rank(b);
    if (ra != rb) {
        return ra < rb ? -1 : 1;
    }
    // Equal ranks mean `b` is a future spread too, so the `std::get` below cannot throw.
    if (const auto* x = std::get_if<Kind::Future_spread>(&a)) {
        const auto& y = std::get<Kind::Future_spread>(b);
        // `Other` (constant) before the calendar spread.
        const bool xo = std::holds_alternative<Kind::Other>(x->spread);
        const bool yo = std::holds_alternative<Kind::Other>(y.spread);
        // Two `Other` spreads are equal and a single one comes first; only when neither side is
        // `Other` does the spread's own `compare` decide.
        if (xo || yo) {
            return xo == yo ? 0 : (xo ? -1 : 1);
        }
        return Kind::Future_spread::compare(x->spread, y.spread);
    }
    return Kind::compare(a, b);
}

// Lexicographic order: the first differing pair decides, and if one list is a prefix of the other
// the shorter comes first, so [A] is before [A, B] and an empty list is before both.
template <typename T, typename F>
int instrument_compare_lists(const std::vector<T>& a, const std::vector<T>& b, F&& cmp) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        if (const int c = cmp(a[i], b[i]); c != 0) {
            return c;
        }
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

parenlib::Sexp::t Unvalidated::sexp_of_t(const t& u) {
    return parenlib::derived_sexp_of(u);
}
// Reads the fields only. The rules between fields are not applied here, which lets
// `t_of_sexp_unvalidated` and an unchecked `load` accept records that `validate` would refuse.
Unvalidated::t Unvalidated::t_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::derived_of_sexp<t>(s);
}

// Returns every failure found rather than stopping at the first; an empty list means the record
// passed. The record is not changed, and marking it as validated is left to the callers.
std::vector<std::string> Unvalidated::validate(const t& u) {
    std::vector<std::string> found;
    const Symbol::Currency::t gbp = Symbol::Currency::create(Currency_code::GBPOUND);
    const Symbol::Currency::t usd_cent = Symbol::Currency::create(Currency_code::USDcent);
    const Kind::t& k = u.kind;
    const bool foreign = std::holds_alternative<Kind::Foreign_equity>(k);
    const bool future = std::holds_alternative<Kind::Future>(k);
    const bool index = std::holds_alternative<Kind::Index>(k);
    const bool currency = std::holds_alternative<Kind::Currency>(k);
    const bool domestic = std::holds_alternative<Kind::Domestic_equity>(k);
    const bool commodity = std::holds_alternative<Kind::Commodity>(k);

    // Only a multiplier of the `Normal` class goes on to the sign check, and the `else` keeps one
    // value from being reported under both messages.
    if (plinth::Float::classify(u.multiplier) != plinth::Float::Class::t::Normal) {
        found.push_back("crazy multiplier");
    } else if (plinth::Float::robustly_le(u.multiplier, 0.0)) {
        found.push_back("zero or negative multiplier");
    }
    // The kinds allowed here differ from those for USDcent below: a future spread may be quoted in
    // USDcent but not in GBPOUND.
    if (instrument_same_currency(u.currency, gbp) && !(foreign || future || index || currency)) {
        found.push_back(
            "currency GBPOUND can only be used on futures, foreign_equities, currencies and "
            "indices");
    }
    // Futures, future spreads and options are left out because their multiplier may differ from 1;
    // an option's is compared with its contract in `instrument_option` instead.
    if (u.multiplier != 1.0 && (domestic || foreign || index || currency || commodity)) {
        found.push_back("non-1 multiplier disallowed by kind");
    }
    if (instrument_same_currency(u.currency, usd_cent) &&
        !(future || std::holds_alternative<Kind::Future_spread>(k))) {
        found.push_back("currency USDcent can only be used on futures and future_spreads");
    }
    // The kind is a variant, so at most one branch runs. Kinds without a branch, such as futures
    // and commodities, get only the general checks above.
    if (domestic) {
        if (!instrument_same_currency(u.currency, Symbol::Currency::usd)) {
            found.push_back("Domestic equities trade in USD");
        }
        if (u.multiplier != 1.0) {
            found.push_back("Domestic equities must have multipliers of 1.");
        }
        if (u.position.text() != u.trading.text()) {
            found.push_back("Domestic equities must have identical position and trading symbols");
        }
    } else if (foreign) {
        instrument_foreign_equity(u, found);
    } else if (index) {
        if (!u.routes.empty()) {
            found.push_back("No routes allowed for index instruments");
        }
    } else if (currency) {
        instrument_currency_pair(u, found);
    } else if (const auto* o = std::get_if<Kind::Option>(&k)) {
        instrument_option(u, o->c, found);
    }
    // The last failure found comes first in the result. A USD domestic equity with multiplier 2
    // and matching symbols yields "Domestic equities must have multipliers of 1." and then "non-1
    // multiplier disallowed by kind".
    std::reverse(found.begin(), found.end());
    return found;
}

// Keeps only the base part of the instrument, so the `validated` flag is dropped.
Unvalidated::t Unvalidated::of_regular(const Instrument::t& i) {
    return i;
}
Instrument::t Unvalidated::to_regular_unvalidated(const t& u) {
    return {u, false};
}
// The flag records what was done, not what was asked for: it is true only after `validate`
// returned no failures. With `unchecked` the checks are skipped and the flag is false, even if the
// record would have passed.
plinth::Result::t<Instrument::t, std::vector<std::string>> Unvalidated::to_regular(bool unchecked,
                                                                                   const t& u) {
    if (unchecked) {
        return plinth::Result::Ok(Instrument::t{u, false});
    }
    std::vector<std::string> failures = validate(u);
    if (!failures.empty()) {
        return plinth::Result::Error(std::move(failures));
    }
    return plinth::Result::Ok(Instrument::t{u, true});
}
// Turns the failure list into an `Invalid_argument` whose text holds the whole record as an
// S-expression followed by the joined messages, so the caller can tell which record was refused.
Instrument::t Unvalidated::to_regular_exn(bool unchecked, const t& u) {
    auto r = to_regular(unchecked, u);
    if (r.is_error()) {
        throw parenlib::Invalid_argument("invalid instrument " +
                                         parenlib::Sexp::to_string_mach(sexp_of_t(u)) + " -- " +
                                         instrument_join(r.error_value()));
    }
    return std::move(r).ok_value();
}

namespace {
std::vector<Symbol::Route::t> instrument_routes(const std::vector<std::string>& texts) {
    std::vector<Symbol::Route::t> out;
    out.reserve(texts.size());
    for (const std::string& r : texts) {
        out.push_back(Symbol::Route::of_string(r));
    }
    return out;
}
}  // namespace

// `unchecked` skips only `validate`. The symbol texts are still parsed by their own `of_string`,
// so an empty Reuters symbol is refused either way.
t create(const create_args& a, bool unchecked) {
    Unvalidated::t u;
    u.trading = Symbol::Trading::of_string(a.trading);
    u.reuters = Symbol::Reuters::of_string(a.reuters);
    u.qsrc = a.qsrc;
    u.position = Symbol::Position::of_string(a.position);
    u.currency = a.currency;
    u.multiplier = a.multiplier;
    u.routes = instrument_routes(a.routes);
    u.kind = a.kind;
    u.retrieve_book = a.retrieve_book;
    return Unvalidated::to_regular_exn(unchecked, u);
}

// Starts from a copy of `i` and replaces only the fields given; currency and multiplier carry
// over. The result is checked as a whole, so fields that depend on each other must change in one
// call: for a domestic equity, a new trading symbol without the same new position fails. The flag
// of the result follows this call's `unchecked`, not the flag of `i`.
t alter(const t& i, const alter_args& a, bool unchecked) {
    Unvalidated::t u = i;
    if (a.trading)
        u.trading = Symbol::Trading::of_string(*a.trading);
    if (a.reuters)
        u.reuters = Symbol::Reuters::of_string(*a.reuters);
    if (a.position)
        u.position = Symbol::Position::of_string(*a.position);
    if (a.qsrc)
        u.qsrc = *a.qsrc;
    if (a.routes)
        u.routes = instrument_routes(*a.routes);
    if (a.kind)
        u.kind = *a.kind;
    if (a.retrieve_book)
        u.retrieve_book = *a.retrieve_book;
    return Unvalidated::to_regular_exn(unchecked, u);
}

// The `validated` flag is not written, so a reader has to establish it again.
parenlib::Sexp::t sexp_of_t(const t& i) {
    return Unvalidated::sexp_of_t(i);
}
// Has no unchecked mode: a failing record raises a conversion error that carries the S-expression
// `s`, and a returned instrument has the flag set.
t t_of_sexp(const parenlib::Sexp::t& s, parenlib::tag<t>) {
    Unvalidated::t u = Unvalidated::t_of_sexp(s);
    const std::vector<std::string> failures = Unvalidated::validate(u);
    if (!failures.empty()) {
        parenlib::Conv::of_sexp_error(instrument_join(failures), s);
    }
    return {std::move(u), true};
}
t t_of_sexp_unvalidated(const parenlib::Sexp::t& s) {
    return {Unvalidated::t_of_sexp(s), false};
}

using instrument_text = plinth::Sexpable::To_stringable<description>;

std::string to_string(const t& i) {
    return instrument_text::to_string(i);
}
t of_string(std::string_view s) {
    return instrument_text::of_string(s);
}
void pp(std::ostream& out, const t& i) {
    out << to_string(i);
}

// The whole file is converted before the first record is checked. One invalid record throws and no
// partial list is returned; otherwise file order is kept.
std::vector<t> load(const std::string& file, bool unchecked) {
    const std::vector<Unvalidated::t> records =
        parenlib::Sexp::load_sexps_conv_exn(file, Unvalidated::t_of_sexp);
    std::vector<t> out;
    out.reserve(records.size());
    for (const Unvalidated::t& u : records) {
        out.push_back(Unvalidated::to_regular_exn(unchecked, u));
    }
    return out;
}

// Writes the fields without the `validated` flag, so instruments saved from an unchecked load are
// checked when loaded again without `unchecked`.
void save(const std::string& file, const std::vector<t>& instruments) {
    std::vector<parenlib::Sexp::t> sexps;
    sexps.reserve(instruments.size());
    for (const t& i : instruments) {
        sexps.push_back(sexp_of_t(i));
    }
    parenlib::Sexp::save_sexps_mach(file, sexps);
}

// Returns a reference into `i`, which must outlive its use; do not call this on a temporary and
// keep the result.
const std::string& trading_s(const t& i) {
    return i.trading.text();
}
const std::string& reuters_s(const t& i) {
    return i.reuters.text();
}
namespace {
// The payload of the quote source's case `Case`, when it is that case.
template <typename Case>
std::optional<decltype(Case::s)> instrument_quote_symbol(const t& i) {
    if (const auto* x = std::get_if<Case>(&i.qsrc)) {
        return x->s;
    }
    return std::nullopt;
}
}  // namespace

// The quote source holds one case at a time, so at most one of these five getters returns a value
// for a given instrument, and none does when `is_no_quotes` is true.
std::optional<Symbol::Activ::t> get_activ(const t& i) {
    return instrument_quote_symbol<Symbol::Quote_source::Activ>(i);
}
std::optional<Symbol::Feedos::t> get_feedos(const t& i) {
    return instrument_quote_symbol<Symbol::Quote_source::Feedos>(i);
}
std::optional<Symbol::Ouch_pricing::t> get_ouch_pricing(const t& i) {
    return instrument_quote_symbol<Symbol::Quote_source::Ouch_pricing>(i);
}
std::optional<Symbol::Mama::t> get_mama(const t& i) {
    return instrument_quote_symbol<Symbol::Quote_source::Mama>(i);
}
std::optional<Symbol::Exegy::t> get_exegy(const t& i) {
    return instrument_quote_symbol<Symbol::Quote_source::Exegy>(i);
}
bool is_no_quotes(const t& i) {
    return std::holds_alternative<Symbol::Quote_source::No_quotes>(i.qsrc);
}
std::optional<std::string> reuters_extension(const t& i) {
    return Symbol::Reuters::extension(i.reuters);
}

std::string to_quote_string(const t& i) {
    namespace Q = Symbol::Quote_source;
    const Q::t& q = i.qsrc;
    if (const auto* x = std::get_if<Q::Feedos>(&q)) {
        return Symbol::Feedos::to_string(x->s);
    }
    if (const auto* x = std::get_if<Q::Mama>(&q)) {
        return Symbol::Mama::to_string(x->s);
    }
    if (const auto* x = std::get_if<Q::Activ>(&q)) {
        return x->s.text();
    }
    if (const auto* x = std::get_if<Q::Ouch_pricing>(&q)) {
        return x->s.text();
    }
    if (const auto* x = std::get_if<Q::Exegy>(&q)) {
        return x->s.text();
    }
    // Reached when no case above matched, as for `No_quotes`, so callers get a printable text and
    // never an empty optional.
    return "N/A";
}

// Follows the same cases as `to_quote_string`, but the key may hold another text: for Feedos it is
// the API symbol, not the `to_string` form.
Symbol::Normalization::Key::t normalize_key(const t& i) {
    namespace Q = Symbol::Quote_source;
    using Type = Symbol::Quote_source_type::t;
    const Q::t& q = i.qsrc;
    if (const auto* x = std::get_if<Q::Feedos>(&q)) {
        return {Type::Feedos, Symbol::Feedos::to_api_symbol(x->s)};
    }
    if (const auto* x = std::get_if<Q::Mama>(&q)) {
        return Symbol::Mama::normalize_key(x->s);
    }
    if (const auto* x = std::get_if<Q::Activ>(&q)) {
        return Symbol::Activ::normalize_key(x->s);
    }
    if (const auto* x = std::get_if<Q::Ouch_pricing>(&q)) {
        return Symbol::Ouch_pricing::normalize_key(x->s);
    }
    if (const auto* x = std::get_if<Q::Exegy>(&q)) {
        return Symbol::Exegy::normalize_key(x->s);
    }
    return {Type::No_quotes, "N/A"};
}

plinth::Or_error::t<bool> needs_option_marking(const t& i) {
    using F = Symbol::Kind::Flat::t;
    // An option whose underlying kind is unspecified gives an error rather than false, because the
    // question cannot be answered for it; other options and all non-options give false.
    switch (Kind::flatten(i.kind)) {
    case F::Domestic_equity_option:
        return plinth::Result::Ok(true);
    case F::Unspecified_option:
        return plinth::Or_error::error_string("underlying is of unspecified kind");
    default:
        return plinth::Result::Ok(false);
    }
}

bool allow_negative_prices(const t& i) {
    return Kind::allow_negative_prices(i.kind);
}

// Each field is looked at only while all earlier ones tie, so the order of these steps is the sort
// order: trading symbol first, then Reuters symbol, down to the flag.
int compare(const t& a, const t& b) {
    const Unvalidated::t& x = a;
    const Unvalidated::t& y = b;
    int c = Symbol::Trading::compare(x.trading, y.trading);
    if (c == 0)
        c = Symbol::Reuters::compare(x.reuters, y.reuters);
    if (c == 0)
        c = Symbol::Quote_source::compare(x.qsrc, y.qsrc);
    if (c == 0)
        c = Symbol::Position::compare(x.position, y.position);
    if (c == 0)
        c = Symbol::Currency::compare(x.currency, y.currency);
    if (c == 0)
        c = static_cast<int>(plinth::Float::compare(x.multiplier, y.multiplier));
    if (c == 0)
        c = instrument_compare_lists(x.routes, y.routes, Symbol::Route::compare);
    if (c == 0)
        c = instrument_compare_kind(x.kind, y.kind);
    if (c == 0)
        c = static_cast<int>(x.retrieve_book) - static_cast<int>(y.retrieve_book);
    // The flag counts as part of the value: the same record made once checked and once unchecked
    // compares unequal, with the unchecked one first.
    if (c == 0)
        c = static_cast<int>(a.validated) - static_cast<int>(b.validated);
    // Reduces whatever size the field comparisons returned to -1, 0 or 1.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Hashing the Reuters symbol alone agrees with `compare`, since instruments that compare equal
// have equal Reuters symbols. Instruments that share one and differ elsewhere land on the same
// hash and are told apart by `compare`.
int64_t hash(const t& i) {
    return Symbol::Reuters::hash(i.reuters);
}

// Run from `tolvar::init`, inside its `call_once`. The printer is registered by name as a plain
// string, so the compiler will not notice if `pp` is renamed or moved.
void detail::init() {
    plinth::Pretty_printer::register_("Tolvar.Instrument.pp");
}

}  // namespace tolvar::Instrument
