/*
 * Pins the feeds of the Mama middleware, where a feed is a source together with a transport. The
 * first test fixes the binary tag words and the order of sources, the second the S-expression
 * forms of a source alone, and the third the feed names from which source and transport are both
 * parsed. Several sources can share one written form, so the tests also record which values change
 * on a round trip. Fixnetix sources embed the feed codes of Fixnetix_feed, including their texts
 * and tag bytes.
 */
#include "domain/symbol/source/mama_feed.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/reader.hpp"
#include "domain/symbol/source/mama_feed_bin.hpp"

namespace {

namespace Feed = tolvar::Symbol::Mama::Feed;
namespace Fix = tolvar::Symbol::Fixnetix_feed;

// The inner braces build the pair of dc and exch and the outer ones the standard that holds it;
// the result then converts to the source variant.
Feed::source feed_standard(Feed::fixnetix_dc dc, Fix::t exch) {
    return Feed::fixnetix{Feed::standard{{std::move(dc), std::move(exch)}}};
}
// Holds the text after "tvfix_" whole, for names that do not split into a dc and an exch.
Feed::source feed_unknown(std::string rest) {
    return Feed::fixnetix{Feed::unknown{std::move(rest)}};
}
std::string feed_source_text(const Feed::source& x) {
    return plinth::test::mach(Feed::sexp_of_source(x));
}

TEST(SymbolMamaFeed, TagWordsAndOrderOfSources) {
    // A variant tag is a word of four bytes; uk4 has no payload, so nothing follows it.
    EXPECT_EQ(bin_test::dump<Feed::Fixnetix_dc_bin_io>(Feed::fixnetix_dc(Feed::uk4{})),
              (bin_test::Bytes{0x3D, 0x4A, 0xB2, 0x00}));
    const bin_test::Bytes euro = {0xF9, 0xB8, 0xD9, 0xCA};
    EXPECT_EQ(bin_test::dump<Feed::detail::Bpipe_feed_bin_io>(Feed::bpipe_feed::bpipe_euro), euro);
    // A bpipe feed gives the same four bytes alone and as a source: its tag belongs directly to
    // the source variant, with no wrapping tag in front.
    EXPECT_EQ(
        bin_test::dump<Feed::Source_bin_io>(Feed::of_bpipe_feed(Feed::bpipe_feed::bpipe_euro)),
        euro);
    EXPECT_EQ(bin_test::load<Feed::Source_bin_io>(euro),
              Feed::of_bpipe_feed(Feed::bpipe_feed::bpipe_euro));
    // The nesting is written from the outside in: four bytes each for fixnetix, standard and uk5,
    // then one byte for the exch. That byte is 0x14, or 20, the number of the code Utp.
    const bin_test::Bytes utp = {0x2F, 0x6F, 0xD2, 0xD8, 0x7B, 0x6E, 0xF0,
                                 0xD4, 0x3F, 0x4A, 0xB2, 0x00, 0x14};
    EXPECT_EQ(bin_test::dump<Feed::Source_bin_io>(feed_standard(Feed::uk5{}, Fix::code::Utp)), utp);
    EXPECT_EQ(bin_test::load<Feed::Source_bin_io>(utp), feed_standard(Feed::uk5{}, Fix::code::Utp));
    // The word for standard is valid only inside fixnetix, so it is refused as a source. The
    // position is the start of the word, unlike a one-byte sum tag, which is reported after it has
    // been read.
    EXPECT_EQ(bin_test::read_failure<Feed::Source_bin_io>({0x7B, 0x6E, 0xF0, 0xD4}),
              "Variant / symbol.Mama.Feed.T.source at 0");
    // Two valid words take bytes 0 to 7, and the word at 8 belongs to a bpipe feed where a dc is
    // expected. The failure names the innermost type being read.
    EXPECT_EQ(bin_test::read_failure<Feed::Source_bin_io>(
                  {0x2F, 0x6F, 0xD2, 0xD8, 0x7B, 0x6E, 0xF0, 0xD4, 0xF9, 0xB8, 0xD9, 0xCA}),
              "Variant / symbol.Mama.Feed.T.fixnetix_dc at 8");
    // Neither these sources nor the named ones below are listed in sorted order, so the result
    // depends on compare_source.
    const Feed::source others[] = {
        Feed::other_feed{"zz"}, Feed::currenex{"c"}, Feed::hotspotfx{"h"},
        Feed::fxall{"f"},       feed_unknown("z"),   feed_standard(Feed::uk4{}, Fix::code::Eur)};
    std::vector<Feed::source> all(std::begin(others), std::end(others));
    for (Feed::named n : {Feed::named::nyse_trades, Feed::named::reuters, Feed::named::edgx,
                          Feed::named::nyse_alerts, Feed::named::bats, Feed::named::edga}) {
        all.push_back(Feed::of_named(n));
    }
    all.push_back(Feed::of_bpipe_feed(Feed::bpipe_feed::bpipe_24hr));
    // compare_source is a three-way comparison, while std::sort wants a strict less-than, hence
    // the test against 0.
    std::sort(all.begin(), all.end(), [](const Feed::source& a, const Feed::source& b) {
        return Feed::compare_source(a, b) < 0;
    });
    std::vector<std::string> names;
    for (const Feed::source& x : all) {
        names.push_back(Feed::string_of_source(x));
    }
    // The order is not alphabetical: nyse_trades comes before nyse_alerts. Sources without a
    // payload come first. Among the others the kind decides before the payload, so the fxall "f",
    // the hotspotfx "h" and the currenex "c" appear in that order.
    const std::vector<std::string> expected = {
        "bats",    "edga",          "edgx", "bpipe_24hr", "nyse_trades", "reuters", "nyse_alerts",
        "tvfix_z", "tvfix_uk4_eur", "f",    "h",          "c",           "zz"};
    EXPECT_EQ(names, expected);
}

TEST(SymbolMamaFeed, SourceForms) {
    struct source_case {
        std::string sexp;
        std::string read;  // the read source's S-expression, or the conversion message
        std::string name;  // its middleware name
    };
    const std::string loc = "symbol.Mama.Feed.T.source_of_sexp: ";
    // An atom is a known name or else an other_feed of that text, so "Reuters" and "tvfix_uk5_utp"
    // are kept as they stand; the second becomes a fixnetix source only in list form. Codes are
    // written back by their middleware text, which turns "bats" into "bat". Each error names the
    // reader that refused, so the location changes with the depth of the bad part. Refused rows
    // have an empty name.
    const std::vector<source_case> cases = {
        {"reuters", "reuters", "reuters"},
        {"Reuters", "Reuters", "Reuters"},
        {"currenex", "currenex", "currenex"},
        {"hotspotfx_x", "hotspotfx_x", "hotspotfx_x"},
        {"fxallcurrenex", "fxallcurrenex", "fxallcurrenex"},
        {"fixnetix", "fixnetix", "fixnetix"},
        {"tvfix_uk5_utp", "tvfix_uk5_utp", "tvfix_uk5_utp"},
        {"(fixnetix (standard (uk5 utp)))", "(fixnetix(standard(uk5 utp)))", "tvfix_uk5_utp"},
        {"(fixnetix (standard (UK6 bats)))", "(fixnetix(standard(UK6 bat)))", "tvfix_UK6_bat"},
        {"(fixnetix (unknown \"a b\"))", "(fixnetix(unknown\"a b\"))", "tvfix_a b"},
        {"(other_feed \"a b\")", "\"a b\"", "\"a b\""},
        {"(other_feed \"\")", "\"\"", "\"\""},
        {"(reuters)", loc + "polymorphic variant does not take arguments", ""},
        {"(bpipe_euro)",
         "symbol.Mama.Feed.T.bpipe_feed_of_sexp: polymorphic variant does not take arguments", ""},
        {"(fixnetix (standard ((x) utp)))", "fixnetix_dc_of_sexp: atom expected", ""},
        {"(fixnetix (standard (uk5 (utp))))", "fixnetix_exch_of_sexp: atom expected", ""},
        {"(fixnetix (standard (uk5)))",
         "symbol.Mama.Feed.T.fixnetix_feed_of_sexp: tuple of size 2 expected", ""},
        {"(fixnetix standard)",
         "symbol.Mama.Feed.T.fixnetix_feed_of_sexp: polymorphic variant tag takes an argument", ""},
        {"(currenex (x))", "string_of_sexp: atom needed", ""},
        {"()", loc + "the empty list is an invalid polymorphic variant", ""},
    };
    for (const source_case& c : cases) {
        const parenlib::Sexp::t s = parenlib::Sexp::of_string(c.sexp);
        std::string read;
        std::string name;
        try {
            // If this throws, neither string has been assigned, so name stays empty as the table
            // expects.
            const Feed::source x = Feed::source_of_sexp(s);
            read = feed_source_text(x);
            name = Feed::string_of_source(x);
        } catch (const parenlib::Conv::Of_sexp_error&) {
            // The conversion is run a second time so that the helper can take the message from the
            // exception.
            read = plinth::test::of_sexp_message([&] { Feed::source_of_sexp(s); });
        }
        EXPECT_EQ(read, c.read) << c.sexp;
        EXPECT_EQ(name, c.name) << c.sexp;
    }
    // Payload-carrying sources read back by their text.
    EXPECT_EQ(Feed::source_of_sexp(Feed::sexp_of_source(Feed::currenex{"abc"})),
              Feed::source(Feed::other_feed{"abc"}));
    // An other_feed whose text is a known name comes back as the named source, so the round trip
    // changes the value.
    EXPECT_EQ(Feed::source_of_sexp(Feed::sexp_of_source(Feed::other_feed{"reuters"})),
              Feed::of_named(Feed::named::reuters));
    EXPECT_EQ(Feed::source_of_sexp(parenlib::Sexp::atom("fixnetix")),
              Feed::source(Feed::other_feed{"fixnetix"}));
    // "other_dc" gets no treatment as a tag here; like any unknown word, it becomes the payload.
    EXPECT_EQ(Feed::fixnetix_dc_of_sexp(parenlib::Sexp::atom("other_dc")),
              Feed::fixnetix_dc(Feed::other_dc{"other_dc"}));
    // An other_dc holding "uk4" writes the same name as uk4 itself, so the name cannot tell the
    // two apart.
    EXPECT_EQ(Feed::string_of_source(feed_standard(Feed::other_dc{"uk4"}, Fix::code::Utp)),
              "tvfix_uk4_utp");
}

TEST(SymbolMamaFeed, FeedNamesAndTransports) {
    struct name_case {
        std::string name;
        Feed::source source;
        Feed::transport transport;
        std::string transport_name;
    };
    using tr = Feed::transport;
    // The suffix "_lbm", "_tcp" or "_df" picks the transport, and no suffix means LBM_feedhandler.
    // Only one suffix is taken off, so "x_lbm_tcp" leaves the source "x_lbm". After "tvfix_",
    // exactly two parts make a standard source; "a_b_c" and the empty rest stay unknown. fxall
    // keeps the whole name, its prefix included. A transport name is the feed name plus "_tport",
    // except that DF_feedhandler gives "df" whatever the source.
    const std::vector<name_case> cases = {
        {"tvfix_uk5_utp", feed_standard(Feed::uk5{}, Fix::code::Utp), tr::LBM_feedhandler,
         "tvfix_uk5_utp_tport"},
        {"tvfix_uk4_lseml_tcp", feed_standard(Feed::uk4{}, Fix::code::Lseml), tr::TCP_mamacache,
         "tvfix_uk4_lseml_tcp_tport"},
        {"tvfix_UK6_x", feed_standard(Feed::other_dc{"UK6"}, Fix::Other_mama_source{"x"}),
         tr::LBM_feedhandler, "tvfix_UK6_x_tport"},
        {"arcabook", Feed::of_named(Feed::named::arcabook), tr::LBM_feedhandler, "arcabook_tport"},
        {"fake", Feed::other_feed{"fake"}, tr::LBM_feedhandler, "fake_tport"},
        {"bpipe_euro_lbm", Feed::of_bpipe_feed(Feed::bpipe_feed::bpipe_euro), tr::LBM_mamacache,
         "bpipe_euro_lbm_tport"},
        {"bpipe_24hr_tcp", Feed::of_bpipe_feed(Feed::bpipe_feed::bpipe_24hr), tr::TCP_mamacache,
         "bpipe_24hr_tcp_tport"},
        {"cme_df", Feed::of_named(Feed::named::cme), tr::DF_feedhandler, "df"},
        {"x_lbm_tcp", Feed::other_feed{"x_lbm"}, tr::TCP_mamacache, "x_lbm_tcp_tport"},
        {"tvfix_", feed_unknown(""), tr::LBM_feedhandler, "tvfix__tport"},
        {"tvfix_a_b_c_df", feed_unknown("a_b_c"), tr::DF_feedhandler, "df"},
        {"tvfix", Feed::other_feed{"tvfix"}, tr::LBM_feedhandler, "tvfix_tport"},
        {"fxall_x_tcp", Feed::fxall{"fxall_x"}, tr::TCP_mamacache, "fxall_x_tcp_tport"},
    };
    for (const name_case& c : cases) {
        const Feed::t f = Feed::of_string(c.name);
        EXPECT_EQ(f, (Feed::t{c.source, c.transport})) << c.name;
        EXPECT_EQ(Feed::to_transport_name(f), c.transport_name) << c.name;
        EXPECT_EQ(Feed::t_of_sexp(Feed::sexp_of_t(f)), f) << c.name;
        EXPECT_EQ(Feed::to_string(f), c.name);
        const bin_test::Bytes bytes = bin_test::dump<Feed::Bin_io>(f);
        EXPECT_EQ(bin_test::load<Feed::Bin_io>(bytes), f) << c.name;
        // The transport is written last, as one byte holding its enum value.
        EXPECT_EQ(bytes.back(), static_cast<uint8_t>(c.transport)) << c.name;
    }
    // Names are the middleware's and do not always read back as the feed that wrote them.
    const std::vector<Feed::t> changed = {
        {Feed::other_feed{"x_tcp"}, tr::LBM_feedhandler},
        {feed_unknown("uk5_utp"), tr::LBM_feedhandler},
        {feed_standard(Feed::uk5{}, Fix::Other_mama_source{"ab_cd"}), tr::LBM_feedhandler},
        {Feed::currenex{"abc"}, tr::LBM_feedhandler},
        {Feed::other_feed{""}, tr::LBM_feedhandler},
    };
    // Paired with the list above by index, so entries must be added or moved in both.
    const std::vector<Feed::t> read_back = {
        {Feed::other_feed{"x"}, tr::TCP_mamacache},
        {feed_standard(Feed::uk5{}, Fix::code::Utp), tr::LBM_feedhandler},
        {feed_unknown("uk5_ab_cd"), tr::LBM_feedhandler},
        {Feed::other_feed{"abc"}, tr::LBM_feedhandler},
        {Feed::other_feed{"\"\""}, tr::LBM_feedhandler},
    };
    // Reading the empty name does give the empty source; it is only the written form that does not
    // lead back to it.
    EXPECT_EQ(Feed::of_string(""), (Feed::t{Feed::other_feed{""}, tr::LBM_feedhandler}));
    for (std::size_t i = 0; i < changed.size(); ++i) {
        EXPECT_EQ(Feed::of_string(Feed::to_string(changed[i])), read_back[i]) << i;
    }

    EXPECT_EQ(
        plinth::test::of_sexp_message([] { Feed::t_of_sexp(parenlib::Sexp::of_string("(a)")); }),
        "Sexpable.Of_stringable.t_of_sexp expected an atom, but got a list");
    // As with the feed codes, the first letter of a tag may have either case; "tcp_mamacache"
    // below differs in more letters and is refused.
    EXPECT_EQ(Feed::transport_of_sexp(parenlib::Sexp::atom("tCP_mamacache")), tr::TCP_mamacache);
    const std::string loc = "symbol.Mama.Feed.T.transport_of_sexp: ";
    EXPECT_EQ(plinth::test::of_sexp_message(
                  [] { Feed::transport_of_sexp(parenlib::Sexp::atom("tcp_mamacache")); }),
              loc + "unexpected sum tag");
    EXPECT_EQ(plinth::test::of_sexp_message(
                  [] { Feed::transport_of_sexp(parenlib::Sexp::of_string("(DF_feedhandler)")); }),
              loc + "sum tag does not take arguments");
    // The highest transport used here, DF_feedhandler, is 3, so 4 is already out of range.
    EXPECT_EQ(bin_test::read_failure<Feed::Transport_bin_io>({0x04}),
              "Sum_tag / symbol.Mama.Feed.T.transport at 1");
}

}  // namespace
