/*
 * Checks how a quote source is read, written and ordered. The first test sends a table of
 * S-expressions through one loop, which compares the printed value or the error text with the
 * expected outcome and takes accepted values through text, S-expression and binary form again. The
 * second makes the S-expression trip for default payloads. The third pins exact bytes, values that
 * the binary reader lets in, the sort order, and the mapping from a source to its plain type.
 */
#include "domain/symbol/source/quote_source.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/pretty_printer.hpp"
#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/reader.hpp"
#include "domain/symbol/source/quote_source_bin.hpp"

namespace {

namespace Qs = tolvar::Symbol::Quote_source;
namespace Symbol = tolvar::Symbol;

TEST(SymbolQuoteSource, ReaderAndRoundTrips) {
    struct qs_case {
        std::string sexp;
        std::string outcome;  // to_string of the value read, or the error's message
    };
    // Errors about the shape of the sum carry this prefix. An error raised inside a payload, such
    // as a Feedos text with one @ too few, shows its own text without it.
    const std::string loc = "symbol.Quote_source.T.t_of_sexp: ";
    // A tag may have its first letter lowered and still prints with the capital, so (activ ...)
    // comes back as (Activ ...). Reuters is a second spelling of No_quotes, taken only as a bare
    // atom in that exact case. A Feedos payload may be text with two @ signs or a record, and both
    // print as the record.
    const std::vector<qs_case> cases = {
        {"Reuters", "No_quotes"},
        {"no_quotes", "No_quotes"},
        {"(Activ VOD.L)", "(Activ VOD.L)"},
        {"(activ \"VOD LN\")", "(Activ\"VOD LN\")"},
        {"(Feedos b@XLON@VOD)", "(Feedos((branch b)(mic XLON)(sym VOD)))"},
        {"(feedos ((branch B) (mic XLON) (sym VOD)))", "(Feedos((branch B)(mic XLON)(sym VOD)))"},
        {"(Ouch_pricing X)", "(Ouch_pricing X)"},
        {"(Mama cme_df:ESZ2)", "(Mama cme_df:ESZ2)"},
        {"(exegy US:XNAS:A)", "(Exegy US:XNAS:A)"},
        {"reuters", loc + "unexpected sum tag"},
        {"(Reuters X)", loc + "unexpected sum tag"},
        {"(reuters X)", loc + "unexpected sum tag"},
        {"(No_quotes)", loc + "sum tag does not take arguments"},
        {"Exegy", loc + "sum tag must be a structured value"},
        {"(activ)", loc + "sum tag \"activ\" has incorrect number of arguments"},
        {"(Activ A B)", loc + "sum tag \"Activ\" has incorrect number of arguments"},
        {"()", loc + "the empty list is an invalid sum"},
        {"((Activ A))", loc + "a nested list is an invalid sum"},
        {"(Activ \" X\")", "' X' is not a valid identifier because it has whitespace on the edge"},
        {"(Activ ())", "string_of_sexp: atom needed"},
        {"(Feedos b@m)", "Tolvar.Symbol.Feedos.of_string: illegal: b@m"},
        {"(Mama (x))", "Mama symbol must be atom, found list"},
        {"(Mama x)", "Symbol.Mama.of_string: invalid input \"x\"; must be \"<feed>:<symbol>\""},
    };
    for (const qs_case& c : cases) {
        // Parsed outside the try, so a malformed table entry escapes as an exception instead of
        // passing for a reader's outcome.
        const parenlib::Sexp::t s = parenlib::Sexp::of_string(c.sexp);
        std::string outcome;
        try {
            const Qs::t x = Qs::t_of_sexp(s);
            outcome = Qs::to_string(x);
            // Written back and read again, by text and by S-expression.
            EXPECT_EQ(Qs::of_string(outcome), x) << c.sexp;
            EXPECT_EQ(Qs::t_of_sexp(Qs::sexp_of_t(x)), x) << c.sexp;
            EXPECT_EQ(bin_test::load<Qs::Bin_io>(bin_test::dump<Qs::Bin_io>(x)), x) << c.sexp;
        } catch (const parenlib::Conv::Of_sexp_error&) {
            // The reader runs a second time because the helper takes a callable and gets the
            // message from the error it raises.
            outcome = plinth::test::of_sexp_message([&] { Qs::t_of_sexp(s); });
        } catch (const parenlib::Text_exception& e) {
            outcome = e.message();
        }
        EXPECT_EQ(outcome, c.outcome) << c.sexp;
    }
    // of_string wraps the reader's error in a Failure that quotes both the input and the offending
    // S-expression.
    EXPECT_EQ(plinth::test::message_of<parenlib::Failure>([] { Qs::of_string("(No_quotes)"); }),
              "of_string failed on (No_quotes) with (Parenlib.Conv.Of_sexp_error\n (Failure \"" +
                  loc + "sum tag does not take arguments\")\n (No_quotes))");
    EXPECT_TRUE(plinth::test::message_of<parenlib::Failure>([] {
                    Qs::of_string("");
                }).starts_with("of_string failed on  with "));
}

// A payload made by default holds a symbol its reader accepts, so its form reads back.
TEST(SymbolQuoteSource, DefaultPayloadsReadBack) {
    for (const Qs::t& x : std::vector<Qs::t>{Qs::Activ{}, Qs::Ouch_pricing{}, Qs::Exegy{}}) {
        // A default symbol that the reader refused would throw here and fail the test.
        EXPECT_EQ(Qs::t_of_sexp(Qs::sexp_of_t(x)), x) << Qs::to_string(x);
    }
}

TEST(SymbolQuoteSource, BinaryOrderAndTypes) {
    const Qs::t vod = Qs::Activ{Symbol::Activ::of_string("VOD.L")};
    // Tag 0x00 for Activ, length 5, then the characters of VOD.L.
    const bin_test::Bytes golden = {0x00, 0x05, 0x56, 0x4F, 0x44, 0x2E, 0x4C};
    EXPECT_EQ(bin_test::dump<Qs::Bin_io>(vod), golden);
    // With no payload, the tag byte is the whole encoding.
    EXPECT_EQ(bin_test::dump<Qs::Bin_io>(Qs::t(Qs::No_quotes{})), bin_test::Bytes{0x05});
    // 0x06 is one past the last tag, and position 1 counts the tag byte already consumed.
    EXPECT_EQ(bin_test::read_failure<Qs::Bin_io>({0x06}), "Sum_tag / symbol.Quote_source.T.t at 1");
    // Binary reading takes texts that the other readers refuse.
    const Qs::t blank = bin_test::load<Qs::Bin_io>({0x04, 0x02, ' ', 'X'});
    // The two-byte symbol keeps its leading space, which the S-expression table above shows
    // refused for Activ.
    EXPECT_EQ(Symbol::Exegy::to_string(std::get<Qs::Exegy>(blank).s), " X");
    EXPECT_EQ(bin_test::load<Qs::Bin_io>(bin_test::dump<Qs::Bin_io>(blank)), blank);
    const Qs::t empty = bin_test::load<Qs::Bin_io>({0x02, 0x00});
    EXPECT_EQ(bin_test::load<Qs::Bin_io>(bin_test::dump<Qs::Bin_io>(empty)), empty);

    std::vector<Qs::t> sources = {Qs::Exegy{Symbol::Exegy::of_string("A")}, Qs::No_quotes{},
                                  Qs::Activ{Symbol::Activ::of_string("B")},
                                  Qs::Activ{Symbol::Activ::of_string("AB")}};
    std::sort(sources.begin(), sources.end(),
              [](const Qs::t& a, const Qs::t& b) { return Qs::compare(a, b) < 0; });
    std::vector<std::string> sorted;
    for (const Qs::t& x : sources) {
        sorted.push_back(Qs::to_string(x));
    }
    // No_quotes comes first although its tag 0x05 is the highest. The sources with a payload go by
    // kind, then by symbol, so (Activ AB) precedes (Activ B).
    EXPECT_EQ(sorted,
              (std::vector<std::string>{"No_quotes", "(Activ AB)", "(Activ B)", "(Exegy A)"}));

    using Qst = Symbol::Quote_source_type::t;
    EXPECT_EQ(Qs::quote_source_type(Qs::Mama{Symbol::Mama::of_string("a:b")}), Qst::Mama);
    EXPECT_EQ(Qs::quote_source_type(Qs::No_quotes{}), Qst::No_quotes);
    EXPECT_EQ(Qs::quote_source_type(Qs::Feedos{Symbol::Feedos::of_string("a@b@c")}), Qst::Feedos);
    EXPECT_EQ(Qs::quote_source_type(vod), Qst::Activ);
}

}  // namespace
