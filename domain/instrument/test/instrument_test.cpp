/*
 * Checks the instrument record from several sides: validation messages, conversion between
 * unvalidated and regular records, text and binary forms, ordering and hashing, queries, files and
 * field reflection. Most tests start from one valid IBM record and change a single field, so that
 * a failure points at that field. The thread through them is the `validated` flag: which ways of
 * making an instrument set it, which leave it false, and which forms carry it. Invalid records are
 * made on purpose through the conversion that skips validation.
 */
#include "domain/instrument/instrument.hpp"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/of_sexp_error.hpp"
#include "base/sexp/core/reader.hpp"
#include "domain/instrument/instrument_bin.hpp"
#include "domain/market/test/domain_scratch_dir.hpp"

namespace {

namespace Instrument = tolvar::Instrument;
namespace Options = tolvar::Options;
namespace Symbol = tolvar::Symbol;
using Kind = Instrument::Kind;
using Unvalidated = Instrument::Unvalidated::t;
using Sym = Options::Identifier_symbol<Symbol::Reuters>;
using Contract = Options::Kind_contract<Symbol::Reuters>::C;
using Code = Symbol::Currency::code;

// Fields without a parameter keep their defaults, among them a quote source of `No_quotes`.
// Nothing is checked here, so a case can combine values that no valid instrument has.
Unvalidated instrument_record(Kind::t kind, const std::string& trading, const std::string& position,
                              const std::string& reuters,
                              Symbol::Currency::t currency = Symbol::Currency::usd,
                              double multiplier = 1.0, std::vector<std::string> routes = {}) {
    Unvalidated u;
    u.trading = Symbol::Trading::of_string(trading);
    u.reuters = Symbol::Reuters::of_string(reuters);
    u.position = Symbol::Position::of_string(position);
    u.currency = currency;
    u.multiplier = multiplier;
    for (const std::string& r : routes) {
        u.routes.push_back(Symbol::Route::of_string(r));
    }
    u.kind = std::move(kind);
    return u;
}

// Passes validation as it stands: USD, a multiplier of 1, and equal trading and position symbols,
// which is what a domestic equity needs.
Unvalidated instrument_ibm() {
    return instrument_record(Kind::Domestic_equity{}, "IBM", "IBM", "IBM.N");
}

// `multiplier` is the contract's own. The record around it has a separate one, and validation
// compares the two, so a valid option record has to be given the same number twice.
Kind::t instrument_option(Options::Underlying::t<Sym> u, double multiplier = 100.0) {
    return Kind::Option{Contract::create(std::move(u), 1.9e9, Options::Type::t::Call, 10.0,
                                         multiplier, 100.0, 0.0,
                                         Options::Exercise_type::t::American)};
}

Symbol::Currency::t instrument_iso(tolvar::ISO_currency::t c) {
    return Symbol::Currency::t{c};
}

TEST(Instrument, ValidationTable) {
    using ISO = tolvar::ISO_currency::t;
    const Symbol::Currency::t gbp = Symbol::Currency::create(Code::GBPOUND);
    const Symbol::Currency::t cent = Symbol::Currency::create(Code::USDcent);
    const Symbol::Reuters::t und = Symbol::Reuters::of_string("IBM.N");
    const double nan = std::nan("");
    // A future may have a multiplier other than 1, so the cases about the number's range produce
    // no second message about the kind.
    auto fut = [](double m, Symbol::Currency::t c = Symbol::Currency::usd) {
        return instrument_record(Kind::Future{}, "ESZ6", "ESZ6", "ESZ6", c, m);
    };
    // The Reuters symbol stays X.T throughout, because the position check takes its RIC from the
    // trading symbol: 5-1001.OS-JPY gives 1001.OS and so expects position 1001.T, whatever the
    // record's own Reuters symbol says.
    auto fe = [](const std::string& trading, const std::string& position,
                 Symbol::Currency::t c = Symbol::Currency::usd, double m = 1.0,
                 std::vector<std::string> routes = {}) {
        return instrument_record(Kind::Foreign_equity{}, trading, position, "X.T", c, m, routes);
    };
    // The position symbol is passed separately so that a case can break the rule that it equals
    // the pair followed by .CURRENCY.
    auto ccy = [](const std::string& trading, const std::string& position,
                  Symbol::Currency::t c = Symbol::Currency::usd, double m = 1.0) {
        return instrument_record(Kind::Currency{}, trading, position, "EUR=", c, m);
    };
    // `failures` is the complete list of messages in the order they are reported; an empty list
    // means the record is valid.
    struct validation_case {
        std::string what;
        Unvalidated u;
        std::vector<std::string> failures;
    };
    // The multiplier cases pin two different messages: zero, NaN, infinity and the subnormal
    // 1e-310 are crazy, while 0.00000005 and -2 are zero or negative; 0.0000002 passes, so the
    // limit lies between the two small values. The dashed RIC shows that the first and last dash
    // bound it: 5-A-B.V-USD yields A-B.V, which becomes A-B.TO. Where one record breaks several
    // rules, as a domestic equity in EUR times 2 does, all messages are expected together.
    const std::vector<validation_case> cases = {
        {"valid domestic equity", instrument_ibm(), {}},
        {"zero multiplier", fut(0.0), {"crazy multiplier"}},
        {"NaN multiplier", fut(nan), {"crazy multiplier"}},
        {"infinite multiplier", fut(std::numeric_limits<double>::infinity()), {"crazy multiplier"}},
        {"subnormal multiplier", fut(1e-310), {"crazy multiplier"}},
        {"tiny multiplier", fut(0.00000005), {"zero or negative multiplier"}},
        {"small multiplier", fut(0.0000002), {}},
        {"negative multiplier", fut(-2.0), {"zero or negative multiplier"}},
        {"domestic in EUR times 2",
         instrument_record(Kind::Domestic_equity{}, "IBM", "IBM", "IBM.N", instrument_iso(ISO::EUR),
                           2.0),
         {"Domestic equities must have multipliers of 1.", "Domestic equities trade in USD",
          "non-1 multiplier disallowed by kind"}},
        {"domestic position",
         instrument_record(Kind::Domestic_equity{}, "IBM", "IBM2", "IBM.N"),
         {"Domestic equities must have identical position and trading symbols"}},
        {"GBP future", fut(1.0, gbp), {}},
        {"GBP forward",
         instrument_record(Kind::Forward{}, "F", "F", "F", gbp),
         {"currency GBPOUND can only be used on futures, foreign_equities, currencies and "
          "indices"}},
        {"USDcent future", fut(1.0, cent), {}},
        {"USDcent index",
         instrument_record(Kind::Index{}, "I", "I", ".I", cent),
         {"currency USDcent can only be used on futures and future_spreads"}},
        {"foreign equity", fe("5-1001.OS-JPY", "1001.T", instrument_iso(ISO::JPY)), {}},
        {"foreign equity with routes times 2",
         fe("5-1001.OS-JPY", "1001.T", instrument_iso(ISO::JPY), 2.0, {"R"}),
         {"for foreign equities with routes, multiplier must be 1.",
          "non-1 multiplier disallowed by kind"}},
        {"foreign equity times 2",
         fe("5-1001.OS-JPY", "1001.T", instrument_iso(ISO::JPY), 2.0),
         {"non-1 multiplier disallowed by kind"}},
        {"no dash",
         fe("51001", "1001.T"),
         {"Foreign equity trading symbols must have form 5-RIC-CURRENCY"}},
        {"one dash",
         fe("5-1001", "1001.T"),
         {"Foreign equity trading symbols must have form 5-RIC-CURRENCY"}},
        {"not 5",
         fe("05-1001.T-JPY", "1001.T"),
         {"Foreign equity trading symbols must start with 5-"}},
        {"GBP in symbol",
         fe("5-VOD.L-GBP", "VOD.L", gbp),
         {"trading symbol 5-VOD.L-GBP has an invalid currency"}},
        {"currency mismatch",
         fe("5-1001.T-JPY", "1001.T"),
         {"currency on trading symbol 5-1001.T-JPY doesn't match currency on instrument: USD"}},
        {"dashed RIC", fe("5-A-B.V-USD", "A-B.TO"), {}},
        {"no extension",
         fe("5-IBM-USD", "IBM"),
         {"for foreign equities, reuters symbol must have an extension"}},
        {"position mismatch",
         fe("5-LUN.V-USD", "LUN.V"),
         {"position symbol must match trading symbol.  ric from trading symbol = LUN.V, "
          "expected position = LUN.TO, actual position = LUN.V"}},
        {"currency pair", ccy("EUR/USD", "EUR/USD.CURRENCY"), {}},
        {"currency pair times 2",
         ccy("EUR/USD", "EUR/USD.CURRENCY", Symbol::Currency::usd, 2.0),
         {"Currencies in live always have a multiplier of 1",
          "non-1 multiplier disallowed by kind"}},
        {"no slash", ccy("EURUSD", "EURUSD.CURRENCY"), {"Currency trading symbol must have one /"}},
        {"two slashes", ccy("EUR/USD/JPY", "X"), {"Currency trading symbol must have one /"}},
        {"same currencies", ccy("USD/USD", "USD/USD.CURRENCY"), {"Same numer and denom currency"}},
        {"denominator mismatch",
         ccy("EUR/USD", "EUR/USD.CURRENCY", instrument_iso(ISO::EUR)),
         {"Trading symbol / currency mismatch denom USD inst EUR"}},
        {"pair position and same",
         ccy("USD/USD", "USD"),
         {"Same numer and denom currency", "Currency position symbol must be USD/USD.CURRENCY"}},
        {"index with route",
         instrument_record(Kind::Index{}, "I", "I", ".I", Symbol::Currency::usd, 1.0, {"R"}),
         {"No routes allowed for index instruments"}},
        {"domestic option in EUR",
         instrument_record(instrument_option(Options::Underlying::domestic_equity<Sym>(und)), "O",
                           "O", "O", instrument_iso(ISO::EUR), 100.0),
         {"Domestic equity options must be in USD"}},
        {"foreign option in EUR",
         instrument_record(instrument_option(Options::Underlying::foreign_equity<Sym>(und)), "O",
                           "O", "O", instrument_iso(ISO::EUR), 100.0),
         {}},
        {"option multiplier",
         instrument_record(instrument_option(Options::Underlying::foreign_equity<Sym>(und)), "O",
                           "O", "O", Symbol::Currency::usd, 10.0),
         {"Multiplier mismatch between multiplier on instrument and on contract"}},
        {"spread in GBP",
         instrument_record(Kind::Future_spread{Kind::Other{}}, "S", "S", "S", gbp, 3.0),
         {"currency GBPOUND can only be used on futures, foreign_equities, currencies and "
          "indices"}},
    };
    // Whole lists are compared, so an extra or reordered message fails as well. EXPECT lets the
    // remaining cases run, and `what` names the one that failed.
    for (const validation_case& c : cases) {
        EXPECT_EQ(Instrument::Unvalidated::validate(c.u), c.failures) << c.what;
    }
}

// EUR/ has its one slash and so gets past the form check, then fails on the empty denominator.
TEST(Instrument, CurrencyPairParseFailure) {
    const std::vector<std::string> f = Instrument::Unvalidated::validate(
        instrument_record(Kind::Currency{}, "EUR/", "EUR/.CURRENCY", "EUR="));
    // The index below needs an element, so a wrong count has to stop the test here.
    ASSERT_EQ(f.size(), 1u);
    // `rfind` with position 0 can match only at the start, which makes this a prefix test. The
    // rest of the message is the currency parser's and is not pinned.
    EXPECT_EQ(f[0].rfind("Couldn't parse ISO currency: ", 0), 0u) << f[0];
}

TEST(Instrument, ConversionsAndReaders) {
    // One wrong field breaks two rules, the domestic-equity one and the general one on multipliers
    // by kind, hence the two errors expected below.
    Unvalidated bad = instrument_ibm();
    bad.multiplier = 2.0;
    const auto refused = Instrument::Unvalidated::to_regular(false, bad);
    ASSERT_TRUE(refused.is_error());
    EXPECT_EQ(refused.error_value().size(), 2u);
    // The first argument turns validation off. The bad record is then accepted, but comes out with
    // the flag false.
    EXPECT_FALSE(Instrument::Unvalidated::to_regular_exn(true, bad).validated);
    EXPECT_TRUE(Instrument::Unvalidated::to_regular_exn(false, instrument_ibm()).validated);
    // The message holds the whole record in its text form, then the failures joined by a comma and
    // a space.
    EXPECT_EQ(plinth::test::message_of<parenlib::Invalid_argument>(
                  [&] { Instrument::Unvalidated::to_regular_exn(false, bad); }),
              "invalid instrument ((trading IBM)(reuters IBM.N)(qsrc No_quotes)(position IBM)"
              "(currency USD)(multiplier 2)(routes())(kind Domestic_equity)(retrieve_book false))"
              " -- Domestic equities must have multipliers of 1., non-1 multiplier disallowed by "
              "kind");

    const Instrument::t valid = Instrument::Unvalidated::to_regular_exn(false, instrument_ibm());
    const Instrument::t unvalidated =
        Instrument::Unvalidated::to_regular_unvalidated(instrument_ibm());
    const parenlib::Sexp::t s = Instrument::sexp_of_t(valid);
    // The text form leaves the flag out, so a validated and an unvalidated instrument print the
    // same.
    EXPECT_EQ(plinth::test::mach(s), plinth::test::mach(Instrument::sexp_of_t(unvalidated)));
    // With no flag in the text, the reader decides it: the ordinary one validates and sets it, the
    // other skips the checks and leaves it false.
    EXPECT_TRUE(Instrument::t_of_sexp(s).validated);
    EXPECT_FALSE(Instrument::t_of_sexp_unvalidated(s).validated);
    EXPECT_TRUE(Instrument::of_string(Instrument::to_string(valid)).validated);
    const parenlib::Sexp::t bad_s = Instrument::Unvalidated::sexp_of_t(bad);
    // A failed validation while reading is raised as a conversion error, not as the
    // `Invalid_argument` that the direct conversion raises.
    EXPECT_THROW(Instrument::t_of_sexp(bad_s), parenlib::Conv::Of_sexp_error);
    EXPECT_FALSE(Instrument::t_of_sexp_unvalidated(bad_s).validated);
    // The same text with the flag added. Even the lenient reader refuses it, so text cannot claim
    // to be validated.
    const std::string with_flag =
        "((trading IBM)(reuters IBM.N)(qsrc No_quotes)(position IBM)(currency USD)"
        "(multiplier 1)(routes())(kind Domestic_equity)(retrieve_book false)(validated true))";
    EXPECT_THROW(Instrument::t_of_sexp_unvalidated(parenlib::Sexp::of_string(with_flag)),
                 parenlib::Conv::Of_sexp_error);
}

// The binary form is the only one that carries the flag; its reader keeps it as written.
TEST(Instrument, BinaryKeepsTheFlag) {
    Unvalidated bad = instrument_ibm();
    bad.multiplier = 2.0;
    // The middle instrument is invalid yet marked validated, a state validation never produces.
    // Getting it back unchanged shows that the binary reader neither checks the record nor
    // corrects the flag.
    for (const Instrument::t& i :
         {Instrument::Unvalidated::to_regular_unvalidated(bad), Instrument::t{bad, true},
          Instrument::Unvalidated::to_regular_exn(false, instrument_ibm())}) {
        const Instrument::t back =
            bin_test::load<Instrument::Bin_io>(bin_test::dump<Instrument::Bin_io>(i));
        EXPECT_EQ(Instrument::compare(back, i), 0);
        EXPECT_EQ(back.validated, i.validated);
    }
    const bin_test::Bytes bytes =
        bin_test::dump<Instrument::Bin_io>(Instrument::Unvalidated::to_regular_unvalidated(bad));
    // The flag is the record's last field, so false is the final byte, 0.
    EXPECT_EQ(bytes.back(), 0);
}

TEST(Instrument, CompareAndHash) {
    const Instrument::t v = Instrument::Unvalidated::to_regular_exn(false, instrument_ibm());
    const Instrument::t u = Instrument::Unvalidated::to_regular_unvalidated(instrument_ibm());
    // The two differ only in the flag, and false sorts before true. They are therefore distinct to
    // sorted containers although their hashes agree.
    EXPECT_LT(Instrument::compare(u, v), 0);
    EXPECT_EQ(Instrument::hash(u), Instrument::hash(v));
    Unvalidated other = instrument_ibm();
    other.trading = Symbol::Trading::of_string("ZZZ");
    // Another trading symbol gives the same hash, so the trading symbol takes no part in it. Equal
    // hashes say nothing about equality here; only the comparison does.
    EXPECT_EQ(Instrument::hash(Instrument::Unvalidated::to_regular_unvalidated(other)),
              Instrument::hash(u));
    // Constant constructors first: No_quotes before a quoting source, an index before a spread
    // and a spread before an option.
    Unvalidated quoted = instrument_ibm();
    quoted.qsrc = Symbol::Quote_source::Activ{Symbol::Activ::of_string("IBM.N")};
    EXPECT_LT(Instrument::compare(u, Instrument::Unvalidated::to_regular_unvalidated(quoted)), 0);
    // Only the kind varies between the instruments made here, so the kind alone decides each
    // comparison below.
    auto with_kind = [](Kind::t k) {
        Unvalidated r = instrument_ibm();
        r.kind = std::move(k);
        return Instrument::Unvalidated::to_regular_unvalidated(r);
    };
    const Symbol::Reuters::t und = Symbol::Reuters::of_string("IBM.N");
    EXPECT_LT(Instrument::compare(with_kind(Kind::Commodity{}),
                                  with_kind(Kind::Future_spread{Kind::Other{}})),
              0);
    EXPECT_LT(Instrument::compare(
                  with_kind(Kind::Future_spread{Kind::Other{}}),
                  with_kind(instrument_option(Options::Underlying::domestic_equity<Sym>(und)))),
              0);
    // The same rule holds one level down: within spreads, `Other` carries no data and sorts before
    // a calendar spread, which carries its legs.
    EXPECT_LT(Instrument::compare(with_kind(Kind::Future_spread{Kind::Other{}}),
                                  with_kind(Kind::Future_spread{Kind::One_by_one_calendar_spread{
                                      tolvar::Dirpair::create(und, und)}})),
              0);
}

TEST(Instrument, Queries) {
    Unvalidated u = instrument_ibm();
    const Instrument::t none = Instrument::Unvalidated::to_regular_unvalidated(u);
    // Without a quote source there is no symbol to show, and the fixed text N/A also fills the
    // normalization key.
    EXPECT_EQ(Instrument::to_quote_string(none), "N/A");
    EXPECT_EQ(Instrument::normalize_key(none),
              (Symbol::Normalization::Key::t{Symbol::Quote_source_type::t::No_quotes, "N/A"}));
    EXPECT_TRUE(Instrument::is_no_quotes(none));
    // The three cases keep apart an extension, an empty one and none: IBM.N gives N, IBM. gives an
    // empty string, and IBM without a dot gives nullopt.
    EXPECT_EQ(Instrument::reuters_extension(none), "N");
    u.reuters = Symbol::Reuters::of_string("IBM.");
    EXPECT_EQ(Instrument::reuters_extension(Instrument::Unvalidated::to_regular_unvalidated(u)),
              "");
    u.reuters = Symbol::Reuters::of_string("IBM");
    EXPECT_EQ(Instrument::reuters_extension(Instrument::Unvalidated::to_regular_unvalidated(u)),
              std::nullopt);
    const Symbol::Reuters::t und = Symbol::Reuters::of_string("IBM.N");
    struct marking_case {
        Kind::t kind;
        bool marking;
        bool negative;
    };
    // For options the underlying decides: one on a domestic equity needs marking, one on an index
    // does not. Of these four kinds only the future spread may have negative prices, as the
    // difference between two legs can fall below zero.
    const std::vector<marking_case> cases = {
        {Kind::Future{}, false, false},
        {Kind::Future_spread{Kind::Other{}}, false, true},
        {instrument_option(
             Options::Underlying::index<Sym>(Options::Underlying::Index::t::VIX, und)),
         false, false},
        {instrument_option(Options::Underlying::domestic_equity<Sym>(und)), true, false},
    };
    for (const marking_case& c : cases) {
        u.kind = c.kind;
        const Instrument::t i = Instrument::Unvalidated::to_regular_unvalidated(u);
        const auto m = Instrument::needs_option_marking(i);
        // The value may be read only from a successful result, so an error stops the test before
        // the next line.
        ASSERT_TRUE(m.is_ok());
        EXPECT_EQ(m.ok_value(), c.marking);
        EXPECT_EQ(Instrument::allow_negative_prices(i), c.negative);
    }
    // With an unspecified underlying the question has no answer, so an error is expected rather
    // than a default of false.
    u.kind = instrument_option(Options::Underlying::unspecified<Sym>(und));
    const auto m =
        Instrument::needs_option_marking(Instrument::Unvalidated::to_regular_unvalidated(u));
    ASSERT_TRUE(m.is_error());
    EXPECT_EQ(plinth::Error::to_string_hum(m.error_value()), "underlying is of unspecified kind");
}

// Each vendor's getter answers the symbol of its own quote source and nothing else.
TEST(Instrument, QuoteSourceGetters) {
    namespace Q = Symbol::Quote_source;
    using texts = std::vector<std::optional<std::string>>;
    // Turns each getter's optional symbol into an optional text, so that five different symbol
    // types fit into one vector.
    const auto text = [](const auto& o, auto to_text) -> std::optional<std::string> {
        return o ? std::optional<std::string>(to_text(*o)) : std::nullopt;
    };
    // The order of the calls must match the columns of `expected` below. Three of the symbol types
    // expose their text directly; Feedos and Mama go through their own `to_string`.
    const auto got = [&](const Instrument::t& i) {
        const auto plain = [](const auto& x) { return x.text(); };
        return texts{text(Instrument::get_activ(i), plain),
                     text(Instrument::get_feedos(i), Symbol::Feedos::to_string),
                     text(Instrument::get_ouch_pricing(i), plain),
                     text(Instrument::get_mama(i), Symbol::Mama::to_string),
                     text(Instrument::get_exegy(i), plain)};
    };
    const std::nullopt_t no = std::nullopt;
    struct row {
        Q::t qsrc;
        texts expected;  // activ, feedos, ouch_pricing, mama, exegy
    };
    // Each vendor row has its text in that vendor's column and nothing elsewhere, so a getter that
    // answered for another source would fail. The last row expects nothing from any of them.
    const std::vector<row> rows = {
        {Q::Activ{Symbol::Activ::of_string("IBM.N")}, {"IBM.N", no, no, no, no}},
        {Q::Feedos{Symbol::Feedos::of_string("b@m@s")}, {no, "b@m@s", no, no, no}},
        {Q::Ouch_pricing{Symbol::Ouch_pricing::of_string("IBM")}, {no, no, "IBM", no, no}},
        {Q::Mama{Symbol::Mama::of_string("cme_df:AB")}, {no, no, no, "cme_df:AB", no}},
        {Q::Exegy{Symbol::Exegy::of_string("US:XNAS:ABC")}, {no, no, no, no, "US:XNAS:ABC"}},
        {Q::No_quotes{}, {no, no, no, no, no}},
    };
    for (const row& r : rows) {
        Unvalidated u = instrument_ibm();
        u.qsrc = r.qsrc;
        const Instrument::t i = Instrument::Unvalidated::to_regular_unvalidated(u);
        // The rows share their checking line, so the trace adds the quote text that tells which
        // row failed.
        SCOPED_TRACE(Instrument::to_quote_string(i));
        EXPECT_EQ(got(i), r.expected);
    }
}

// The position is the one thing the tests vary: IBM matches the trading symbol and passes,
// anything else breaks the rule for domestic equities.
Instrument::create_args instrument_args(const std::string& position) {
    Instrument::create_args a;
    a.trading = "IBM";
    a.reuters = "IBM.N";
    a.position = position;
    a.routes = {"ARCA"};
    return a;
}

// Sets the position alone; fields left unset keep the altered instrument's values.
Instrument::alter_args instrument_position(const std::string& position) {
    Instrument::alter_args a;
    a.position = position;
    return a;
}

TEST(Instrument, CreateAlterAndCollections) {
    const Instrument::t ibm = Instrument::create(instrument_args("IBM"));
    EXPECT_TRUE(ibm.validated);
    EXPECT_EQ(Instrument::trading_s(ibm), "IBM");
    EXPECT_THROW(Instrument::create(instrument_args("X")), parenlib::Invalid_argument);
    // The second argument skips validation, so the mismatch is accepted at the price of a false
    // flag.
    EXPECT_FALSE(Instrument::create(instrument_args("X"), true).validated);
    // Altering keeps currency and multiplier and validates again.
    EXPECT_THROW(Instrument::alter(ibm, instrument_position("X")), parenlib::Invalid_argument);
    const Instrument::t loose = Instrument::alter(ibm, instrument_position("X"), true);
    EXPECT_FALSE(loose.validated);
    // The starting instrument is unvalidated, yet the result is checked afresh and gets its flag.
    // Restoring the position gives an instrument equal to the original in every compared field,
    // flag included.
    const Instrument::t back = Instrument::alter(loose, instrument_position("IBM"));
    EXPECT_TRUE(back.validated);
    EXPECT_EQ(Instrument::compare(back, ibm), 0);

    // These two differ in position as well as in the flag, so neither takes part in the hash.
    // Equality must still tell them apart for hashed containers to keep both.
    EXPECT_EQ(Instrument::Hashable::hash(loose), Instrument::Hashable::hash(ibm));
    EXPECT_FALSE(Instrument::Comparable::equal(loose, ibm));
    EXPECT_TRUE(Instrument::Comparable::equal(ibm, back));

    // Maps and sets write their keys in the instrument's own form, the flag included.
    using Set_bin = Instrument::Set::Bin_io;
    // Two members that hash alike but compare as different; both have to survive the round trip.
    const Instrument::Set::t set = Instrument::Set::of_list(std::vector<Instrument::t>{ibm, loose});
    const Instrument::Set::t set_back = bin_test::load<Set_bin>(bin_test::dump<Set_bin>(set));
    EXPECT_EQ(plinth::Plinth_set::length(set_back), 2);
    EXPECT_TRUE(plinth::Plinth_set::equal(set_back, set));
    using Map_bin = Instrument::Map::Bin_io<int64_t>;
    const auto map = Instrument::Map::of_alist_exn(
        std::vector<std::pair<Instrument::t, int64_t>>{{ibm, 1}, {loose, 2}});
    const auto map_back = bin_test::load<Map_bin>(bin_test::dump<Map_bin>(map));
    // Finding the keys again depends on the flag having been written. The comparison sees it, so
    // if `ibm` came back unvalidated, its lookup would miss.
    EXPECT_EQ(plinth::Plinth_map::find(map_back, loose), std::optional<int64_t>(2));
    EXPECT_EQ(plinth::Plinth_map::find(map_back, ibm), std::optional<int64_t>(1));
}

// The record is declared in `T`, which the module includes.
static_assert(std::is_same_v<Instrument::T::t, Instrument::t>);
static_assert(std::is_same_v<Instrument::T::Bin_io, Instrument::Bin_io>);
static_assert(std::is_same_v<Instrument::T::Fields, Instrument::Fields>);

// A suite of its own, because GoogleTest does not allow TEST and TEST_F to share a suite name. The
// base class supplies `path` and `entries`.
class InstrumentFiles : public tolvar::test::Scratch_dir {};

TEST_F(InstrumentFiles, LoadAndSave) {
    const std::string file = path("instruments");
    // Saving no instruments still creates the file, with a size of zero, and that loads as an
    // empty list rather than as an error.
    Instrument::save(file, {});
    EXPECT_TRUE(Instrument::load(file).empty());
    EXPECT_EQ(std::filesystem::file_size(file), 0u);

    const Instrument::t ibm = Instrument::Unvalidated::to_regular_exn(false, instrument_ibm());
    Unvalidated bad = instrument_ibm();
    bad.multiplier = 2.0;
    // The bad record sits between two equal good ones, so one file serves to test refusal, order
    // and repeats.
    Instrument::save(file, {ibm, Instrument::Unvalidated::to_regular_unvalidated(bad), ibm});
    // The directory holds nothing but the target, so saving leaves no helper file behind.
    EXPECT_EQ(entries(), (std::vector<std::string>{"instruments"}));
    // One invalid record makes the whole load fail; the valid ones are not returned on their own.
    EXPECT_THROW(Instrument::load(file), parenlib::Invalid_argument);
    const std::vector<Instrument::t> loose = Instrument::load(file, true);
    // All three come back, so neither saving nor loading merges the repeated instrument.
    ASSERT_EQ(loose.size(), 3u);
    // The first record is valid and was flagged when saved, but a load without validation does not
    // give the flag back.
    EXPECT_FALSE(loose[0].validated);

    // A save that cannot replace its target leaves it as it was.
    const std::string target = path("held");
    // A directory with a file in it cannot be replaced by a plain file, which forces the save to
    // fail at its target.
    std::filesystem::create_directory(target);
    std::ofstream(path("held/keep")) << "x";
    // Only the failure matters here, not its type, so any exception is accepted.
    EXPECT_ANY_THROW(Instrument::save(target, {ibm}));
    EXPECT_TRUE(std::filesystem::is_directory(target));
    EXPECT_TRUE(std::filesystem::exists(path("held/keep")));
}

}  // namespace

TEST(Instrument, FieldReflection) {
    using Fields = Instrument::Fields;
    // The flag is listed along with the nine fields of the unvalidated record and comes last,
    // which is what gives it index 9 below.
    EXPECT_EQ(
        Fields::field_names(),
        (std::vector<std::string>{"trading", "reuters", "qsrc", "position", "currency",
                                  "multiplier", "routes", "kind", "retrieve_book", "validated"}));
    // Built as given: an invalid record marked validated, nothing checked.
    const Instrument::t made = Fields::create(
        Symbol::Trading::of_string("IBM"), Symbol::Reuters::of_string("IBM.N"),
        Symbol::Quote_source::t{Symbol::Quote_source::No_quotes{}},
        Symbol::Position::of_string("OTHER"), instrument_iso(tolvar::ISO_currency::t::EUR), 2.0,
        std::vector<Symbol::Route::t>{}, Kind::t{Kind::Domestic_equity{}}, true, true);
    // Builds the same record by the ordinary route, to compare with the one made field by field.
    Unvalidated u = instrument_ibm();
    u.position = Symbol::Position::of_string("OTHER");
    u.currency = instrument_iso(tolvar::ISO_currency::t::EUR);
    u.multiplier = 2.0;
    u.retrieve_book = true;
    // Makes sure the record really is invalid; otherwise the test could not show that
    // `Fields::create` skips the checks.
    EXPECT_FALSE(Instrument::Unvalidated::validate(u).empty());
    Instrument::t expected = Instrument::Unvalidated::to_regular_unvalidated(u);
    // The conversion leaves the flag false, while `made` was given true, so it is set by hand
    // before comparing.
    expected.validated = true;
    EXPECT_EQ(Instrument::compare(made, expected), 0);

    // Fields are counted from 0, so 9 is the flag. `fset` returns a changed copy, and `made`
    // itself stays as it was for the checks that follow.
    const Instrument::t unmarked = parenlib::Slotgen::Field::fset(Fields::field<9>, made, false);
    EXPECT_FALSE(unmarked.validated);
    EXPECT_EQ(Instrument::compare(unmarked, Instrument::Unvalidated::to_regular_unvalidated(u)), 0);
    const Instrument::t moved =
        parenlib::Slotgen::Field::fset(Fields::field<1>, made, Symbol::Reuters::of_string("X"));
    EXPECT_EQ(Instrument::reuters_s(moved), "X");
    // Replacing the Reuters symbol leaves the flag alone: setting a field neither validates again
    // nor withdraws an earlier mark.
    EXPECT_TRUE(moved.validated);

    // The direct fold sees the ten values in declaration order.
    auto name = [](std::string acc, const auto& d, const Instrument::t&, const auto&) {
        return acc + std::string(parenlib::Slotgen::Field::name(d)) + " ";
    };
    // One function is given per field, and the accumulator passes through them from left to right.
    // The last takes a `bool`, which shows that the flag arrives as a typed value and not only as
    // a name.
    const std::string seen = Fields::With_values::fold(
        made, std::string(), name, name, name, name, name, name, name, name, name,
        [](std::string acc, const auto&, const Instrument::t&, bool v) {
            return acc + (v ? "validated=true" : "validated=false");
        });
    EXPECT_EQ(seen, "trading reuters qsrc position currency multiplier routes kind retrieve_book "
                    "validated=true");
}
