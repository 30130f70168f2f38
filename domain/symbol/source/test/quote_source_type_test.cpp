/*
 * Checks the enumeration of quote source kinds, which carry no symbol. A table drives the reader
 * and its error texts. The second test sorts the six values and takes each one's place in that
 * order as its expected binary tag, so order and encoding are checked against each other. It ends
 * with the list of kinds that have quotes and the text of normalization keys built from a kind and
 * a symbol.
 */
#include "domain/symbol/source/quote_source_type.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/reader.hpp"
#include "domain/symbol/source/normalization_key.hpp"
#include "domain/symbol/source/quote_source_type_bin.hpp"

namespace {

namespace Qst = tolvar::Symbol::Quote_source_type;

TEST(SymbolQuoteSourceType, Reader) {
    struct qst_case {
        std::string sexp;
        std::string outcome;  // the value's name, or the conversion message
    };
    const std::string loc = "symbol.Quote_source_type.T.t_of_sexp: ";
    // Only the first letter may change case: ouch_pricing is read, OUCH_PRICING is not. The
    // Reuters spelling must be exact and bare, so (Reuters) is an unknown tag, while (Activ) is a
    // known tag wrongly given as a list.
    const std::vector<qst_case> cases = {
        {"Reuters", "No_quotes"},
        {"ouch_pricing", "Ouch_pricing"},
        {"Ouch_pricing", "Ouch_pricing"},
        {"no_quotes", "No_quotes"},
        {"reuters", loc + "unexpected sum tag"},
        {"REUTERS", loc + "unexpected sum tag"},
        {"(Reuters)", loc + "unexpected sum tag"},
        {"OUCH_PRICING", loc + "unexpected sum tag"},
        {"Ouch", loc + "unexpected sum tag"},
        {"(Activ)", loc + "sum tag does not take arguments"},
        {"(no_quotes extra)", loc + "sum tag does not take arguments"},
        {"()", loc + "the empty list is an invalid sum"},
        {"((Activ))", loc + "a nested list is an invalid sum"},
    };
    for (const qst_case& c : cases) {
        std::string outcome;
        try {
            outcome = Qst::to_string(Qst::t_of_sexp(parenlib::Sexp::of_string(c.sexp)));
        } catch (const parenlib::Conv::Of_sexp_error&) {
            outcome = plinth::test::of_sexp_message(
                [&] { Qst::t_of_sexp(parenlib::Sexp::of_string(c.sexp)); });
        }
        EXPECT_EQ(outcome, c.outcome) << c.sexp;
    }
    EXPECT_EQ(Qst::of_string("Reuters"), Qst::t::No_quotes);
    // The line breaks belong to the expected text, so a change in how S-expressions are laid out
    // fails here too.
    EXPECT_EQ(plinth::test::raised<parenlib::Failure>([] { Qst::of_string("(Exegy)"); }),
              "of_string failed on (Exegy) with (Parenlib.Conv.Of_sexp_error\n (Failure\n  \"" +
                  loc + "sum tag does not take arguments\")\n (Exegy))");
    // Checks only that something is raised, not its type or text.
    EXPECT_NE(plinth::test::raised([] { Qst::of_string(""); }), "no exception");
}

TEST(SymbolQuoteSourceType, OrderFormsAndKeys) {
    std::vector<Qst::t> all = {Qst::t::No_quotes, Qst::t::Exegy,  Qst::t::Activ,
                               Qst::t::Mama,      Qst::t::Feedos, Qst::t::Ouch_pricing};
    std::sort(all.begin(), all.end(), [](Qst::t a, Qst::t b) { return Qst::compare(a, b) < 0; });
    const std::vector<Qst::t> sorted = {Qst::t::Activ, Qst::t::Feedos, Qst::t::Ouch_pricing,
                                        Qst::t::Mama,  Qst::t::Exegy,  Qst::t::No_quotes};
    EXPECT_EQ(all, sorted);
    EXPECT_EQ(Qst::Comparable::max(Qst::t::Exegy, Qst::t::No_quotes), Qst::t::No_quotes);
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const Qst::t q = sorted[i];
        EXPECT_EQ(Qst::of_string(Qst::to_string(q)), q);
        EXPECT_EQ(Qst::t_of_sexp(Qst::sexp_of_t(q)), q);
        // The index is the tag: Activ is 0x00 and No_quotes is 0x05, so a value cannot move in the
        // order without its byte moving too.
        EXPECT_EQ(bin_test::dump<Qst::Bin_io>(q), bin_test::Bytes{static_cast<uint8_t>(i)});
    }
    EXPECT_EQ(Qst::to_string(Qst::t::No_quotes), "No_quotes");
    EXPECT_EQ(bin_test::read_failure<Qst::Bin_io>({0x06}),
              "Sum_tag / symbol.Quote_source_type.T.t at 1");
    const std::vector<Qst::t> with_quotes = {Qst::t::Exegy, Qst::t::Mama, Qst::t::Ouch_pricing,
                                             Qst::t::Feedos, Qst::t::Activ};
    // The order counts as well as the members: it is the descending compare order with No_quotes
    // left out.
    EXPECT_EQ(Qst::all_with_quotes(), with_quotes);

    namespace Key = tolvar::Symbol::Normalization::Key;
    // A key is the kind's name with its first letter lowered, a colon, then the symbol unchanged.
    // AB:C keeps its own colon, so only the first colon separates the two parts.
    EXPECT_EQ(Key::to_string(Key::create(Qst::t::Activ, "VOD.L")), "activ:VOD.L");
    EXPECT_EQ(Key::to_string(Key::create(Qst::t::Ouch_pricing, "")), "ouch_pricing:");
    EXPECT_EQ(Key::to_string(Key::create(Qst::t::No_quotes, "AB:C")), "no_quotes:AB:C");
}

}  // namespace
