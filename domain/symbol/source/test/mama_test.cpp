/*
 * Pins a Mama symbol, written as a feed name, a colon and a symbol text. Reading cuts the text and
 * hands the front part to the feed reader, so the feed's quoting and transport suffixes show up in
 * these results as well. The first test covers reading, refusal and the round trips, and the
 * second the byte layout, the split of the extension, the order and the key. In the bytes and in
 * the order the symbol comes before the feed, the reverse of the text.
 */
#include "domain/symbol/source/mama.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/reader.hpp"
#include "domain/symbol/source/mama_bin.hpp"

namespace {

namespace Mama = tolvar::Symbol::Mama;
namespace Feed = tolvar::Symbol::Mama::Feed;

TEST(SymbolMama, CutAtTheFirstColon) {
    struct mama_case {
        std::string text;
        std::string outcome;  // "<feed name>|<symbol>", or the failure's message
        bool prints_back;
    };
    auto refused = [](const std::string& t) {
        return "Symbol.Mama.of_string: invalid input \"" + t + "\"; must be \"<feed>:<symbol>\"";
    };
    // Later colons belong to the symbol, so "cme:BR:INDZ12" has the symbol "BR:INDZ12". An empty
    // symbol is refused just like a missing colon, but an empty feed name is accepted.
    const std::vector<mama_case> cases = {
        {"bpipe_euro_lbm:VOD LN", "bpipe_euro_lbm|VOD LN", true},
        {"cme:BR:INDZ12", "cme|BR:INDZ12", true},
        {"tvfix_uk5_utp:A.B", "tvfix_uk5_utp|A.B", true},
        // The empty feed name is the other feed of the empty text, written "".
        {":X", "\"\"|X", false},
        // A feed name holding a blank is written quoted, so the text does not print back.
        {"a b:X", "\"a b\"|X", false},
        {"abc", refused("abc"), false},
        {"abc:", refused("abc:"), false},
        {"", refused(""), false},
    };
    for (const mama_case& c : cases) {
        // The lambda ends by throwing the parsed parts as a Failure, so accepted and refused texts
        // both end up as a message. The checks inside it run only for accepted texts.
        const std::string outcome = plinth::test::message_of<parenlib::Failure>([&] {
            const Mama::t x = Mama::of_string(c.text);
            // The S-expression is an atom holding the text, so it can only be checked on rows
            // whose text prints back.
            if (c.prints_back) {
                EXPECT_EQ(Mama::to_string(x), c.text);
                EXPECT_EQ(Mama::t_of_sexp(Mama::sexp_of_t(x)), x);
            }
            // The bytes do not pass through the written name, so even the feeds that print quoted
            // come back unchanged.
            EXPECT_EQ(bin_test::load<Mama::Bin_io>(bin_test::dump<Mama::Bin_io>(x)), x);
            throw parenlib::Failure(Feed::to_string(x.feed) + "|" + x.symbol);
        });
        EXPECT_EQ(outcome, c.outcome) << c.text;
    }
    // The feed holds the empty text itself; the two quote characters in the table above appear
    // only when it is written.
    EXPECT_EQ(Mama::of_string(":X").feed,
              (Feed::t{Feed::other_feed{""}, Feed::transport::LBM_feedhandler}));
    EXPECT_EQ(
        plinth::test::of_sexp_message([] { Mama::t_of_sexp(parenlib::Sexp::of_string("(x)")); }),
        "Mama symbol must be atom, found list");
    // An atom goes on to of_string, so a bad one raises a Failure, while a list is refused earlier
    // as a conversion error.
    EXPECT_EQ(plinth::test::message_of<parenlib::Failure>(
                  [] { Mama::t_of_sexp(parenlib::Sexp::atom("x")); }),
              "Symbol.Mama.of_string: invalid input \"x\"; must be \"<feed>:<symbol>\"");
}

TEST(SymbolMama, BinarySplitOrderAndKey) {
    const Mama::t x = Mama::of_string("cme_df:AB");
    const bin_test::Bytes bytes = bin_test::dump<Mama::Bin_io>(x);
    // The size is 3 for the symbol (length, 'A', 'B'), 4 for the tag word of cme and 1 for the
    // transport. It is an ASSERT because the slice and back() below need those bytes to exist.
    ASSERT_EQ(bytes.size(), 3u + 4u + 1u);
    EXPECT_EQ((bin_test::Bytes(bytes.begin(), bytes.begin() + 3)),
              (bin_test::Bytes{0x02, 'A', 'B'}));
    // 3 is DF_feedhandler, taken from the "_df" suffix.
    EXPECT_EQ(bytes.back(), 3);
    using split_t = std::pair<std::string, std::optional<std::string>>;
    // Only the symbol is split, at its last dot; the dot in the feed name "a.b" has no effect.
    const std::vector<std::pair<std::string, split_t>> splits = {
        {"a:ABC", {"ABC", std::nullopt}},
        {"a.b:ABC.", {"ABC", ""}},
        {"a:.N", {"", "N"}},
        {"a:X.Y.Z", {"X.Y", "Z"}},
    };
    for (const auto& [text, expected] : splits) {
        EXPECT_EQ(Mama::split(Mama::of_string(text)), expected) << text;
        EXPECT_EQ(Mama::extension(Mama::of_string(text)), expected.second) << text;
    }
    // Symbols first, then sources, then transports.
    EXPECT_LT(Mama::compare(Mama::of_string("zz:A"), Mama::of_string("aa:B")), 0);
    EXPECT_LT(Mama::compare(Mama::of_string("bats:A"), Mama::of_string("reuters:A")), 0);
    // Transports go by their enum order, not by the suffix text, where "lbm" would come before
    // "tcp".
    EXPECT_LT(Mama::compare(Mama::of_string("cme_tcp:A"), Mama::of_string("cme_lbm:A")), 0);
    EXPECT_EQ(Mama::compare(Mama::of_string("cme:A"), Mama::of_string("cme:A")), 0);
    // The key keeps the whole text, transport suffix included, so one symbol reached over two
    // transports has two keys.
    EXPECT_EQ(Mama::normalize_key(x),
              (tolvar::Symbol::Normalization::Key::t{tolvar::Symbol::Quote_source_type::t::Mama,
                                                     "cme_df:AB"}));
}

}  // namespace
