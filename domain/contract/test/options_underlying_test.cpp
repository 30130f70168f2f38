/*
 * Pins down the text form, the bytes, the order and the risk pricing symbol of option underlyings,
 * with plain strings as symbols. Text comes in through underlying_read and goes out through
 * underlying_text, so expectations compare short strings instead of variant internals. Failures
 * are compared by their full message, type path included, which shows whether the outer type or a
 * nested one refused the input. The tests share no mutable state and can run in any order.
 */
#include "domain/contract/options_underlying.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/reader.hpp"
#include "domain/contract/options_underlying_bin.hpp"
#include "domain/contract/test/options_test_symbol.hpp"

namespace {

namespace Underlying = tolvar::Options::Underlying;
namespace Index = tolvar::Options::Underlying::Index;
using underlying_sym = options_test::symbol;
using underlying = Underlying::t<underlying_sym>;

// The text is parsed before it is converted, so it must be a well-formed S-expression; a
// conversion failure leaves here as an exception for the caller to catch.
underlying underlying_read(const std::string& text) {
    return Underlying::t_of_sexp<underlying_sym>(parenlib::Sexp::of_string(text));
}
// The printed form has no space next to a parenthesis, which is why expected texts read
// "(Index((index KOSPI)...".
std::string underlying_text(const underlying& u) {
    return plinth::test::mach(Underlying::sexp_of_t<underlying_sym>(u));
}

// Walks through the index names one by one, then checks what the reader refuses and how the values
// sort.
TEST(OptionsUnderlying, IndexForms) {
    struct index_case {
        Index::t i;
        std::string text;
        // The name with only its first letter in lower case, the one alternative spelling the
        // reader takes.
        std::string lowered;
    };
    // Expected binary tag. It goes up by one per row, so the rows must stay in constructor order:
    // VIX 0, KOSPI 1, TAIEX 2, NIFTY 3.
    uint8_t byte = 0;
    for (const index_case& c : std::vector<index_case>{{Index::t::VIX, "VIX", "vIX"},
                                                       {Index::t::KOSPI, "KOSPI", "kOSPI"},
                                                       {Index::t::TAIEX, "TAIEX", "tAIEX"},
                                                       {Index::t::NIFTY, "NIFTY", "nIFTY"}}) {
        EXPECT_EQ(Index::detail::to_string(c.i), c.text);
        EXPECT_EQ(Index::detail::of_string(c.lowered), c.i);
        EXPECT_EQ(bin_test::dump<Index::Bin_io>(c.i), bin_test::Bytes{byte});
        // The inner T is the module: the same readers, writers and binary form.
        EXPECT_EQ(Index::T::t_of_sexp(parenlib::Sexp::of_string(c.lowered)), c.i);
        EXPECT_EQ(plinth::test::mach(Index::T::sexp_of_t(c.i)), c.text);
        EXPECT_EQ(bin_test::load<Index::T::Bin_io>({byte}), c.i);
        ++byte;
    }
    // Case is loosened for the first letter alone: "vix" and "Vix" both fail because the later
    // letters differ from "VIX".
    for (const std::string text : {"vix", "Vix", "Kospi"}) {
        EXPECT_EQ(plinth::test::of_sexp_message(
                      [&] { Index::t_of_sexp(parenlib::Sexp::of_string(text)); }),
                  "options.Underlying.Index.T.t_of_sexp: unexpected sum tag");
    }
    // The name is known here but wrapped in a list, which gives a different failure from an
    // unknown name.
    EXPECT_EQ(
        plinth::test::of_sexp_message([] { Index::t_of_sexp(parenlib::Sexp::of_string("(VIX)")); }),
        "options.Underlying.Index.T.t_of_sexp: sum tag does not take arguments");
    // Tags 0 to 3 are taken, so 4 is the first bad one. The reported position is 1 because the tag
    // byte has already been consumed.
    EXPECT_EQ(bin_test::read_failure<Index::Bin_io>({4}),
              "Sum_tag / options.Underlying.Index.T.t at 1");
    // Declaration order decides, not spelling: alphabetically KOSPI would come before VIX, and
    // NIFTY before TAIEX.
    EXPECT_LT(Index::compare(Index::t::VIX, Index::t::KOSPI), 0);
    EXPECT_GT(Index::T::compare(Index::t::NIFTY, Index::t::TAIEX), 0);
}

TEST(OptionsUnderlying, Reading) {
    // A lower-case first letter is accepted on input, but the writer gives back the capitalised
    // name.
    EXPECT_EQ(underlying_text(underlying_read("(unspecified X)")), "(Unspecified X)");
    EXPECT_EQ(underlying_text(underlying_read("(domestic_equity IBM)")), "(Domestic_equity IBM)");
    EXPECT_EQ(underlying_text(underlying_read("(Foreign_equity BP)")), "(Foreign_equity BP)");
    const underlying kospi = underlying_read("(index ((index KOSPI) (risk_pricing_symbol X)))");
    EXPECT_EQ(underlying_text(kospi), "(Index((index KOSPI)(risk_pricing_symbol X)))");
    EXPECT_EQ(Underlying::compare<underlying_sym>(
                  kospi, Underlying::index<underlying_sym>(Index::t::KOSPI, "X")),
              0);

    // An input that must be refused, with the exact message expected for it.
    struct underlying_error_case {
        std::string text;
        std::string message;
    };
    // The first six rows fail on the underlying itself: missing, too few or too many arguments, an
    // unknown name, then shapes that are no constructor at all. The last two get past the outer
    // constructor, so their messages name Index.T and Index_info instead.
    const std::vector<underlying_error_case> cases = {
        {"Unspecified", "options.Underlying.t_of_sexp: sum tag must be a structured value"},
        {"(Unspecified)",
         "options.Underlying.t_of_sexp: sum tag \"Unspecified\" has incorrect number of "
         "arguments"},
        {"(Unspecified X Y)",
         "options.Underlying.t_of_sexp: sum tag \"Unspecified\" has incorrect number of "
         "arguments"},
        {"(Equity X)", "options.Underlying.t_of_sexp: unexpected sum tag"},
        {"()", "options.Underlying.t_of_sexp: the empty list is an invalid sum"},
        {"((Index) X)", "options.Underlying.t_of_sexp: a nested list is an invalid sum"},
        {"(Index ((index vix) (risk_pricing_symbol X)))",
         "options.Underlying.Index.T.t_of_sexp: unexpected sum tag"},
        {"(Index ((index VIX)))",
         "options.Underlying.Index_info.t_of_sexp: the following record elements were "
         "undefined: risk_pricing_symbol"},
    };
    // The input is streamed into the assertion so that a failing row can be told from the others.
    for (const underlying_error_case& c : cases) {
        EXPECT_EQ(plinth::test::of_sexp_message([&] { underlying_read(c.text); }), c.message)
            << c.text;
    }
}

TEST(OptionsUnderlying, Bytes) {
    using B = Underlying::Bin_io<underlying_sym>;
    // The first 2 is the tag of Index, the second 2 is TAIEX within it, then come the string's
    // length 1 and its character.
    EXPECT_EQ(bin_test::dump<B>(Underlying::index<underlying_sym>(Index::t::TAIEX, "S")),
              (bin_test::Bytes{2, 2, 1, 'S'}));
    EXPECT_EQ(bin_test::dump<B>(Underlying::domestic_equity<underlying_sym>("AB")),
              (bin_test::Bytes{0, 2, 'A', 'B'}));
    EXPECT_EQ(bin_test::dump<B>(Underlying::unspecified<underlying_sym>("Z")),
              (bin_test::Bytes{3, 1, 'Z'}));
    // Foreign_equity and NIFTY have no bytes spelled out above, so they are checked by a round
    // trip instead.
    for (const underlying& u : {Underlying::foreign_equity<underlying_sym>("BP"),
                                Underlying::index<underlying_sym>(Index::t::NIFTY, "N")}) {
        EXPECT_EQ(Underlying::compare<underlying_sym>(bin_test::load<B>(bin_test::dump<B>(u)), u),
                  0);
        // The announced size must equal the bytes really written. Both values take 4: tag, length
        // and two characters for "BP"; tag, index, length and one character for "N".
        EXPECT_EQ(B::bin_size_t(u), static_cast<int64_t>(bin_test::dump<B>(u).size()));
    }
    EXPECT_EQ(bin_test::read_failure<B>({4, 1, 'S'}), "Sum_tag / options.Underlying.t at 1");
    // The outer tag 2 is valid, so reading goes on into the index and fails there, one byte later
    // than in the case above.
    EXPECT_EQ(bin_test::read_failure<B>({2, 4, 1, 'S'}),
              "Sum_tag / options.Underlying.Index.T.t at 2");
}

TEST(OptionsUnderlying, OrderRiskPricingAndMap) {
    const underlying vix_z = Underlying::index<underlying_sym>(Index::t::VIX, "Z");
    const underlying kospi_a = Underlying::index<underlying_sym>(Index::t::KOSPI, "A");
    // Within Index the index is compared before the symbol: VIX precedes KOSPI although "Z" sorts
    // after "A".
    EXPECT_LT(Underlying::compare<underlying_sym>(vix_z, kospi_a), 0);
    // The constructor outranks its contents, so even "ZZZ" as a foreign equity sorts before an
    // index.
    EXPECT_LT(Underlying::compare<underlying_sym>(Underlying::foreign_equity<underlying_sym>("ZZZ"),
                                                  vix_z),
              0);
    EXPECT_GT(Underlying::compare<underlying_sym>(Underlying::unspecified<underlying_sym>("A"),
                                                  Underlying::domestic_equity<underlying_sym>("Z")),
              0);
    // Only with equal constructors does the symbol's own compare decide.
    EXPECT_LT(Underlying::compare<underlying_sym>(Underlying::domestic_equity<underlying_sym>("A"),
                                                  Underlying::domestic_equity<underlying_sym>("B")),
              0);
    EXPECT_EQ(Underlying::compare<underlying_sym>(vix_z, vix_z), 0);

    const auto nifty = Underlying::risk_pricing_symbol<underlying_sym>(
        Underlying::index<underlying_sym>(Index::t::NIFTY, "S"));
    ASSERT_TRUE(nifty.is_ok());
    EXPECT_EQ(nifty.ok_value(), "S");
    const auto foreign = Underlying::risk_pricing_symbol<underlying_sym>(
        Underlying::foreign_equity<underlying_sym>("BP"));
    ASSERT_TRUE(foreign.is_ok());
    EXPECT_EQ(foreign.ok_value(), "BP");
    // An unspecified underlying yields an error value rather than an exception, although it does
    // carry a symbol.
    const auto unspecified = Underlying::risk_pricing_symbol<underlying_sym>(
        Underlying::unspecified<underlying_sym>("X"));
    ASSERT_FALSE(unspecified.is_ok());
    EXPECT_EQ(plinth::Error::to_string_hum(unspecified.error_value()),
              "can't generate risk pricing symbol for unspecified underlying");

    // Counts the calls to show that the mapping function runs exactly once for the single symbol
    // held.
    int calls = 0;
    const auto mapped =
        Underlying::detail::map<options_test::number_symbol>(kospi_a, [&](const std::string& s) {
            ++calls;
            // "A" has length 1, so the mapped symbol is 1 + 41 = 42, the number expected in the
            // text below.
            return static_cast<int64_t>(s.size() + 41);
        });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(plinth::test::mach(Underlying::sexp_of_t<options_test::number_symbol>(mapped)),
              "(Index((index KOSPI)(risk_pricing_symbol 42)))");
}

}  // namespace
