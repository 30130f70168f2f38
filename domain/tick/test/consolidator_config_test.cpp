/*
 * Checks the consolidator's configuration in its text and binary forms, together with the rule
 * that a consolidated ric may not also serve as a source. One example element, with its text and
 * bytes written out, is the fixed point for both writers and readers, so that a change of form
 * shows even if reading back still works. The rule is tried through create, create_exn and both
 * readers, which have to agree on the ric they report. The cost of its search is measured by
 * counting hash and equality calls in static counters, which are set to zero before each
 * measurement.
 */
#include "domain/tick/consolidator_config.hpp"

#include <cmath>
#include <exception>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/of_sexp_error.hpp"
#include "base/sexp/core/reader.hpp"
#include "domain/tick/consolidator_config_bin.hpp"

namespace {

namespace C = tolvar::Consolidator;
using Kind = C::Tick_fields::t;
using plinth::test::mach;

tolvar::Symbol::Reuters::t cfg_ric(const char* s) {
    return tolvar::Symbol::Reuters::of_string(s);
}
parenlib::Sexp::t cfg_sexp(const std::string& s) {
    return parenlib::Sexp::of_string(s);
}
// Gives the bare characters with no length before them, so the expected bytes have to spell out
// each length.
bin_test::Bytes cfg_bytes(const std::string& s) {
    return bin_test::Bytes(s.begin(), s.end());
}
bin_test::Bytes cfg_cat(std::vector<bin_test::Bytes> parts) {
    bin_test::Bytes out;
    for (const bin_test::Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// The values are chosen by what they show: 120 seconds is written as 2m, and 0.5 is exact in
// binary, so the price and float writers give the same text for it.
C::Config::element cfg_example_element() {
    return {cfg_ric("ABC.CONS"),
            {{cfg_ric("ABC.P"), Kind::Trades},
             {cfg_ric("ABC.N"), Kind::Prev_close},
             {cfg_ric("ABC.Z"), Kind::Markets}},
            120.0,
            0.5};
}

const char* const cfg_example_text =
    "(((consolidated_ric ABC.CONS)(consolidation((ABC.P Trades)(ABC.N Prev_close)(ABC.Z "
    "Markets)))(staleness 2m)(prev_close_override 0.5)))";

// Put together by hand and not by the writer, so that writer and reader are each checked against
// something outside themselves.
const bin_test::Bytes cfg_example_bytes = cfg_cat({
    {0x01, 0x08},
    cfg_bytes("ABC.CONS"),
    {0x03, 0x05},
    cfg_bytes("ABC.P"),
    {0x05, 0x05},
    cfg_bytes("ABC.N"),
    {0x06, 0x05},
    cfg_bytes("ABC.Z"),
    {0x00},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x5E, 0x40},
    {0x01},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x3F},
});

// Writes the configuration in both forms and reads each back from the fixed value, not from what
// was just written. The stable V1 reader has to accept the same text.
TEST(ConsolidatorConfig, ExampleGoldens) {
    const C::Config::t c = C::Config::create_exn({cfg_example_element()});
    EXPECT_EQ(mach(C::Config::sexp_of_t(c)), cfg_example_text);
    // Checks the expected bytes themselves, so a slip in putting them together shows up before the
    // writer is blamed.
    ASSERT_EQ(cfg_example_bytes.size(), 49u);
    EXPECT_EQ(bin_test::dump<C::Config::Bin_io>(c), cfg_example_bytes);
    EXPECT_EQ(C::Config::t_of_sexp(cfg_sexp(cfg_example_text)), c);
    EXPECT_EQ(bin_test::load<C::Config::Bin_io>(cfg_example_bytes), c);
    EXPECT_EQ(C::Stable::V1::Config::t_of_sexp(cfg_sexp(cfg_example_text)), c);
    EXPECT_EQ(C::Config::elements(c), std::vector<C::Config::element>{cfg_example_element()});
}

// The writer gives the capitalised atom, while the reader also takes a small first letter. The
// bytes are a stored form: if the numbers moved, data written earlier would be read as another
// kind.
TEST(ConsolidatorConfig, KindsAsAtomsAndBytes) {
    struct row {
        Kind kind;
        const char* atom;
        const char* lower;
        uint8_t byte;
    };
    const row rows[] = {
        {Kind::Markets, "Markets", "markets", 0},
        {Kind::Uncrossed_markets, "Uncrossed_markets", "uncrossed_markets", 1},
        {Kind::Uncrossed_and_widened_on_trades_markets, "Uncrossed_and_widened_on_trades_markets",
         "uncrossed_and_widened_on_trades_markets", 2},
        {Kind::Markets_from_book_uncrossing, "Markets_from_book_uncrossing",
         "markets_from_book_uncrossing", 3},
        {Kind::Book, "Book", "book", 4},
        {Kind::Trades, "Trades", "trades", 5},
        {Kind::Prev_close, "Prev_close", "prev_close", 6},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.atom);
        EXPECT_EQ(mach(C::Tick_fields::sexp_of_t(r.kind)), r.atom);
        EXPECT_EQ(C::Tick_fields::t_of_sexp(parenlib::Sexp::atom(r.atom)), r.kind);
        EXPECT_EQ(C::Tick_fields::t_of_sexp(parenlib::Sexp::atom(r.lower)), r.kind);
        EXPECT_EQ(bin_test::dump<C::Tick_fields::Bin_io>(r.kind), bin_test::Bytes{r.byte});
        EXPECT_EQ(bin_test::load<C::Tick_fields::Bin_io>({r.byte}), r.kind);
    }
    // The seven kinds use 0 to 6, so 7 is the first byte refused. The error gives the position
    // after the byte, here 1.
    EXPECT_EQ(bin_test::read_failure<C::Tick_fields::Bin_io>({7}),
              "Sum_tag / consolidator.Stable.V1.Tick_fields.t at 1");
}

// Covers the shapes that are not a plain known atom: a known tag in a list, an empty list, a list
// within a list and an unknown atom. The messages name the stable V1 form although the reader is
// called through C::Tick_fields.
TEST(ConsolidatorConfig, KindReaderFailures) {
    struct row {
        const char* input;
        const char* message;
    };
    const row rows[] = {
        {"(Trades)",
         "consolidator.Stable.V1.Tick_fields.t_of_sexp: sum tag does not take arguments"},
        {"()", "consolidator.Stable.V1.Tick_fields.t_of_sexp: the empty list is an invalid sum"},
        {"((Trades))",
         "consolidator.Stable.V1.Tick_fields.t_of_sexp: a nested list is an invalid sum"},
        {"Quotes", "consolidator.Stable.V1.Tick_fields.t_of_sexp: unexpected sum tag"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.input);
        EXPECT_EQ(
            plinth::test::of_sexp_message([&] { C::Tick_fields::t_of_sexp(cfg_sexp(r.input)); }),
            r.message);
    }
}

TEST(ConsolidatorConfig, SourcePairsOfAnotherSizeNameTheirForm) {
    // Three items where a pair is expected. Each reader names itself in the error, unlike the kind
    // reader, which gives the stable name either way.
    const parenlib::Sexp::t bad = cfg_sexp("((ABC.P Trades extra))");
    EXPECT_EQ(plinth::test::of_sexp_message([&] { C::Consolidation::t_of_sexp(bad); }),
              "consolidator.Consolidation.t_of_sexp: tuple of size 2 expected");
    EXPECT_EQ(plinth::test::of_sexp_message([&] { C::Stable::V1::Consolidation::t_of_sexp(bad); }),
              "consolidator.Stable.V1.Consolidation.t_of_sexp: tuple of size 2 expected");
    // The quotes keep the leading space in the atom. The ric's own check then refuses it, and its
    // message comes through without the name of a form.
    EXPECT_EQ(plinth::test::of_sexp_message(
                  [&] { C::Consolidation::t_of_sexp(cfg_sexp("((\" ABC\" Trades))")); }),
              "' ABC' is not a valid identifier because it has whitespace on the edge");
}

// An empty override is left out of the text altogether, but in the binary form it still takes its
// one byte, a final 0.
TEST(ConsolidatorConfig, ElementWithoutOverride) {
    C::Config::element e = cfg_example_element();
    e.prev_close_override.reset();
    const char* text =
        "((consolidated_ric ABC.CONS)(consolidation((ABC.P Trades)(ABC.N Prev_close)(ABC.Z "
        "Markets)))(staleness 2m))";
    EXPECT_EQ(mach(C::Config::sexp_of_element(e)), text);
    EXPECT_EQ(mach(C::Stable::V1::Config::Element::sexp_of_t(e)), text);
    EXPECT_EQ(C::Config::element_of_sexp(cfg_sexp(text)), e);
    EXPECT_EQ(C::Stable::V1::Config::Element::t_of_sexp(cfg_sexp(text)), e);
    const bin_test::Bytes bytes = bin_test::dump<C::Config::Element_bin_io>(e);
    // Asserted because calling back() on an empty vector is undefined.
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.back(), 0x00);
    // This is the 49 bytes of the example less the one for the list's count and the eight of the
    // override's value.
    EXPECT_EQ(bytes.size(), 40u);
    EXPECT_EQ(bin_test::load<C::Config::Element_bin_io>(bytes), e);
}

// The same text is given to both readers, and each names itself in the error, so the two can be
// told apart in a message.
TEST(ConsolidatorConfig, ElementRecordErrorsNameTheirForm) {
    const parenlib::Sexp::t no_staleness = cfg_sexp("((consolidated_ric A)(consolidation()))");
    EXPECT_EQ(plinth::test::of_sexp_message([&] { C::Config::element_of_sexp(no_staleness); }),
              "consolidator.Config.element_of_sexp: the following record elements were "
              "undefined: staleness");
    EXPECT_EQ(plinth::test::of_sexp_message(
                  [&] { C::Stable::V1::Config::Element::t_of_sexp(no_staleness); }),
              "consolidator.Stable.V1.Config.Element.t_of_sexp: the following record elements "
              "were undefined: staleness");
}

TEST(ConsolidatorConfig, OverrideWrittenAsPriceOrFloat) {
    C::Config::element e = cfg_example_element();
    // 0.1 has no exact binary form, so the two writers part here: the plain one gives the short
    // price, the stable one twenty decimals of the nearest double. With 0.5 no difference would
    // show.
    e.prev_close_override = 0.1;
    e.consolidation.clear();
    EXPECT_EQ(mach(C::Config::sexp_of_element(e)),
              "((consolidated_ric ABC.CONS)(consolidation())(staleness 2m)(prev_close_override "
              "0.1))");
    EXPECT_EQ(mach(C::Stable::V1::Config::Element::sexp_of_t(e)),
              "((consolidated_ric ABC.CONS)(consolidation())(staleness 2m)(prev_close_override "
              "0.10000000000000000555))");

    const std::string nan_text =
        "((consolidated_ric A)(consolidation())(staleness 1s)(prev_close_override nan))";
    // Asks just that something is raised, whatever its text. The price reader refuses nan, while
    // the float reader of the stable form takes it.
    EXPECT_NE(plinth::test::raised([&] { C::Config::element_of_sexp(cfg_sexp(nan_text)); }),
              "no exception");
    EXPECT_TRUE(std::isnan(
        *C::Stable::V1::Config::Element::t_of_sexp(cfg_sexp(nan_text)).prev_close_override));
    // A whole configuration reads its elements through the stable form, so a nan refused by
    // element_of_sexp is accepted here.
    const C::Config::t c = C::Config::t_of_sexp(cfg_sexp("(" + nan_text + ")"));
    EXPECT_TRUE(std::isnan(*C::Config::elements(c).at(0).prev_close_override));
}

// No elements is a valid configuration, written as an empty list and as a single zero count.
TEST(ConsolidatorConfig, EmptyConfiguration) {
    const C::Config::t c = C::Config::create_exn({});
    EXPECT_EQ(mach(C::Config::sexp_of_t(c)), "()");
    EXPECT_EQ(bin_test::dump<C::Config::Bin_io>(c), bin_test::Bytes{0x00});
    EXPECT_EQ(bin_test::load<C::Config::Bin_io>({0x00}), c);
    EXPECT_EQ(C::Config::t_of_sexp(cfg_sexp("()")), c);
}

// The rule looks at names alone, so staleness and override are fixed here.
C::Config::element cfg_element(const char* ric, C::Consolidation::t sources) {
    return {cfg_ric(ric), std::move(sources), 1.0, std::nullopt};
}

// A source is bad if it is the consolidated ric of any element: its own, an earlier one or a later
// one. The first bad source is reported, going through the elements in order and through the pairs
// within each. Where A.C lists A.P and B.C while B.C lists A.C, both rics are bad and B.C is
// named, as it stands in the first element. Repeated rics and repeated sources are accepted.
TEST(ConsolidatorConfig, RuleFindsFirstSourceThatIsConsolidated) {
    struct row {
        const char* what;
        std::vector<C::Config::element> elements;
        const char* bad;  // nullptr: accepted
    };
    const std::vector<row> rows = {
        {"own ric as a source", {cfg_element("A.C", {{cfg_ric("A.C"), Kind::Book}})}, "A.C"},
        {"another element's ric",
         {cfg_element("A.C", {{cfg_ric("A.P"), Kind::Trades}}),
          cfg_element("B.C", {{cfg_ric("A.C"), Kind::Markets}})},
         "A.C"},
        {"a later element's ric",
         {cfg_element("A.C", {{cfg_ric("B.C"), Kind::Markets}}),
          cfg_element("B.C", {{cfg_ric("B.P"), Kind::Markets}})},
         "B.C"},
        {"element order first, then pair order",
         {cfg_element("A.C", {{cfg_ric("A.P"), Kind::Trades}, {cfg_ric("B.C"), Kind::Book}}),
          cfg_element("B.C", {{cfg_ric("A.C"), Kind::Markets}})},
         "B.C"},
        {"two elements with one ric",
         {cfg_element("A.C", {{cfg_ric("A.P"), Kind::Trades}}),
          cfg_element("A.C", {{cfg_ric("A.Q"), Kind::Trades}})},
         nullptr},
        {"no sources", {cfg_element("A.C", {})}, nullptr},
        {"a source twice",
         {cfg_element("A.C", {{cfg_ric("A.P"), Kind::Trades}, {cfg_ric("A.P"), Kind::Trades}})},
         nullptr},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const auto created = C::Config::create(r.elements);
        // Written from the bare list of elements, because a refused list cannot become a
        // configuration whose writer could be used.
        const std::string sexp_text = mach(
            parenlib::Conv::sexp_of_list(C::Stable::V1::Config::Element::sexp_of_t, r.elements));
        if (r.bad == nullptr) {
            ASSERT_TRUE(created.is_ok());
            EXPECT_EQ(C::Config::elements(created.ok_value()), r.elements);
            EXPECT_EQ(C::Config::t_of_sexp(cfg_sexp(sexp_text)), created.ok_value());
            // The checks below are for refused rows and would dereference the null ric.
            continue;
        }
        ASSERT_TRUE(created.is_error());
        EXPECT_EQ(created.error_value(), cfg_ric(r.bad));
        const std::string message =
            std::string(r.bad) + " used as both consolidated_ric and consolidation element";
        // The same message is expected from create_exn as a Failure and from the text reader as an
        // of_sexp error.
        EXPECT_EQ(
            plinth::test::message_of<parenlib::Failure>([&] { C::Config::create_exn(r.elements); }),
            message);
        EXPECT_EQ(plinth::test::of_sexp_message([&] { C::Config::t_of_sexp(cfg_sexp(sexp_text)); }),
                  message);
        // The binary reader lets the rule's Failure through, not wrapped in a read error.
        bin_test::Bytes bytes =
            bin_test::dump<wirepack::Binable::S<std::vector<C::Config::element>>>(r.elements);
        EXPECT_EQ(plinth::test::message_of<parenlib::Failure>(
                      [&] { bin_test::load<C::Config::Bin_io>(bytes); }),
                  message);
    }
}

// Hash and equality calls of the rule's search. It used to compare every source with every
// consolidated RIC: 2,000 elements of two sources each took 8,000,000 comparisons.
struct cfg_counted_hash {
    // Static, so that calls are counted over all copies of the functor that the search makes, and
    // can be read after it has returned.
    static inline int64_t calls = 0;
    std::size_t operator()(std::string_view s) const {
        ++calls;
        return std::hash<std::string_view>()(s);
    }
};
struct cfg_counted_eq {
    // Counted apart from the hashes, since a search that compares each source with each ric would
    // show up here and not there.
    static inline int64_t calls = 0;
    bool operator()(std::string_view a, std::string_view b) const {
        ++calls;
        return a == b;
    }
};

// With 2,000 elements of two sources there are 2,000 rics and 4,000 sources, so one hash each
// makes 6,000, which is the bound 3 * n.
TEST(ConsolidatorConfig, RuleSearchIsLinear) {
    constexpr int n = 2000;
    const auto ric = [](const char* prefix, int i) {
        return cfg_ric((prefix + std::to_string(i)).c_str());
    };
    std::vector<C::Config::element> elements;
    for (int i = 0; i < n; ++i) {
        elements.push_back(
            cfg_element(("C" + std::to_string(i)).c_str(),
                        {{ric("P", i), Kind::Trades}, {ric("Q", i), Kind::Markets}}));
    }
    struct row {
        const char* what;
        const char* last_source;  // replaces the last element's last source
        const char* bad;          // nullptr: accepted
    };
    // The second row puts the bad ric where it is found last, so the search has to go through all
    // the sources before it can answer.
    const row rows[] = {
        {"no source is consolidated", "Q1999", nullptr},
        {"the very last source is the first element's ric", "C0", "C0"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // Both rows change the same element in place. The first writes the name that is already
        // there.
        elements.back().consolidation.back().first = cfg_ric(r.last_source);
        // The counters outlive a row, so without this the second would also be charged with the
        // calls of the first.
        cfg_counted_hash::calls = 0;
        cfg_counted_eq::calls = 0;
        const tolvar::Symbol::Reuters::t* bad =
            C::detail::find_bad_ric<cfg_counted_hash, cfg_counted_eq>(elements);
        // A null pointer means that no source is consolidated, and is compared as an empty string.
        EXPECT_EQ(bad ? bad->text() : "", r.bad ? r.bad : "");
        // One hash per consolidated ric and per source; equality only on a matching hash (and
        // in a small set's scan).
        EXPECT_LE(cfg_counted_hash::calls, 3 * n);
        EXPECT_LE(cfg_counted_eq::calls, 3 * n);
        // The counted search and create have to reach the same verdict on these elements.
        EXPECT_EQ(C::Config::create(elements).is_ok(), r.bad == nullptr);
    }
}

TEST(ConsolidatorConfig, MalformedElementIsReportedWithTheWholeConfiguration) {
    const parenlib::Sexp::t whole = cfg_sexp("(((consolidated_ric A)(consolidation())))");
    try {
        C::Config::t_of_sexp(whole);
        // Without this the test would pass if the reader accepted the text, since the checks stand
        // in the catch block.
        FAIL() << "no exception";
    } catch (const parenlib::Conv::Of_sexp_error& e) {
        // Asks for the very node that was passed in, not an equal one: the outer error points at
        // the whole configuration and the inner one tells what was wrong with the element.
        EXPECT_TRUE(e.sexp().same_node(whole));
        // The inner error is held as an exception pointer, so it is thrown again for the helper to
        // catch and read.
        EXPECT_EQ(plinth::test::of_sexp_message([&] { std::rethrow_exception(e.inner()); }),
                  "consolidator.Stable.V1.Config.Element.t_of_sexp: the following record "
                  "elements were undefined: staleness");
    }
}

TEST(ConsolidatorConfig, BinaryKindOutOfRange) {
    // A copy of the valid example with one byte changed, so nothing but the kind can make the
    // reader fail. Position 18 is one past the changed byte.
    bin_test::Bytes bytes = cfg_example_bytes;
    bytes[17] = 0x07;  // the kind of the first source; the error points after it
    EXPECT_EQ(bin_test::read_failure<C::Config::Bin_io>(bytes),
              "Sum_tag / consolidator.Stable.V1.Tick_fields.t at 18");
}

TEST(ConsolidatorConfig, ErrorRendering) {
    // The message holds a space and is therefore quoted, and the compact form puts no space
    // between the name and the quote.
    EXPECT_EQ(plinth::test::raised([] { throw C::Consolidator_error("no node"); }),
              "(consolidator.Consolidator_error\"no node\")");
}

}  // namespace
