/*
 * Checks the three normalization tables against sample keys, each with the number of the first
 * strict entry that should match and the rule it should give. One test runs every sample through
 * all three tables; the other checks what the larger tables add and that the entries they share
 * are the same objects. Entry numbers are positions, so inserting an entry in the strict table
 * shifts the expected numbers after it, along with the table sizes.
 */
#include "domain/feed/normalization_tables.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/utility/blang.hpp"

namespace {

namespace Tables = tolvar::Normalization_tables;
namespace Table = tolvar::Symbol::Normalization::Table;
namespace Rule = tolvar::Symbol::Normalization::Rule;
using Qst = tolvar::Symbol::Quote_source_type::t;
using Flat = tolvar::Symbol::Kind::Flat::t;

// A key, the entry that takes it in `strict` (counted from 1, 0 for none) and that entry's
// rule.
struct tables_case {
    Flat kind;
    Qst source;
    std::string text;
    int entry;
    // A row that omits the rule expects the default one, unless `entry` is 0, where no rule is
    // expected and this value goes unread.
    Rule::t rule = Rule::default_;
};

// Repeats the first-match search by hand because `Table::lookup` yields a rule, not a position.
// The index is shifted by one, so a hit at i = 1 is entry 2 and 0 stays free for a miss.
int tables_first_entry(const Table::t& table, const tables_case& c) {
    const tolvar::Symbol::Normalization::Key::t key{c.source, c.text};
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (Table::detail::matches(table[i].pattern, c.kind, key)) {
            return static_cast<int>(i) + 1;
        }
    }
    return 0;
}

// Rules are compared as printed text; "none" keeps a miss apart from a match that gives the
// default rule.
std::string tables_rule_text(const std::optional<Rule::t>& r) {
    return r ? plinth::test::mach(Rule::sexp_of_t(*r)) : "none";
}

// An absent multiplier becomes `No_normalization`, not a multiplier of 1: `tables_rule(100,
// std::nullopt)` is a market multiplier of 100, no book normalization and no price.
Rule::t tables_rule(std::optional<int64_t> market, std::optional<int64_t> book,
                    std::optional<double> price = std::nullopt) {
    auto of = [](std::optional<int64_t> m) -> Rule::action {
        if (m) {
            return Rule::Multiplier{*m};
        }
        return Rule::No_normalization{};
    };
    return {of(market), of(book), price};
}

const Rule::t tables_canada{Rule::Canada_multiplier{}, Rule::No_normalization{}, std::nullopt};

// The key's text under the middleware's transports; `feed` ends before the colon.
std::vector<std::string> tables_under_transports(const std::string& feed, const std::string& sym) {
    return {feed + ":" + sym, feed + "_tcp:" + sym, feed + "_lbm:" + sym, feed + "_df:" + sym};
}

// Groups in table order; the last case of each misses its group and every other entry.
std::vector<std::vector<tables_case>> tables_groups() {
    const Rule::t cent = tables_rule(std::nullopt, std::nullopt, 0.01);
    std::vector<tables_case> futures = {
        {Flat::Future, Qst::Mama, "bpipe_24hr:HOZ2.eNYM", 2, cent},
        {Flat::Future, Qst::Mama, "bpipe_24hr:HOZ2.cNYM", 2, cent},
        {Flat::Future_spread, Qst::Mama, "bpipe_24hr:HOZ2HOH3.NYM", 2, cent},
        {Flat::Future, Qst::Activ, "HO/12Z.NXG", 3},
        {Flat::Future_spread, Qst::Activ, "HO/12Z-13F.NXG", 3},
        {Flat::Future, Qst::Mama, "cme:HOZ2.MA", 4},
        {Flat::Future_spread, Qst::Mama, "cme_df:HOZ2-HOH3", 4},
        {Flat::Future, Qst::Exegy, "US:NY:HOZ2", 5},
        {Flat::Future, Qst::Mama, "bpipe_24hr:C__Z2.CBT", 11},
        {Flat::Future, Qst::Mama, "bpipe_24hr:C_Z2.CBT", 11},
        {Flat::Future, Qst::Activ, "HG/12Z.CX*", 19},
        {Flat::Future, Qst::Mama, "bpipe_24hr:JYZ2.CME", 23,
         tables_rule(std::nullopt, std::nullopt, 0.0001)},
        {Flat::Future, Qst::Exegy, "EU:IY:BRN FMZ0012!", 32},
        {Flat::Future_spread, Qst::Exegy, "US:IY:SB  FMZ0012-SB  FMH0013", 32},
        {Flat::Future, Qst::Exegy, "US:LY:CFMFS123400000F", 32},
        {Flat::Future, Qst::Feedos, "XEUR@FDAX1234", 32},
        {Flat::Future, Qst::Feedos, "XLIF@LFZ__123400000F", 32},
        {Flat::Future, Qst::Exegy, "IT:MY:FIB12L", 32},
        {Flat::Future, Qst::Mama, "cme:KEZ2.K", 35},
        {Flat::Future, Qst::Exegy, "BR:BY:INDZ12", 40},
        {Flat::Future, Qst::Mama, "bpipe_asia:PTZ2.MSE", 41},
        {Flat::Future, Qst::Feedos, "XEUR@ABC1234", 45},
        {Flat::Commodity, Qst::Mama, "bpipe_asia:AU.SHGD", 46},
        {Flat::Commodity, Qst::Mama, "bpipe_24hr:LMCADS03.LME", 48},
        {Flat::Currency, Qst::Mama, "bpipe_24hr:USD3M.CMPN", 49},
        {Flat::Future, Qst::Mama, "bpipe_24hr:QQZ2.CBT", 50},
        {Flat::Future, Qst::Mama, "bpipe_euro:QQZ2.EOP1", 50},
        {Flat::Future, Qst::Mama, "bpipe_24hr_xyz:HOZ2.NYM", 0, Rule::default_},
    };
    // The transports of the feed, and no other suffix.
    for (const std::string& text : tables_under_transports("bpipe_24hr", "HOZ2.NYM")) {
        // Inserted at the front so that the group's miss stays the last row, where the test looks
        // for it. All four spellings must land on entry 2, while the `_xyz` row must match
        // nothing.
        futures.insert(futures.begin(), {Flat::Future, Qst::Mama, text, 2, cent});
    }
    const Rule::t hundred = tables_rule(100, std::nullopt);
    const Rule::t both = tables_rule(100, 100);
    // Rows pin the order of entries as well as the match: `C_Z2.CBT` belongs to entry 11, while
    // the similar `QQZ2.CBT` gets as far as 50. Kind matters as much as text: `ebs_live:EUR/USD`
    // is entry 1 as an index and 75 as a currency. A new group must end with its miss and raise
    // the count the test asserts.
    return {
        {{Flat::Index, Qst::Activ, "ANY", 1},
         {Flat::Index, Qst::Mama, "ebs_live:EUR/USD", 1},
         {Flat::Index_option, Qst::Exegy, "ANY", 0}},
        futures,
        {{Flat::Domestic_equity, Qst::Activ, "X.OB-1", 51},
         {Flat::Domestic_equity, Qst::Activ, "IBM.", 52, hundred},
         {Flat::Domestic_equity, Qst::Activ, "IBM.QO:", 52, hundred},
         {Flat::Domestic_equity, Qst::Activ, "IBM.PS", 53},
         {Flat::Domestic_equity, Qst::Activ, "VOD.N", 54, both},
         {Flat::Domestic_equity_option, Qst::Activ, "IBM/A/B.W", 55},
         {Flat::Domestic_equity_option, Qst::Activ, "IBM1/X12.C2", 55},
         {Flat::Foreign_equity, Qst::Activ, "SONY.T", 56},
         {Flat::Foreign_equity, Qst::Activ, "RY.TO", 57, tables_canada},
         {Flat::Domestic_equity, Qst::Activ, "VOD", 0}},
        {{Flat::Index_option, Qst::Mama, "bpipe_euro_tcp:OKS2K_12/20/13_P1,200.EUX", 58},
         {Flat::Index_option, Qst::Mama, "bpipe_euro:OKS2K_12/20/13_X1,200.EUX", 0}},
        {{Flat::Currency, Qst::Mama, "reuters:EUR=", 59},
         {Flat::Foreign_equity, Qst::Mama, "reuters_lbm:VOD.IS", 60},
         {Flat::Foreign_equity, Qst::Mama, "reuters:VOD.L", 0}},
        {{Flat::Foreign_equity, Qst::Mama, "bpipe_asia:RY.CT", 61, tables_canada},
         {Flat::Foreign_equity, Qst::Mama, "bpipe_asia:X.TX", 62},
         {Flat::Foreign_equity, Qst::Mama, "bpipe_asia:X.MM", 63},
         {Flat::Domestic_equity, Qst::Mama, "bpipe_siac:IBM", 64, hundred},
         {Flat::Domestic_equity, Qst::Mama, "bpipe_nasdaq_df:MSFT", 64, hundred},
         {Flat::Foreign_equity, Qst::Mama, "bpipe_asia:X.JP", 65},
         {Flat::Foreign_equity, Qst::Mama, "bpipe_euro:VOD.LN", 66},
         {Flat::Currency, Qst::Mama, "bpipe_24hr:EUR.BGN", 67},
         {Flat::Currency, Qst::Mama, "bpipe_euro_df:EUR.MICE", 68},
         {Flat::Foreign_equity, Qst::Mama, "bpipe_euro:VOD.ZZ", 0}},
        {{Flat::Domestic_equity, Qst::Mama, "nasdaq_consolidated_lbm:IBM", 70, hundred},
         {Flat::Domestic_equity, Qst::Mama, "nyse_openbook:IBM", 71, both},
         {Flat::Domestic_equity, Qst::Mama, "lavaflow:IBM", 72},
         {Flat::Foreign_equity, Qst::Mama, "lavaflow:IBM", 0}},
        {{Flat::Foreign_equity, Qst::Mama, "bovespa:PETR4.UMDF1", 73},
         {Flat::Foreign_equity, Qst::Mama, "bovespa:PETR4.UMDF2", 0}},
        {{Flat::Commodity, Qst::Mama, "ebs_live:XAU/USD", 74},
         {Flat::Currency, Qst::Mama, "ebs_live:EUR/USD", 75, tables_rule(1000000, std::nullopt)},
         {Flat::Future, Qst::Mama, "ebs_live_tcp:USD/JPY", 75, tables_rule(1000000, std::nullopt)},
         {Flat::Currency, Qst::Mama, "ebs_live:EUR/XYZ", 0}},
        {{Flat::Currency, Qst::Mama, "hotspotfx_ny:EUR/USD", 76},
         {Flat::Currency, Qst::Mama, "hotspotFX:EUR/USD", 0}},
        {{Flat::Currency, Qst::Mama, "currenex:EUR/USD", 77},
         {Flat::Commodity, Qst::Mama, "currenex:XAU/USD", 0}},
        {{Flat::Currency, Qst::Mama, "fxall_x:EUR/USD", 78, hundred},
         {Flat::Currency, Qst::Exegy, "fxall:EUR/USD", 0}},
        {{Flat::Foreign_equity_option, Qst::Feedos, "XEUR@ODAX", 79},
         {Flat::Domestic_equity, Qst::Feedos, "XNAS@IBM", 0}},
        {{Flat::Domestic_equity, Qst::Ouch_pricing, "IBM", 80},
         {Flat::Foreign_equity, Qst::Ouch_pricing, "IBM", 0}},
        {{Flat::Domestic_equity, Qst::Exegy, "US:N:IBM", 81},
         {Flat::Domestic_equity, Qst::Exegy, "US::IBM", 81},
         {Flat::Domestic_equity, Qst::Exegy, R"(US:\\:IBM)", 81},
         {Flat::Domestic_equity, Qst::Exegy, "US:NX:IBM", 82},
         {Flat::Domestic_equity, Qst::Exegy, R"(US:\U:IBM)", 83},
         {Flat::Foreign_equity, Qst::Exegy, "CA:TX:RY", 84},
         {Flat::Foreign_equity, Qst::Exegy, "DE:XE:BMW", 85},
         {Flat::Foreign_equity, Qst::Exegy, "EU:CM:X", 92},
         {Flat::Domestic_equity_option, Qst::Exegy, "US:OW:X", 93},
         {Flat::Domestic_equity_option, Qst::Exegy, "US:MI:X", 94},
         {Flat::Foreign_equity_option, Qst::Exegy, "DE:XY:ODAX", 95},
         {Flat::Domestic_equity, Qst::Exegy, "US:N:IBM:X", 0}},
    };
}

TEST(NormalizationTables, EveryGroupTakesItsKeys) {
    const std::vector<std::vector<tables_case>> groups = tables_groups();
    // The fixed count catches a group lost from the list, which the loop below would pass over in
    // silence.
    ASSERT_EQ(groups.size(), 15u);
    for (const std::vector<tables_case>& group : groups) {
        // Guards the layout of the data only; that the key really misses is checked in the loop
        // below.
        EXPECT_EQ(group.back().entry, 0);
        for (const tables_case& c : group) {
            const tolvar::Symbol::Normalization::Key::t key{c.source, c.text};
            // Position and rule are checked separately: entries 52 and 64 both give the rule
            // `hundred`, so the rule alone could not tell which one matched.
            EXPECT_EQ(tables_first_entry(Tables::strict(), c), c.entry) << c.text;
            const std::optional<Rule::t> rule = Table::lookup(Tables::strict(), c.kind, key);
            EXPECT_EQ(tables_rule_text(rule), c.entry == 0 ? "none" : tables_rule_text(c.rule))
                << c.text;
            // The stricter variant only adds an entry after these.
            EXPECT_EQ(tables_rule_text(Table::lookup(Tables::strict_with_activ_pk(), c.kind, key)),
                      tables_rule_text(rule))
                << c.text;
            // The permissive table ends in a catch-all, so a strict miss becomes the default rule
            // there: `currenex:XAU/USD` as a commodity is "none" in one table and the default in
            // the other.
            EXPECT_EQ(tables_rule_text(Table::lookup(Tables::permissive(), c.kind, key)),
                      tables_rule_text(rule ? rule : Rule::default_))
                << c.text;
        }
    }
}

TEST(NormalizationTables, VariantsAndSharing) {
    // Each table extends the one before: 95 entries, then the Activ PK entry as number 96, then
    // the catch-all as 97.
    EXPECT_EQ(Tables::strict().size(), 95u);
    EXPECT_EQ(Tables::strict_with_activ_pk().size(), 96u);
    EXPECT_EQ(Tables::permissive().size(), 97u);
    // This key misses the strict table, so a hit at 96 can only be the added entry. The same text
    // as a foreign equity must still miss, which ties that entry to the kind too.
    const tables_case pk{Flat::Domestic_equity, Qst::Activ, "VOD.PK", 0};
    EXPECT_EQ(tables_first_entry(Tables::strict(), pk), 0);
    EXPECT_EQ(tables_first_entry(Tables::strict_with_activ_pk(), pk), 96);
    EXPECT_EQ(tables_first_entry(Tables::permissive(), pk), 96);
    EXPECT_EQ(tables_first_entry(Tables::strict_with_activ_pk(),
                                 {Flat::Foreign_equity, Qst::Activ, "VOD.PK", 0}),
              0);
    // `True` is the constant pattern, which holds whatever the key; the loop then tries it on 6
    // sources and 3 kinds, 18 pairs in all.
    EXPECT_EQ(Tables::permissive().back().pattern.kind(), plinth::Blang::kind::True);
    for (Qst q :
         {Qst::Activ, Qst::Feedos, Qst::Ouch_pricing, Qst::Mama, Qst::Exegy, Qst::No_quotes}) {
        for (Flat k : {Flat::Forward, Flat::Unspecified_option, Flat::Future}) {
            EXPECT_TRUE(Table::detail::matches(Tables::permissive().back().pattern, k, {q, "?:"}));
        }
    }
    // The shared entries are the very same expressions, compiled once.
    int expressions = 0;
    // Compares position by position over the strict entries, which form the front of both other
    // tables; what those tables add has no counterpart here.
    for (std::size_t i = 0; i < Tables::strict().size(); ++i) {
        const Table::pattern& p = Tables::strict()[i].pattern;
        EXPECT_TRUE(p.same_node(Tables::strict_with_activ_pk()[i].pattern)) << i;
        EXPECT_TRUE(p.same_node(Tables::permissive()[i].pattern)) << i;
        const std::vector<Table::predicate> a = plinth::Blang::values(p);
        const std::vector<Table::predicate> b =
            plinth::Blang::values(Tables::permissive()[i].pattern);
        // Equal lengths must hold before `b[j]` is read, hence an assertion that stops the test.
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t j = 0; j < a.size(); ++j) {
            if (const auto* r = std::get_if<Table::Symbol_regexp>(&a[j])) {
                // Addresses are compared, not texts, so an equal expression compiled a second time
                // would fail.
                EXPECT_EQ(&r->r.rex().code(), &std::get<Table::Symbol_regexp>(b[j]).r.rex().code());
                ++expressions;
            }
        }
    }
    // With 95 entries, a count above 95 shows that the address check really ran and that some
    // entry holds more than one expression, as entry 2 does.
    EXPECT_GT(expressions, 95);
    // The texts are kept anchored, as printed tables show them.
    const std::vector<Table::predicate> first_regexps =
        plinth::Blang::values(Tables::strict()[1].pattern);
    // Index 1 is entry 2 of the rows above. Its expressions are compared as a whole vector, so
    // their order and number count as well as their text.
    std::vector<std::string> texts;
    for (const Table::predicate& p : first_regexps) {
        if (const auto* r = std::get_if<Table::Symbol_regexp>(&p)) {
            texts.push_back(Table::Regexp::to_string(r->r));
        }
    }
    // `bpipe_24hr:HOZ2.eNYM` fits the first text with Z for `[A-Z]`, 2 for `[0-9]` and e for
    // `[ec]?`; `bpipe_24hr:HOZ2HOH3.NYM` needs the second, with two contracts before the dot.
    // After the feed name only a listed transport or the colon may follow, which keeps `_xyz` out.
    const std::vector<std::string> expected = {
        R"(^bpipe_24hr(_tcp|_lbm|_df)?:HO[A-Z][0-9]\.[ec]?NYM$)",
        R"(^bpipe_24hr(_tcp|_lbm|_df)?:HO[A-Z][0-9]HO[A-Z][0-9]\.[ec]?NYM$)"};
    EXPECT_EQ(texts, expected);
}

}  // namespace
