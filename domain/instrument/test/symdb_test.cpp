/*
 * Checks a symbol database that is built from a list of instruments and indexed by Reuters symbol,
 * quote source, trading symbol and position symbol. Small helpers make instruments from a few
 * fields and turn build failures into text, so that most tests compare strings. The tests go from
 * the checks made while building, through the lookups and folds, to the position changes caused by
 * buying one unit. The last test covers the written form, which is read back without the building
 * checks.
 */
#include "domain/instrument/symdb.hpp"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/exception.hpp"
#include "domain/market/dirpair.hpp"

namespace {

namespace Symdb = tolvar::Symdb;
namespace Instrument = tolvar::Instrument;
namespace Symbol = tolvar::Symbol;
using Sd_kind = Instrument::Kind;
using Sd_flow = std::vector<std::pair<std::string, int64_t>>;

// Callers name the fields they set, and C++ wants designated initialisers in declaration order, so
// reordering these members breaks the calls. A field left out keeps its default, which makes a
// plain future with multiplier 1.
struct sd_spec {
    Sd_kind::t kind = Sd_kind::Future{};
    std::string trading = {};
    std::string reuters = {};
    std::string position = {};  // the trading symbol when empty
    // Instruments may share this quote source: the database does not index it, so the default
    // never causes a repeated qsrc error.
    std::string qsrc = "No_quotes";
    std::vector<std::string> routes = {};
    double multiplier = 1.0;
};

// Fills the unvalidated record and converts it, so the tests work with regular instruments. A
// position left empty takes the trading symbol, and tests that must tell the two apart set it
// themselves.
Instrument::t sd_instrument(const sd_spec& s) {
    Instrument::Unvalidated::t u;
    u.trading = Symbol::Trading::of_string(s.trading);
    u.reuters = Symbol::Reuters::of_string(s.reuters);
    u.position = Symbol::Position::of_string(s.position.empty() ? s.trading : s.position);
    u.qsrc = Symbol::Quote_source::of_string(s.qsrc);
    for (const std::string& r : s.routes) {
        u.routes.push_back(Symbol::Route::of_string(r));
    }
    u.multiplier = s.multiplier;
    u.kind = s.kind;
    return Instrument::Unvalidated::to_regular_exn(false, u);
}

// The buy leg comes first and the sell leg second, both as Reuters symbols. Swapping them reverses
// the expected trading symbol and the signs of the shareflow.
Sd_kind::t sd_spread(const std::string& buy, const std::string& sell) {
    return Sd_kind::Future_spread{Sd_kind::One_by_one_calendar_spread{tolvar::Dirpair::create(
        Symbol::Reuters::of_string(buy), Symbol::Reuters::of_string(sell))}};
}

// The rendering of what `create_exn` raises, or "ok".
std::string sd_build(const std::vector<Instrument::t>& instruments) {
    // Invalid_argument gets a prefix and its plain message, while other exceptions are rendered as
    // an s-expression. The specific handler has to stand before the catch-all, and the current
    // exception can only be read inside a handler.
    try {
        Symdb::create_exn(instruments);
    } catch (const parenlib::Invalid_argument& e) {
        return "Invalid_argument " + e.message();
    } catch (...) {
        return parenlib::Sexp::to_string_mach(
            parenlib::Conv::sexp_of_exn(std::current_exception()));
    }
    return "ok";
}

// Turns a successful result into plain strings and counts, in the order returned, so the tests can
// see that the buy leg precedes the sell leg. The result must not be an error, because its value
// is taken unchecked.
Sd_flow
sd_flow(const plinth::Or_error::t<std::vector<std::pair<Symbol::Position::t, int64_t>>>& r) {
    Sd_flow out;
    for (const auto& [p, n] : r.ok_value()) {
        out.emplace_back(p.text(), n);
    }
    return out;
}

// The two futures serve as spread legs. Their trading symbols carry the expiries 201209 and
// 201212, which the spread's own trading symbol must name in buy, then sell order.
Instrument::t sd_esu2() {
    return sd_instrument({.trading = "ES-201209", .reuters = "ESU2"});
}
Instrument::t sd_esz2() {
    return sd_instrument({.trading = "ES-201212", .reuters = "ESZ2"});
}

TEST(Symdb, SpreadLegsMatchTheirTradingSymbols) {
    const Instrument::t esu2 = sd_esu2();
    const Instrument::t esz2 = sd_esz2();
    const Instrument::t good = sd_instrument(
        {.kind = sd_spread("ESZ2", "ESU2"), .trading = "ES-201212-201209", .reuters = "ESZ2-U2"});
    // The kind buys ESZ2 and sells ESU2 as in the good spread, but the expiries in the trading
    // symbol are swapped, so both legs disagree with it.
    const Instrument::t bad = sd_instrument(
        {.kind = sd_spread("ESZ2", "ESU2"), .trading = "ES-201209-201212", .reuters = "ESZ2-U2"});
    const std::string leg_error =
        "Leg instrument implied by future spread instrument's kind had wrong trading symbol.";
    // The expected symbol is the prefix plus the expiry written in the spread, and the actual one
    // belongs to the stored leg. From ES-201209-201212 the buy leg should be ES-201209, but ESZ2
    // trades as ES-201212.
    const std::string buy_wrong = "(\"" + leg_error + "\"((expected ES-201209)(actual ES-201212)))";
    const std::string sell_wrong =
        "(\"" + leg_error + "\"((expected ES-201212)(actual ES-201209)))";
    struct sd_leg_case {
        std::vector<Instrument::t> instruments;
        std::string expected;
    };
    // A leg missing from the list is skipped, so a spread can stand alone. The spread may also
    // come before its legs. One mismatch is reported bare, while two are wrapped in a list, buy
    // leg first.
    const std::vector<sd_leg_case> cases = {
        {{good, esu2, esz2}, "ok"},
        {{esz2, esu2, good}, "ok"},
        {{good, esz2}, "ok"},
        {{good, esu2}, "ok"},
        {{good}, "ok"},
        {{bad, esu2, esz2}, "(" + buy_wrong + sell_wrong + ")"},
        {{esu2, bad}, sell_wrong},
        {{bad, esz2}, buy_wrong},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sd_build(cases[i].instruments), cases[i].expected);
    }
}

TEST(Symdb, SpreadTradingSymbolForm) {
    // The symbol must split on dashes into exactly three parts, and these split into two, four and
    // one. No leg is in the list, so the form is checked even when there is nothing to compare it
    // with.
    for (const std::string trading : {"ES-201212", "ES-2012-12-09", "ES"}) {
        SCOPED_TRACE(trading);
        const Instrument::t s = sd_instrument(
            {.kind = sd_spread("ESZ2", "ESU2"), .trading = trading, .reuters = "SPREAD"});
        EXPECT_EQ(sd_build({s}), "\"Future spread trading symbol \\\"" + trading +
                                     "\\\" is not of the form "
                                     "<prefix>-<buy-leg-exp>-<sell-leg-exp>\"");
    }
    // The symbol is quoted inside the message and the whole message is quoted again. The inner
    // quote of E\"S is first escaped with one backslash, then that backslash and the quote are
    // escaped in turn, which gives three.
    const Instrument::t quoted =
        sd_instrument({.kind = sd_spread("ESZ2", "ESU2"), .trading = "E\"S", .reuters = "SPREAD"});
    EXPECT_EQ(plinth::test::raised([&] { Symdb::create_exn({quoted}); }),
              "\"Future spread trading symbol \\\"E\\\\\\\"S\\\" is not of the form "
              "<prefix>-<buy-leg-exp>-<sell-leg-exp>\"");
    // Only one-by-one spreads have legs to name, so a spread of the Other kind may use a symbol
    // without expiries.
    const Instrument::t other = sd_instrument(
        {.kind = Sd_kind::Future_spread{Sd_kind::Other{}}, .trading = "ES", .reuters = "SPREAD"});
    EXPECT_EQ(sd_build({other}), "ok");
}

TEST(Symdb, RepeatedAndIncompatibleEntries) {
    const Instrument::t a = sd_instrument({.trading = "A", .reuters = "A.N", .qsrc = "(Activ A)"});
    // Differs from the first instrument in its routes alone, which is enough to make the shared
    // Reuters symbol a conflict.
    const Instrument::t a_routes =
        sd_instrument({.trading = "A", .reuters = "A.N", .qsrc = "(Activ A)", .routes = {"R"}});
    const Instrument::t b_same_qsrc =
        sd_instrument({.trading = "B", .reuters = "B.N", .qsrc = "(Activ A)"});
    const Instrument::t c_no_quotes = sd_instrument({.trading = "C", .reuters = "C.N"});
    const Instrument::t d_no_quotes = sd_instrument({.trading = "D", .reuters = "D.N"});
    // This and the next two instruments have Reuters symbols of their own, so the conflict over
    // trading symbol A is what gets reported, and not a repeated Reuters entry.
    const Instrument::t a_mult =
        sd_instrument({.trading = "A", .reuters = "A2.N", .multiplier = 2.0});
    const Instrument::t a_position =
        sd_instrument({.trading = "A", .reuters = "A3.N", .position = "AP"});
    const Instrument::t a_kind =
        sd_instrument({.kind = Sd_kind::Forward{}, .trading = "A", .reuters = "A4.N"});
    // An identical instrument given twice is accepted, and two instruments without quotes do not
    // clash over their quote source.
    EXPECT_EQ(sd_build({a, a, c_no_quotes, d_no_quotes}), "ok");
    // The message names the A.N instrument without routes as the stored one although it comes last
    // in the list.
    EXPECT_EQ(sd_build({a_routes, a}),
              "Invalid_argument Error building symboldb: repeated reuters entry. have: " +
                  Instrument::to_string(a) + ", asked to add: " + Instrument::to_string(a_routes));
    EXPECT_EQ(sd_build({b_same_qsrc, a}),
              "Invalid_argument Error building symboldb: repeated qsrc entry. have: " +
                  Instrument::to_string(a) +
                  ", asked to add: " + Instrument::to_string(b_same_qsrc));
    // The new entry first, then the stored one.
    auto incompatible = [](const std::string& fresh) {
        // The stored side is always the first instrument's entry, with multiplier 1 and kind
        // Future. The caller supplies the differing middle part of the new entry. Both instrument
        // sets are empty because none of these instruments has a route.
        return "(\"incompatible sym_infos\"(((trading_symbol A)" + fresh +
               "(trading_instruments()))((trading_symbol A)(position_symbol A)(currency USD)"
               "(multiplier 1)(kind Future)(trading_instruments()))))";
    };
    EXPECT_EQ(sd_build({a_mult, a}),
              incompatible("(position_symbol A)(currency USD)(multiplier 2)(kind Future)"));
    // Here the plain instrument comes first in the list, while in the checks around it it comes
    // last, yet it is the stored entry each time. List order therefore does not decide which side
    // of the message an instrument lands on.
    EXPECT_EQ(sd_build({a, a_position}),
              incompatible("(position_symbol AP)(currency USD)(multiplier 1)(kind Future)"));
    EXPECT_EQ(sd_build({a_kind, a}),
              incompatible("(position_symbol A)(currency USD)(multiplier 1)(kind Forward)"));
    // The trading-symbol entry is merged before the Reuters symbol is checked.
    const Instrument::t a_same_ric_mult =
        sd_instrument({.trading = "A", .reuters = "A.N", .multiplier = 3.0});
    // Searching backwards from position 0 can only match at the start, so this checks a prefix.
    // The pair also shares A.N, and a repeated reuters message would show that the order of the
    // checks had changed.
    EXPECT_EQ(sd_build({a, a_same_ric_mult}).rfind("(\"incompatible sym_infos\"", 0), 0u);
}

TEST(Symdb, EntriesAndLookups) {
    // Three listings share trading symbol X under different Reuters symbols and so fold into one
    // entry. The last of them has no route.
    const Instrument::t x1 =
        sd_instrument({.trading = "X", .reuters = "X.N", .qsrc = "(Activ X.N)", .routes = {"R"}});
    const Instrument::t x2 = sd_instrument({.trading = "X", .reuters = "X.O", .routes = {"S"}});
    const Instrument::t x3 = sd_instrument({.trading = "X", .reuters = "X.P"});
    const Instrument::t y = sd_instrument({.trading = "Y", .reuters = "Y.N", .position = "YP"});
    const Symdb::t db = Symdb::create_exn({y, x3, x2, x1});

    const auto x = Symdb::trading_lookup(db, Symbol::Trading::of_string("X"));
    ASSERT_TRUE(x.has_value());
    // Only listings with a route are in the set, so X.P is left out. The set has its own order,
    // X.N before X.O, although the input list runs the other way.
    const std::vector<Instrument::t> tradable = plinth::Plinth_set::to_list(x->trading_instruments);
    ASSERT_EQ(tradable.size(), 2u);
    EXPECT_EQ(Instrument::compare(tradable[0], x1), 0);
    EXPECT_EQ(Instrument::compare(tradable[1], x2), 0);
    const auto yp = Symdb::position_lookup(db, Symbol::Position::of_string("YP"));
    ASSERT_TRUE(yp.has_value());
    EXPECT_EQ(yp->trading_symbol.text(), "Y");
    EXPECT_TRUE(plinth::Plinth_set::is_empty(yp->trading_instruments));
    // The index by position uses YP alone; the trading symbol Y does not find the entry there. The
    // next check shows that both indexes lead to equal entries.
    EXPECT_FALSE(Symdb::position_lookup(db, Symbol::Position::of_string("Y")).has_value());
    EXPECT_EQ(
        Symdb::Sym_info::compare(*Symdb::trading_lookup(db, Symbol::Trading::of_string("Y")), *yp),
        0);

    EXPECT_EQ(
        Instrument::compare(*Symdb::reuters_lookup(db, Symbol::Reuters::of_string("X.O")), x2), 0);
    EXPECT_FALSE(Symdb::reuters_lookup(db, Symbol::Reuters::of_string("Z")).has_value());
    EXPECT_EQ(Instrument::compare(
                  *Symdb::qsrc_lookup(db, Symbol::Quote_source::of_string("(Activ X.N)")), x1),
              0);
    // Looking up the quote source shared by unquoted instruments finds nothing, even though three
    // of the four carry it.
    EXPECT_FALSE(Symdb::qsrc_lookup(db, Symbol::Quote_source::of_string("No_quotes")));
    // Instruments are counted per Reuters symbol, four here, but entries per trading symbol, so
    // the X listings and Y make two.
    EXPECT_EQ(Symdb::instruments(db).size(), 4u);
    EXPECT_EQ(Symdb::sym_infos(db).size(), 2u);
    EXPECT_EQ(Symdb::fold_instrument(db, 0, [](int n, const Instrument::t&) { return n + 1; }), 4);
    // Sums the tradable listings over the entries: two for X and none for Y, which has no routes.
    EXPECT_EQ(Symdb::fold_sym_info(db, int64_t{0},
                                   [](int64_t n, const Symdb::Sym_info::t& e) {
                                       return n + plinth::Plinth_set::length(e.trading_instruments);
                                   }),
              2);
    // An empty list is valid input and gives an empty database.
    EXPECT_EQ(Symdb::instruments(Symdb::create_exn({})).size(), 0u);
}

TEST(Symdb, ShareflowOnBuy1) {
    const Symbol::Reuters::t und = Symbol::Reuters::of_string("SPX");
    using Sd_sym = tolvar::Options::Identifier_symbol<Symbol::Reuters>;
    const auto option = tolvar::Options::Kind_contract<Symbol::Reuters>::C::create(
        tolvar::Options::Underlying::domestic_equity<Sd_sym>(und), 1.9e9,
        tolvar::Options::Type::t::Call, 10.0, 100.0, 100.0, 0.0,
        tolvar::Options::Exercise_type::t::American);
    // The spread has a position symbol of its own, which must not appear in the result: buying the
    // spread moves the positions of its legs.
    const Instrument::t good = sd_instrument({.kind = sd_spread("ESZ2", "ESU2"),
                                              .trading = "ES-201212-201209",
                                              .reuters = "ESZ2-U2",
                                              .position = "SPREADPOS"});
    // Neither NOPE leg is in the database, and building still succeeds because absent legs are not
    // checked. The part for the leg that is present must still match, here 201212 for ESZ2, while
    // the other part can be anything.
    const Instrument::t lone = sd_instrument(
        {.kind = sd_spread("ESZ2", "NOPE"), .trading = "ES-201212-2", .reuters = "LONE"});
    const Instrument::t lone_buy = sd_instrument(
        {.kind = sd_spread("NOPE", "ESU2"), .trading = "ES-2-201209", .reuters = "LONE2"});
    const Instrument::t other = sd_instrument(
        {.kind = Sd_kind::Future_spread{Sd_kind::Other{}}, .trading = "OTHER", .reuters = "OTHER"});
    const Instrument::t index =
        sd_instrument({.kind = Sd_kind::Index{}, .trading = "SPX", .reuters = ".SPX"});
    const Instrument::t opt = sd_instrument({.kind = Sd_kind::Option{option},
                                             .trading = "O",
                                             .reuters = "O",
                                             .position = "OPOS",
                                             .multiplier = 100.0});
    // The position symbols differ from the trading symbols, so the expected flows show which of
    // the two is returned.
    const Instrument::t esu2 =
        sd_instrument({.trading = "ES-201209", .reuters = "ESU2", .position = "ESU2POS"});
    const Instrument::t esz2 =
        sd_instrument({.trading = "ES-201212", .reuters = "ESZ2", .position = "ESZ2POS"});
    const Symdb::t db = Symdb::create_exn({good, lone, lone_buy, other, index, opt, esu2, esz2});
    // The trading symbol must be in the database, because the lookup result is dereferenced
    // without a check.
    auto entry = [&](const std::string& trading) {
        return *Symdb::trading_lookup(db, Symbol::Trading::of_string(trading));
    };
    // Buying one spread adds one to the buy leg and takes one from the sell leg, so the pairs are
    // ESZ2POS with 1 and ESU2POS with -1.
    EXPECT_EQ(sd_flow(Symdb::shareflow_on_buy_1(db, entry("ES-201212-201209"))),
              (Sd_flow{{"ESZ2POS", 1}, {"ESU2POS", -1}}));
    // The flow counts contracts, so the option's multiplier of 100 does not enter into it.
    EXPECT_EQ(sd_flow(Symdb::shareflow_on_buy_1(db, entry("O"))), (Sd_flow{{"OPOS", 1}}));
    EXPECT_EQ(sd_flow(Symdb::shareflow_on_buy_1(db, entry("ES-201209"))),
              (Sd_flow{{"ESU2POS", 1}}));
    // An index and a spread of unknown make-up are refused by kind. The one-by-one spreads fail
    // here, and not when built, because a position symbol is needed for both legs: one lacks its
    // sell leg and the other its buy leg.
    const std::vector<std::pair<std::string, std::string>> errors = {
        {"SPX", "Cannot compute shareflow of an index - indices are not tradeable"},
        {"OTHER", "Cannot compute shareflow of a non-one-by-one future spread"},
        {"ES-201212-2",
         "Could not compute shareflow_on_buy_1 for ES-201212-2: Could not get position symbol "
         "for NOPE"},
        {"ES-2-201209",
         "Could not compute shareflow_on_buy_1 for ES-2-201209: Could not get position symbol "
         "for NOPE"},
    };
    for (const auto& [trading, text] : errors) {
        SCOPED_TRACE(trading);
        const auto r = Symdb::shareflow_on_buy_1(db, entry(trading));
        // The assertion stops the case before the error is read from a result that has none.
        ASSERT_TRUE(r.is_error());
        EXPECT_EQ(plinth::Info::to_string_hum(r.error_value()), text);
    }
}

TEST(Symdb, SexpFormReadsBackWithoutChecks) {
    const Instrument::t a =
        sd_instrument({.trading = "A", .reuters = "A.N", .qsrc = "(Activ A)", .routes = {"R"}});
    const Symdb::t db = Symdb::create_exn({a, sd_esu2()});
    const parenlib::Sexp::t s = Symdb::sexp_of_t(db);
    const std::string text = parenlib::Sexp::to_string_mach(s);
    // Only the start of the text is compared, which pins the first field and leaves the order of
    // table entries open.
    EXPECT_EQ(text.rfind("((reuters_table(", 0), 0u);
    const Symdb::t back = Symdb::t_of_sexp(s);
    EXPECT_EQ(Instrument::compare(*Symdb::qsrc_lookup(back, a.qsrc), a), 0);
    // The position of this instrument defaults to its trading symbol, so one name finds the entry
    // in both indexes. The comparison spans the copy read back and the original.
    EXPECT_EQ(
        Symdb::Sym_info::compare(*Symdb::position_lookup(back, Symbol::Position::of_string("A")),
                                 *Symdb::trading_lookup(db, Symbol::Trading::of_string("A"))),
        0);
    EXPECT_EQ(Symdb::instruments(back).size(), 2u);

    // A spread whose leg has the wrong trading symbol reads back: nothing of `create_exn` runs.
    const Instrument::t bad = sd_instrument(
        {.kind = sd_spread("ESZ2", "ESU2"), .trading = "ES-201209-201212", .reuters = "ESZ2-U2"});
    // This spread together with ESZ2 makes create_exn raise for the buy leg in the spread test
    // above. The other three tables are left empty, and reading does not fill or compare them.
    const std::string written = "((reuters_table((ESZ2 " + Instrument::to_string(sd_esz2()) +
                                ")(ESZ2-U2 " + Instrument::to_string(bad) +
                                ")))(qsrc_table())(by_trading())(by_position()))";
    const Symdb::t unchecked = Symdb::t_of_sexp(parenlib::Sexp::of_string(written));
    // Both instruments are counted although only the Reuters table has rows, so the instrument
    // list comes from that table.
    EXPECT_EQ(Symdb::instruments(unchecked).size(), 2u);

    // The rows cover a missing field, an unknown field, a table row that is not a pair, and an
    // entry with only its first field. The whole message is compared, so a change to the names of
    // missing fields or their order shows up here.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"((reuters_table())(qsrc_table())(by_trading()))",
         "symdb.t_of_sexp: the following record elements were undefined: by_position"},
        {"((reuters_table())(qsrc_table())(by_trading())(by_position())(extra()))",
         "symdb.t_of_sexp: extra fields: extra"},
        {"((reuters_table((A)))(qsrc_table())(by_trading())(by_position()))",
         "plinth_hashtbl.Creators line 634:  (k * d) list _of_sexp: tuple of size 2 expected"},
        {"((reuters_table())(qsrc_table())(by_trading((A ((trading_symbol A)))))"
         "(by_position()))",
         "symdb.Sym_info.t_of_sexp: the following record elements were undefined: "
         "position_symbol currency multiplier kind trading_instruments"},
    };
    for (const auto& [input, message] : refused) {
        SCOPED_TRACE(input);
        EXPECT_EQ(plinth::test::of_sexp_message(
                      [&] { Symdb::t_of_sexp(parenlib::Sexp::of_string(input)); }),
                  message);
    }
    // A key written twice.
    const std::string twice = "((reuters_table((A.N " + Instrument::to_string(a) + ")(A.N " +
                              Instrument::to_string(a) +
                              ")))(qsrc_table())(by_trading())(by_position()))";
    // Reading is stricter than building on this point: the two rows hold the same instrument and
    // are still refused, whereas create_exn accepts an identical instrument twice.
    EXPECT_EQ(plinth::test::raised([&] { Symdb::t_of_sexp(parenlib::Sexp::of_string(twice)); }),
              "(\"Hashtbl.of_alist_exn: duplicate key\"A.N)");
}

}  // namespace
