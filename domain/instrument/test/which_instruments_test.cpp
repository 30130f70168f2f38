/*
 * Pins down how instrument selections are read, evaluated, ordered and stored. Text goes through
 * `Which::of_string` to a boolean expression, which is then matched against hand-built
 * instruments, compared with other selections, or written out as text and bytes and read back. The
 * expected values are literal texts, byte lists and error messages, so a change to a constructor's
 * name, position or argument order shows up here as a change of format. The tests share only the
 * small `wi_` builders and keep no state between them.
 */
#include "domain/instrument/which_instruments.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "domain/instrument/which_instruments_bin.hpp"

namespace {

namespace Which = tolvar::Which_instruments;
namespace Instrument = tolvar::Instrument;
namespace Options = tolvar::Options;
namespace Symbol = tolvar::Symbol;
using Ikind = Instrument::Kind;
using Wi_sym = Options::Identifier_symbol<Symbol::Reuters>;
using Wi_contract = Options::Kind_contract<Symbol::Reuters>::C;
using Regex_error = plinth_extended::Regex::Error;

// Goes through the unvalidated record, so a test can use values such as a NaN multiplier. `qsrc`
// is the quote source's text form, for example "(Activ XABY.N)" or "No_quotes".
Instrument::t wi_instrument(Ikind::t kind, const std::string& trading, const std::string& reuters,
                            const std::string& position, const std::string& qsrc,
                            double multiplier = 1.0,
                            Symbol::Currency::t currency = Symbol::Currency::usd) {
    Instrument::Unvalidated::t u;
    u.trading = Symbol::Trading::of_string(trading);
    u.reuters = Symbol::Reuters::of_string(reuters);
    u.position = Symbol::Position::of_string(position);
    u.qsrc = Symbol::Quote_source::of_string(qsrc);
    u.multiplier = multiplier;
    u.currency = currency;
    u.kind = std::move(kind);
    return Instrument::Unvalidated::to_regular_unvalidated(u);
}

// Contract terms are fixed and only the underlying varies, so a difference in flat kind between
// two of these options comes from the underlying alone.
Ikind::t wi_option(Options::Underlying::t<Wi_sym> u) {
    return Ikind::Option{Wi_contract::create(std::move(u), 1.9e9, Options::Type::t::Call, 10.0,
                                             100.0, 100.0, 0.0,
                                             Options::Exercise_type::t::American)};
}

// Parses the selection on each call, so a table row exercises the reader as well as the
// evaluation.
bool wi_matches(const std::string& selection, const Instrument::t& i) {
    return Which::is_match(Which::of_string(selection), i);
}

TEST(WhichInstruments, PredicateTable) {
    const Symbol::Reuters::t und = Symbol::Reuters::of_string("SPX");
    // Two dots in the Reuters symbol separate "after the last dot" (N) from "after the first"
    // (B.N). The position symbol has no dot, so its extension is absent.
    const Instrument::t eq =
        wi_instrument(Ikind::Domestic_equity{}, "XABY", "A.B.N", "XABY", "(Activ XABY.N)");
    // The final dots in "ESZ6." and "ES." give extensions that are present but empty, the
    // counterpart to the absent one above.
    const Instrument::t fut =
        wi_instrument(Ikind::Future{}, "ESZ6", "ESZ6.", "ES.", "No_quotes", 100.0,
                      Symbol::Currency::create(Symbol::Currency::code::USDcent));
    // Off from 100 by one ten-millionth, enough to fail if multipliers were ever compared with a
    // tolerance.
    const Instrument::t fut_off =
        wi_instrument(Ikind::Future{}, "ESH7", "ESH7", "ESH7", "No_quotes", 100.0000001);
    const Instrument::t fut_nan =
        wi_instrument(Ikind::Future{}, "ESM7", "ESM7", "ESM7", "No_quotes", std::nan(""));
    const Instrument::t iopt = wi_instrument(
        wi_option(Options::Underlying::index<Wi_sym>(Options::Underlying::Index::t::VIX, und)),
        "SPXO", "SPXO", "SPXO", "No_quotes", 100.0);
    // "IBMO" holds no dot, so `(Ric_ext "")` must reject it while accepting "ESZ6.".
    const Instrument::t dopt =
        wi_instrument(wi_option(Options::Underlying::domestic_equity<Wi_sym>(und)), "IBMO", "IBMO",
                      "IBMO", "No_quotes", 100.0);
    // A spread carries the kind of its legs inside it; the rows below expect the flat kind
    // Future_spread, and not Future.
    const Instrument::t spread = wi_instrument(Ikind::Future_spread{Ikind::Other{}}, "ES-1-2",
                                               "ES1-2", "ES-1-2", "No_quotes");
    // Points at the instruments declared above, which must outlive the table.
    struct wi_case {
        std::string selection;
        const Instrument::t* instrument;
        bool expected;
    };
    // Backslashes are unescaped twice: `S\\\\.$` in C++ source is `S\\.$` in the S-expression and
    // `S\.$` as the pattern, so the dot is literal and "ES." matches. In the last row the
    // condition holds for `fut_off`, so the result is that of `(Multiplier 100)` against
    // 100.0000001, which is false.
    const std::vector<wi_case> cases = {
        {"All", &eq, true},
        {"All", &spread, true},
        {"(Trading_prefix \"\")", &fut, true},
        {"(Trading_prefix XA)", &eq, true},
        {"(Trading_prefix XABYZ)", &eq, false},
        {"(Trading XABY)", &eq, true},
        {"(Trading xaby)", &eq, false},
        {"(Ric A.B.N)", &eq, true},
        {"(Ric A.B)", &eq, false},
        // Extensions: after the last '.'; none without a '.'; empty after a final '.'.
        {"(Ric_ext N)", &eq, true},
        {"(Ric_ext B.N)", &eq, false},
        {"(Ric_ext \"\")", &fut, true},
        {"(Ric_ext \"\")", &eq, false},
        {"(Ric_ext \"\")", &dopt, false},
        {"(Position_ext ())", &eq, true},
        {"(Position_ext ())", &fut, false},
        {"(Position_ext (\"\"))", &fut, true},
        {"(Position_ext (\"\"))", &eq, false},
        {"(Position_ext (N))", &eq, false},
        // Regular expressions search anywhere, case-sensitively, unless anchored.
        {"(Trading_regex AB)", &eq, true},
        {"(Trading_regex ^AB$)", &eq, false},
        {"(Trading_regex ^XABY$)", &eq, true},
        {"(Trading_regex ab)", &eq, false},
        {"(Ric_regex B)", &eq, true},
        {"(Ric_regex ^B)", &eq, false},
        {"(Position_regex Z)", &fut, false},
        {"(Position_regex \"S\\\\.$\")", &fut, true},
        // Quote sources: another type is false whatever the pattern; no quotes reads "N/A".
        {"(Qsrc Activ)", &eq, true},
        {"(Qsrc Activ)", &fut, false},
        {"(Qsrc No_quotes)", &fut, true},
        {"(Qsrc_regex Activ \"Y\\\\.N$\")", &eq, true},
        {"(Qsrc_regex Feedos \"\")", &eq, false},
        {"(Qsrc_regex No_quotes N/A)", &fut, true},
        {"(Qsrc_regex No_quotes /)", &eq, false},
        {"(Qsrc_ext Activ N)", &eq, true},
        {"(Qsrc_ext Activ Y.N)", &eq, false},
        {"(Qsrc_ext Mama N)", &eq, false},
        {"(Qsrc_ext No_quotes A)", &fut, false},
        {"(Qsrc_ext No_quotes \"N/A\")", &fut, false},
        // Multipliers compare exactly; NaN matches nothing, itself included.
        {"(Multiplier 100)", &fut, true},
        {"(Multiplier 100)", &fut_off, false},
        {"(Multiplier nan)", &fut_nan, false},
        {"(Multiplier nan)", &fut, false},
        {"(Kind Index_option)", &iopt, true},
        {"(Kind Index_option)", &dopt, false},
        {"(Kind Index_option)", &fut, false},
        {"(Kind Domestic_equity_option)", &dopt, true},
        {"(Kind Future_spread)", &spread, true},
        {"(Kind Future)", &spread, false},
        {"(Currency USD)", &eq, true},
        {"(Currency USD)", &fut, false},
        {"(Currency USDcent)", &fut, true},
        {"(and (Trading_prefix XA) (not (Kind Future)))", &eq, true},
        {"(and (Trading_prefix ES) (not (Kind Future)))", &fut, false},
        {"(or (Ric nothing) (Qsrc No_quotes))", &fut, true},
        {"(if (Kind Future) (Multiplier 100) false)", &fut_off, false},
    };
    // The trace names both the selection and the instrument, since the same selection appears in
    // several rows with different results.
    for (const wi_case& c : cases) {
        SCOPED_TRACE(c.selection + " on " + Instrument::trading_s(*c.instrument));
        EXPECT_EQ(wi_matches(c.selection, *c.instrument), c.expected);
    }
    // A NaN built in place, not read, matches nothing either.
    const Which::t nan_selection =
        plinth::Blang::base(Which::predicate{Which::Multiplier{std::nan("")}});
    // Matching differs here from `compare`, which has to treat two NaN multipliers as equal to
    // give a usable order.
    EXPECT_FALSE(Which::is_match(nan_selection, fut_nan));
}

// Neighbouring entries isolate one rule each. "[a]" precedes "a" because patterns compare as text
// and '[' is the lower character; `Activ z` precedes `Feedos a` because the source type decides
// before the pattern; NaN comes before negative infinity; and an absent position extension comes
// after the present ones.
TEST(WhichInstruments, PredicateOrder) {
    // Increasing order: constructors by position, then their arguments.
    const std::vector<std::string> ascending = {
        "All",
        "(Currency GBPOUND)",
        "(Currency USD)",
        "(Currency USDcent)",
        "(Ric_regex \"[a]\")",
        "(Ric_regex a)",
        "(Ric_ext N)",
        "(Ric A)",
        "(Qsrc_regex Activ z)",
        "(Qsrc_regex Feedos a)",
        "(Qsrc_ext Activ N)",
        "(Qsrc Activ)",
        "(Qsrc No_quotes)",
        "(Multiplier nan)",
        "(Multiplier -inf)",
        "(Multiplier 1)",
        "(Position_ext (\"\"))",
        "(Position_ext (N))",
        "(Position_ext ())",
        "(Position_regex a)",
        "(Kind Future)",
        "(Trading_regex a)",
        "(Trading_prefix A)",
        "(Trading A)",
    };
    // Checks each pair in both directions, not just neighbours, so an order that is not transitive
    // or not antisymmetric fails too.
    for (std::size_t i = 0; i < ascending.size(); ++i) {
        const Which::t a = Which::of_string(ascending[i]);
        SCOPED_TRACE(ascending[i]);
        EXPECT_EQ(Which::compare(a, a), 0);
        // A second reading gives a separate object, so equality has to come from the contents and
        // not from a shared address. For `(Multiplier nan)` this needs two NaNs to compare equal,
        // and for patterns it needs two separately compiled expressions to do so.
        EXPECT_EQ(Which::compare(a, Which::of_string(ascending[i])), 0);
        for (std::size_t j = i + 1; j < ascending.size(); ++j) {
            const Which::t b = Which::of_string(ascending[j]);
            EXPECT_LT(Which::compare(a, b), 0) << ascending[j];
            EXPECT_GT(Which::compare(b, a), 0) << ascending[j];
        }
    }
    // Expressions order by the boolean structure around the predicates.
    EXPECT_LT(Which::compare(Which::of_string("(not (Ric A))"), Which::of_string("(not (Ric B))")),
              0);
}

// Writes each selection as text and as bytes, reads both back, and expects the same order, the
// same text and the same match result as the original.
TEST(WhichInstruments, FormsRoundTripAndRecompile) {
    // Left is the text read, right the text written. Names may start in lower case when read
    // ("kind", "exegy") but are written capitalized, and spaces stay only where two bare atoms
    // would otherwise run together.
    const std::vector<std::pair<std::string, std::string>> forms = {
        {"All", "All"},
        {"(and (Trading_prefix AB) (not (kind Future)))",
         "(and(Trading_prefix AB)(not(Kind Future)))"},
        {"(or (ric_regex \"^A\\\\.\") (qsrc_regex exegy x))",
         "(or(Ric_regex\"^A\\\\.\")(Qsrc_regex Exegy x))"},
        {"(if (Position_ext ()) (Position_ext (L)) (Multiplier 2.5))",
         "(if(Position_ext())(Position_ext(L))(Multiplier 2.5))"},
        {"(and (Currency GBp) (Qsrc_ext Feedos PA) (Ric X) (Trading Y) (Ric_ext Z))",
         "(and(Currency GBp)(Qsrc_ext Feedos PA)(Ric X)(Trading Y)(Ric_ext Z))"},
        {"(Trading_regex \"\")", "(Trading_regex\"\")"},
    };
    // Gives both outcomes across the forms. For example, the position symbol "AB" has no
    // extension, so the `if` form takes its `(Position_ext (L))` branch and is false, while the
    // `and` with `(Trading_prefix AB)` is true.
    const Instrument::t eq =
        wi_instrument(Ikind::Domestic_equity{}, "AB", "A.N", "AB", "(Exegy x.Q)");
    for (const auto& [text, written] : forms) {
        SCOPED_TRACE(text);
        const Which::t w = Which::of_string(text);
        EXPECT_EQ(Which::to_string(w), written);
        const Which::t from_text = Which::of_string(Which::to_string(w));
        const Which::t from_bin = bin_test::load<Which::Bin_io>(bin_test::dump<Which::Bin_io>(w));
        EXPECT_EQ(Which::compare(from_text, w), 0);
        EXPECT_EQ(Which::compare(from_bin, w), 0);
        EXPECT_EQ(Which::to_string(from_bin), written);
        // Compares with the original's own result, so this holds the copies to the same behaviour;
        // the fixed expectations are in the predicate table.
        EXPECT_EQ(Which::is_match(from_text, eq), Which::is_match(w, eq));
        EXPECT_EQ(Which::is_match(from_bin, eq), Which::is_match(w, eq));
    }
    // Each reading compiles its own expression, none keeps the reader's placeholder.
    const Which::t w = Which::of_string("(Ric_regex ^A)");
    const Which::t back = bin_test::load<Which::Bin_io>(bin_test::dump<Which::Bin_io>(w));
    // The written return type keeps this a reference to the expression held in `x`; a deduced one
    // would return a copy. `std::get` throws unless the predicate is a `Ric_regex`.
    const auto& rex_of = [](const Which::t& x) -> const plinth_extended::Regex::t& {
        return tolvar::Pcre_rex::rex(std::get<Which::Ric_regex>(x.value()).r);
    };
    // Addresses are compared because the patterns are equal: only identity can tell a freshly
    // compiled expression from a shared one.
    EXPECT_NE(&rex_of(w).code(), &rex_of(back).code());
    EXPECT_NE(&rex_of(w).code(), &tolvar::Pcre_rex::rex(Which::detail::placeholder_rex()).code());
    // The empty placeholder would match as well, so it is the address checks above that tell the
    // two apart.
    EXPECT_TRUE(Which::is_match(back, eq));
}

TEST(WhichInstruments, BinaryBytes) {
    using Bytes = bin_test::Bytes;
    struct wi_bytes_case {
        std::string selection;
        Bytes bytes;
    };
    // A leading 6 marks a predicate within the boolean form, and the next byte is the predicate's
    // index. So `(Ric AB)` is 6, index 4, length 2, then the two characters, while `(not (Qsrc
    // Mama))` puts the 4 of `not` in front of 6, 7, 3. A multiplier is its eight-byte double, low
    // byte first, and an optional extension starts with 0 for absent or 1 for present.
    const std::vector<wi_bytes_case> cases = {
        {"All", {6, 0}},
        {"true", {0}},
        {"(Ric AB)", {6, 4, 2, 'A', 'B'}},
        {"(Trading_regex a)", {6, 12, 1, 'a'}},
        {"(Qsrc_ext No_quotes x)", {6, 6, 5, 1, 'x'}},
        {"(Multiplier 1)", {6, 8, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f}},
        {"(Position_ext ())", {6, 9, 0}},
        {"(Position_ext (x))", {6, 9, 1, 1, 'x'}},
        {"(not (Qsrc Mama))", {4, 6, 7, 3}},
        {"(Currency USDcent)", {6, 1, 1, 0}},
    };
    for (const wi_bytes_case& c : cases) {
        SCOPED_TRACE(c.selection);
        const Which::t w = Which::of_string(c.selection);
        EXPECT_EQ(bin_test::dump<Which::Bin_io>(w), c.bytes);
        // The size is computed separately from the writing, so the two must agree for each shape
        // of argument.
        EXPECT_EQ(Which::Bin_io::bin_size_t(w), static_cast<int64_t>(c.bytes.size()));
        // Reads the literal bytes, not the writer's output, so a matching mistake in writer and
        // reader cannot cancel out.
        EXPECT_EQ(Which::compare(bin_test::load<Which::Bin_io>(c.bytes), w), 0);
    }
    // 15 is one past the last index, `Trading` at 14, which the next check accepts. The position
    // is 2 because the tag byte has already been consumed.
    EXPECT_EQ(bin_test::read_failure<Which::Bin_io>({6, 15}),
              "Sum_tag / which_instruments.predicate at 2");
    EXPECT_EQ(bin_test::read_failure<Which::Bin_io>({6, 14, 1, 'a'}), "none");
}

TEST(WhichInstruments, ReadingFailures) {
    // A bad pattern fails the read, from text and from bytes.
    EXPECT_EQ(plinth::test::message_of<Regex_error>(
                  [] { Which::t_of_sexp(parenlib::Sexp::of_string("(not (Ric_regex \"a(b\"))")); }),
              "missing closing parenthesis");
    // Base marker 6, index 10 for `Position_regex`, length 3, then the pattern "a(b" with its
    // group left open.
    const bin_test::Bytes bad = {6, 10, 3, 'a', '(', 'b'};
    EXPECT_EQ(plinth::test::message_of<Regex_error>([&] {
                  wirepack::Common::buf b(static_cast<int64_t>(bad.size()));
                  std::copy(bad.begin(), bad.end(), b.data());
                  // The raw reader takes a cursor and an end pointer and lets the regular
                  // expression's own error type through.
                  const unsigned char* cell = b.data();
                  Which::Bin_io::bin_read_t_(&cell, b.data() + b.length());
              }),
              "missing closing parenthesis");
    // The checked reader reports it as any failure inside a read, with the position.
    EXPECT_EQ(plinth::test::raised([&] { bin_test::load<Which::Bin_io>(bad); }),
              "(Wirepack.Common.Read_exc(regex.Error\"missing closing parenthesis\")6)");
    // `rfind` with start 0 returns 0 only when the message begins with this prefix, so the wording
    // of the inner error stays open.
    EXPECT_EQ(plinth::test::raised<parenlib::Failure>([] {
                  Which::of_string("(Ric_regex \"(\")");
              }).rfind("of_string failed on (Ric_regex \"(\") with ", 0),
              0u);
    // One row for each way the shape can be wrong: missing arguments, a bare name that needs
    // arguments, a list around `All`, and an unknown name.
    const std::vector<std::pair<std::string, std::string>> malformed = {
        {"(Ric)", "which_instruments.predicate_of_sexp: sum tag \"Ric\" has incorrect number of "
                  "arguments"},
        {"Ric", "which_instruments.predicate_of_sexp: sum tag must be a structured value"},
        {"(All)", "which_instruments.predicate_of_sexp: sum tag does not take arguments"},
        {"(Nothing x)", "which_instruments.predicate_of_sexp: unexpected sum tag"},
    };
    for (const auto& [text, message] : malformed) {
        SCOPED_TRACE(text);
        // Calls `t_of_sexp` directly, so the message arrives without the "of_string failed on"
        // prefix.
        EXPECT_EQ(plinth::test::of_sexp_message(
                      [&] { Which::t_of_sexp(parenlib::Sexp::of_string(text)); }),
                  message);
    }
}

}  // namespace
