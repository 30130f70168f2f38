/*
 * Builds three tables of normalization entries, each pairing a pattern over a symbol's source,
 * kind, extension and text with the rule that goes with it. Small builders turn a contract root
 * and an exchange code into the spelling each data source uses, the group functions list the
 * entries by market or feed, and `build_strict` joins the groups in a fixed order. `build` then
 * derives two longer tables by copying and appending. The result sits in one function-local static
 * that the public accessors share, so the patterns are built once, on the first call.
 */
#include "domain/feed/normalization_tables.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/plinth/lib/utility/blang.hpp"
#include "base/sexp/core/exception.hpp"
#include "domain/symbol/source/mama_feed.hpp"

namespace tolvar::Normalization_tables {

namespace {

namespace Table = Symbol::Normalization::Table;
namespace Rule = Symbol::Normalization::Rule;
namespace Feed = Symbol::Mama::Feed;
using Qst = Symbol::Quote_source_type::t;
using Flat = Symbol::Kind::Flat::t;
using pattern = Table::pattern;
using Feed::bpipe_feed;
using Feed::named;

// ---- patterns ----

pattern all(const std::vector<pattern>& xs) {
    // A symbol has to satisfy the whole list, so a further condition can only narrow the pattern.
    // The groups below rely on this when they put a feed or a kind in front of an entry.
    return plinth::Blang::and_(xs);
}
pattern any(const std::vector<pattern>& xs) {
    return plinth::Blang::or_(xs);
}
pattern source(Qst q) {
    return plinth::Blang::base<Table::predicate>(Table::Source{q});
}
pattern kind(Flat k) {
    return plinth::Blang::base<Table::predicate>(Table::Kind{k});
}
pattern extension(std::string e) {
    return plinth::Blang::base<Table::predicate>(Table::Extension{std::move(e)});
}
pattern extensions(std::vector<std::string> l) {
    // A list of one takes the same predicate that `extension` builds, so both spellings of a
    // single extension give equal patterns. `l` is taken by value, which lets either branch move
    // out of it.
    if (l.size() == 1) {
        return extension(std::move(l[0]));
    }
    return plinth::Blang::base<Table::predicate>(Table::Extensions{std::move(l)});
}
// The expression must match the whole symbol text.
pattern regexp(const std::string& t) {
    // The anchors are added by plain concatenation, so an alternation at the top level of `t`
    // needs its own parentheses. "A|B" would become "^A|B$", which accepts anything that starts
    // with A or ends with B, whereas "(A|B)" stays exact. A literal dot likewise has to arrive
    // escaped.
    return plinth::Blang::base<Table::predicate>(
        Table::Symbol_regexp{Table::Regexp::of_string("^" + t + "$")});
}

// ---- rules ----

Rule::t action(std::optional<int64_t> market, std::optional<int64_t> book,
               std::optional<double> price = std::nullopt) {
    // An absent multiplier turns into an explicit No_normalization, separately for market and
    // book. So `action(100, std::nullopt)` yields Multiplier{100} for the market, No_normalization
    // for the book and no price factor, and `action(100, 100)` sets the multiplier on both.
    auto of = [](std::optional<int64_t> m) -> Rule::action {
        if (m) {
            return Rule::Multiplier{*m};
        }
        return Rule::No_normalization{};
    };
    return {of(market), of(book), price};
}
Rule::t price(double p) {
    // Leaves market and book without normalization and sets just the third part of the rule:
    // `price(0.01)` carries the factor 0.01 and no multiplier.
    return action(std::nullopt, std::nullopt, p);
}
const Rule::t no_change = Rule::default_;
// The market part is a variant case of its own and not a fixed number, which is why this rule is
// written out here and can't come from `action`.
const Rule::t canada{Rule::Canada_multiplier{}, Rule::No_normalization{}, std::nullopt};

// ---- builders ----

Feed::source bpipe(bpipe_feed f) {
    return Feed::of_bpipe_feed(f);
}
Feed::source mama_source(named n) {
    return Feed::of_named(n);
}

// The source under every transport: its name as a direct feed, then any suffix.
pattern mama_feed(const Feed::source& s, const std::string& symbol = ".+") {
    // The name is followed by at most one of three transport suffixes, then a colon and the symbol
    // expression. With a feed name N the text may start "N:", "N_tcp:", "N_lbm:" or "N_df:". The
    // default ".+" takes any non-empty symbol, so a call with the feed alone restricts the feed
    // and nothing else. `symbol` is spliced into a longer expression, so alternatives in it must
    // be parenthesized.
    const std::string name = Feed::to_string({s, Feed::transport::LBM_feedhandler});
    return all({source(Qst::Mama), regexp(name + "(_tcp|_lbm|_df)?" + ":" + symbol)});
}

pattern mama_currency_whichticks(const std::string& venue) {
    // Looser than `mama_feed`: the venue may be followed by any run of lower-case letters and
    // underscores, not just the three transport suffixes. "hotspotfx:EUR/USD" and
    // "hotspotfx_tcp:EUR/USD" both match, while a digit before the colon does not.
    return all({kind(Flat::Currency), source(Qst::Mama), regexp(venue + "[_a-z]*:.+")});
}

pattern activ_future(const std::string& root, const std::string& exch) {
    // The expiry is two digits and a letter, and a spread names the root once. For root HO and
    // exchange NXG, "HO/15Z.NXG" is a future and "HO/15Z-16F.NXG" a spread. Both arguments are
    // expressions, not literals: the exchange "CX[A*]?" accepts CX, CXA and CX*.
    return all(
        {source(Qst::Activ),
         any({all({kind(Flat::Future), regexp(root + "/" + "[0-9][0-9][A-Z]" + R"(\.)" + exch)}),
              all({kind(Flat::Future_spread), regexp(root + "/" + "[0-9][0-9][A-Z]" + "-" +
                                                     "[0-9][0-9][A-Z]" + R"(\.)" + exch)})})});
}

// `letter` allows an optional e or c before the exchange code, and `spread` adds the spread form
// to the outright one. Callers name just the members they change; the rest keep these defaults.
struct bpipe_options {
    Feed::source feed = Feed::of_bpipe_feed(bpipe_feed::bpipe_24hr);
    bool letter = true;
    bool spread = true;
};

pattern bpipe_future(const std::string& root, const std::string& exch, bpipe_options o = {}) {
    // The expiry is a letter and one digit. With root HO and exchange NYM, both "HOZ5.NYM" and
    // "HOZ5.eNYM" match; with `letter` off, the second does not.
    const std::string out = root + "[A-Z][0-9]" + R"(\.)" + (o.letter ? "[ec]?" : "") + exch;
    pattern outright = all({kind(Flat::Future), mama_feed(o.feed, out)});
    if (!o.spread) {
        return outright;
    }
    // A spread is two legs run together with no separator and one exchange code at the end, such
    // as "HOZ5HOF6.NYM". Putting one more leg in front of `out` gives exactly that. Each leg
    // matches the root expression afresh, so with a root like "(BP|CD)" the legs may have
    // different roots.
    return any(
        {outright, all({kind(Flat::Future_spread), mama_feed(o.feed, root + "[A-Z][0-9]" + out)})});
}
pattern bpipe_future_on(bpipe_feed f, const std::string& root, const std::string& exch) {
    // Replaces the feed alone; the optional letter and the spread form stay on. Entries that need
    // either of them off pass a full `bpipe_options`.
    return bpipe_future(root, exch, {.feed = bpipe(f)});
}

pattern mama_cme_future(const std::string& root) {
    const Feed::source cme = mama_source(named::cme);
    // An outright may end in ".MA" or ".MY", so "HOZ5" and "HOZ5.MA" both match. A spread repeats
    // the root after a dash, as in "HOZ5-HOF6", and takes no such ending.
    return any({all({kind(Flat::Future), mama_feed(cme, root + "[A-Z][0-9]" + R"((\.M[AY])?)")}),
                all({kind(Flat::Future_spread),
                     mama_feed(cme, root + "[A-Z][0-9]" + "-" + root + "[A-Z][0-9]")})});
}

pattern feedos_future(const std::string& mic, const std::string& suffix, const std::string& root) {
    // Covers outright futures only, with a four-digit expiry between root and suffix: MIC XLIF,
    // suffix "00000F" and root "LFZ__" match "XLIF@LFZ__150300000F". The suffix parameter comes
    // before the root, and since all three are strings, swapped arguments would still compile.
    return all({kind(Flat::Future), source(Qst::Feedos),
                regexp(mic + "@" + root + "[0-9][0-9][0-9][0-9]" + suffix)});
}

pattern exegy_cme_future(const std::string& root, const std::string& exch) {
    // The country and exchange prefix belongs to the first leg alone. The spread below therefore
    // adds a dash and a bare second leg: "US:NY:HOZ5-HOF6", not a second "US:NY:".
    const std::string outright = "US:" + exch + ":" + root + "[A-Z][0-9]";
    return any({all({kind(Flat::Future), source(Qst::Exegy), regexp(outright)}),
                all({kind(Flat::Future_spread), source(Qst::Exegy),
                     regexp(outright + "-" + root + "[A-Z][0-9]")})});
}

// `root` left-justified in `width` blanks.
std::string padded(const std::string& root, std::size_t width) {
    // `root` must not be longer than `width`. The subtraction is unsigned, so a longer root would
    // wrap to a huge count instead of giving no padding; both callers check the length first.
    return root + std::string(width - root.size(), ' ');
}

enum class region { us, eu };

pattern exegy_ice_future(const std::string& root, region r) {
    // The root fills a field of exactly four characters, and the length is that of the expression
    // text. A root here therefore has to be literal: an alternation or a character class would be
    // padded by the wrong amount.
    if (root.size() > 4) {
        throw parenlib::Assert_failure("normalization_tables", __LINE__, 0);
    }
    // "SB" becomes "SB" and two blanks, then "FM", a letter, "00" and two digits, as in "SB
    // FMZ0015". The blanks are part of the symbol and must match too.
    const std::string c = padded(root, 4) + "FM[A-Z]00[0-9][0-9]";
    const std::string p = r == region::us ? "US" : "EU";
    // The closing "!" marks the outright form. A spread has no "!" and joins two full padded legs
    // with a dash, while the region prefix stands once at the front.
    return any(
        {all({kind(Flat::Future), source(Qst::Exegy), regexp(p + ":IY:" + c + "!")}),
         all({kind(Flat::Future_spread), source(Qst::Exegy), regexp(p + ":IY:" + c + "-" + c)})});
}

pattern exegy_nyse_liffe_us_future(const std::string& root) {
    // The same scheme as for ICE with a field of five. The roots used below have five characters
    // already, so no blank is added: "CFMFS" matches "US:LY:CFMFS150300000F", with 1503 as the
    // four free digits.
    if (root.size() > 5) {
        throw parenlib::Assert_failure("normalization_tables", __LINE__, 0);
    }
    return all({kind(Flat::Future), source(Qst::Exegy),
                regexp("US:LY:" + padded(root, 5) + "[0-9][0-9][0-9][0-9]00000F")});
}

pattern exegy_eurex_future(const std::string& root) {
    // The year digits come before the letter here, the reverse of the CME spelling:
    // "DE:XY:FDAX15Z", and for a spread "DE:XY:FDAX15Z-FDAX16H", again with a single prefix.
    const std::string outright = "DE:XY:" + root + "[0-9][0-9][A-Z]";
    return any({all({kind(Flat::Future), source(Qst::Exegy), regexp(outright)}),
                all({kind(Flat::Future_spread), source(Qst::Exegy),
                     regexp(outright + "-" + root + "[0-9][0-9][A-Z]")})});
}

pattern exegy_idem_future(const std::string& root) {
    // The last letter is limited to A through L, twelve values, unlike the A to Z of the other
    // futures builders. "IT:MY:FIB15C" matches and "IT:MY:FIB15Z" does not. Spreads are not
    // covered.
    return all(
        {kind(Flat::Future), source(Qst::Exegy), regexp("IT:MY:" + root + "[0-9][0-9][A-L]")});
}

pattern bpipe_option(bpipe_feed f, Flat k, const std::string& root, const std::string& exch) {
    // A date of three two-digit parts, then P or C and a number in which commas are allowed but a
    // dot is not. Root OKS2K on EUX matches "OKS2K_12/18/15_C250.EUX".
    const std::string d = "[0-9][0-9]/[0-9][0-9]/[0-9][0-9]_[PC][0-9,]+";
    return all({kind(k), mama_feed(bpipe(f), root + "_" + d + R"(\.)" + exch)});
}

std::vector<pattern> foreign_equity(const std::string& t) {
    // Returns the conditions as a list, so callers wrap it in `all`. The part after the last colon
    // may be empty but can't hold another colon, which keeps longer, further qualified symbols
    // out.
    return {source(Qst::Exegy), kind(Flat::Foreign_equity), regexp(t + ":[^:]*")};
}

using entries = std::vector<Table::entry>;

// Every entry's pattern behind `added`.
entries with_added(const pattern& added, entries group) {
    // `group` is a copy, so patterns can be rewritten in place. Only the patterns change; rules
    // and order stay as given. A condition shared by a whole group can thus be stated once by the
    // caller.
    for (Table::entry& e : group) {
        e.pattern = all({added, e.pattern});
    }
    return group;
}

void append(entries& to, const entries& group) {
    to.insert(to.end(), group.begin(), group.end());
}

// ---- the groups ----

entries futures() {
    // These two feeds are named where a contract is not on the 24-hour feed, which `bpipe_future`
    // uses by default.
    const auto euro = bpipe_feed::bpipe_euro;
    const auto asia = bpipe_feed::bpipe_asia;
    // Needed for symbols that `mama_cme_future` does not spell: KE contracts, where ".K" ends the
    // outright and stands once at the end of a spread, and the "BR:" contracts, whose expiry has
    // two year digits.
    const Feed::source cme = mama_source(named::cme);
    // Contract-specific entries stand ahead of the broad one that closes the list, and the two
    // overlap. "HOZ5.NYM" on the 24-hour feed fits the first entry, with price factor 0.01, and
    // also the closing "[A-Z0-9_]+" pattern with `no_change`. Put a new contract with its own rule
    // above the broad entry. The price factors sit on bpipe spellings alone: the activ, mama CME
    // and exegy spellings of the same contracts have separate entries with `no_change`.
    return {
        {bpipe_future("HO", "NYM"), price(0.01)},
        {activ_future("HO", "NXG"), no_change},
        {mama_cme_future("HO"), no_change},
        {exegy_cme_future("HO", "NY"), no_change},
        {bpipe_future("XB", "NYM"), price(0.01)},
        {activ_future("RB", "NXG"), no_change},
        {mama_cme_future("RB"), no_change},
        {exegy_cme_future("RB", "NY"), no_change},
        {any({bpipe_future("RR", "CBT"), activ_future("RR", "CBE"), mama_cme_future("ZR"),
              exegy_cme_future("ZR", "BY")}),
         no_change},
        {any({bpipe_future("C__?", "CBT"), activ_future("C", "CBE"), mama_cme_future("ZC"),
              exegy_cme_future("ZC", "BY"), bpipe_future("YC", "CBT"), activ_future("YC", "CBE"),
              mama_cme_future("XC"), exegy_cme_future("XC", "BY")}),
         no_change},
        {any({bpipe_future("W__?", "CBT"), activ_future("W_", "CBE"),
              mama_cme_future("ZW"),       exegy_cme_future("ZW", "BY"),
              bpipe_future("S__?", "CBT"), activ_future("S_", "CBE"),
              mama_cme_future("ZS"),       exegy_cme_future("ZS", "BY"),
              bpipe_future("BO", "CBT"),   activ_future("BO", "CBE"),
              mama_cme_future("ZL"),       exegy_cme_future("ZL", "BY"),
              bpipe_future("O__?", "CBT"), activ_future("O_", "CBE"),
              mama_cme_future("ZO"),       exegy_cme_future("ZO", "BY"),
              bpipe_future("PB", "CME"),   activ_future("PB", "CMG"),
              mama_cme_future("GPB"),      exegy_cme_future("GPB", "CY"),
              bpipe_future("LH", "CME"),   activ_future("LH", "CMG"),
              mama_cme_future("HE"),       exegy_cme_future("HE", "CY"),
              bpipe_future("FC", "CME"),   activ_future("FC", "CMG"),
              mama_cme_future("GF"),       exegy_cme_future("GF", "CY"),
              bpipe_future("LC", "CME"),   activ_future("LC", "CMG"),
              mama_cme_future("LE"),       exegy_cme_future("LE", "CY")}),
         no_change},
        {any({bpipe_future("OP", "CMX"), activ_future("QC", "CXA"), mama_cme_future("QC"),
              exegy_cme_future("QC", "XY"), bpipe_future("PL", "NYM"), activ_future("PL", "NXG"),
              mama_cme_future("PL"), exegy_cme_future("PL", "NY"), bpipe_future("PA", "NYM"),
              activ_future("PA", "NXG"), mama_cme_future("PA"), exegy_cme_future("PA", "NY"),
              bpipe_future("GC", "CMX"), activ_future("GC", "CXA"), mama_cme_future("GC"),
              exegy_cme_future("GC", "XY")}),
         no_change},
        {bpipe_future("SI", "CMX"), no_change},
        {activ_future("SI", "CXA"), no_change},
        {mama_cme_future("SI"), no_change},
        {exegy_cme_future("SI", "XY"), no_change},
        {bpipe_future("HG", "CMX"), price(0.01)},
        {activ_future("HG", "CX[A*]?"), no_change},
        {mama_cme_future("HG"), no_change},
        {exegy_cme_future("HG", "XY"), no_change},
        {any({bpipe_future("EC", "CME"), activ_future("EC", "CMG"), mama_cme_future("6E"),
              exegy_cme_future("6E", "CY")}),
         no_change},
        {bpipe_future("JY", "CME"), price(0.0001)},
        {activ_future("JY", "CMG"), no_change},
        {mama_cme_future("6J"), no_change},
        {exegy_cme_future("6J", "CY"), no_change},
        {bpipe_future("(BP|CD|SF|AD|PE)", "CME"), price(0.01)},
        {activ_future("(BP|CD|SF|AD|MP)", "CMG"), no_change},
        {mama_cme_future("(6B|6C|6S|6A|6M)"), no_change},
        {exegy_cme_future("(6B|6C|6S|6A|6M)", "CY"), no_change},
        {any({bpipe_future("(RY|RP|RF)", "CME"), activ_future("(RY|RP|RF)", "CMG"),
              mama_cme_future("(RY|RP|RF)"), exegy_cme_future("(RY|RP|RF)", "CY")}),
         no_change},
        {any({bpipe_future("CO", "ICE"),
              activ_future("IB", "ICE"),
              exegy_ice_future("BRN", region::eu),
              exegy_ice_future("GAS", region::eu),
              bpipe_future("EN", "ICE"),
              activ_future("IW", "ICE"),
              exegy_ice_future("WBS", region::eu),
              bpipe_future("SB", "NYB"),
              activ_future("SB", "ICE"),
              exegy_ice_future("SB", region::us),
              bpipe_future("CC", "NYB"),
              activ_future("CC", "ICE"),
              exegy_ice_future("CC", region::us),
              exegy_ice_future("CT", region::us),
              exegy_ice_future("KC", region::us),
              exegy_ice_future("OJ", region::us),
              exegy_ice_future("TF", region::us),
              exegy_ice_future("DX", region::us),
              exegy_nyse_liffe_us_future("CFMFS"),
              exegy_nyse_liffe_us_future("CFMME"),
              exegy_nyse_liffe_us_future("CFMCL"),
              exegy_nyse_liffe_us_future("CFMLE"),
              exegy_nyse_liffe_us_future("CFMWL"),
              bpipe_future("Z_", "LIF"),
              feedos_future("XLIF", "00000F", "LFZ__"),
              feedos_future("XLIF", "00000F", "LFR__"),
              feedos_future("XMAT", "00000F", "JFFCE"),
              feedos_future("XEUE", "00000F", "KFFTI"),
              bpipe_future_on(euro, "CA", "EOP"),
              feedos_future("XMAT", "00000F", "YFEBM"),
              feedos_future("XEUR", "", "(FESX|FSTX|FDAX|FSMI)"),
              exegy_eurex_future("(FESX|FSTX|FDAX|FSMI)"),
              feedos_future("XEUR", "", "(FESB|FSTB)"),
              exegy_eurex_future("(FESB|FSTB)"),
              feedos_future("XEUR", "", "(FGBS|FGBM|FGBL)"),
              exegy_eurex_future("(FGBS|FGBM|FGBL)"),
              feedos_future("XEUR", "", "FBTP"),
              exegy_eurex_future("FBTP"),
              bpipe_future_on(euro, "FVS", "EUX"),
              feedos_future("XEUR", "", "FVS"),
              exegy_eurex_future("FVS"),
              exegy_idem_future("FIB")}),
         no_change},
        {any({activ_future("VX", "CF"), bpipe_future_on(asia, "UX", "CBF"),
              all({kind(Flat::Future), source(Qst::Exegy), regexp("US:CN:VX[0-9][0-9][A-Z]")})}),
         no_change},
        {bpipe_future("KW", "KCB"), price(0.01)},
        {any({all({kind(Flat::Future), mama_feed(cme, R"(KE[A-Z][0-9]\.K)")}),
              all({kind(Flat::Future_spread), mama_feed(cme, R"(KE[A-Z][0-9]-KE[A-Z][0-9]\.K)")})}),
         no_change},
        {exegy_cme_future("KE", "KY"), no_change},
        {bpipe_future("MW", "MGE"), price(0.01)},
        {mama_cme_future("MWE"), no_change},
        {exegy_cme_future("MWE", "MY"), no_change},
        {all({kind(Flat::Future),
              any({bpipe_future("BZ", "BMF"), mama_feed(cme, "BR:IND[A-Z][0-9][0-9]"),
                   all({source(Qst::Exegy), regexp("BR:BY:IND[A-Z][0-9][0-9]")}),
                   bpipe_future("XB", "BMF"), mama_feed(cme, "BR:WIN[A-Z][0-9][0-9]"),
                   all({source(Qst::Exegy), regexp("BR:BY:WIN[A-Z][0-9][0-9]")}),
                   bpipe_future("UC", "BMF"), mama_feed(cme, "BR:DOL[A-Z][0-9][0-9]"),
                   all({source(Qst::Exegy), regexp("BR:BY:DOL[A-Z][0-9][0-9]")})})}),
         no_change},
        {any({activ_future("SXF", "M"),
              bpipe_future("PT", "MSE", {.feed = bpipe(asia), .letter = false, .spread = false}),
              all({kind(Flat::Future), source(Qst::Exegy), regexp("CA:MY:SXF[A-Z][0-9][0-9]")})}),
         no_change},
        {all({kind(Flat::Future), source(Qst::Exegy), regexp("KR:KY:K2F[A-Z][0-9]")}), no_change},
        {bpipe_future("[0-9]+=", "KS", {.feed = bpipe(asia), .letter = false, .spread = false}),
         no_change},
        {bpipe_future_on(euro, "[A-Z]+=", "EUX"), no_change},
        {feedos_future("XEUR", "", "[A-Z]+"), no_change},
        {all({kind(Flat::Commodity), mama_feed(bpipe(asia)), extension("SHGD")}), no_change},
        {bpipe_future("IRD", "DGC", {.feed = bpipe(euro), .letter = false, .spread = false}),
         no_change},
        {mama_feed(bpipe(bpipe_feed::bpipe_24hr), R"(LM.+\.(LME|LMES))"), no_change},
        {mama_feed(bpipe(bpipe_feed::bpipe_24hr), R"([A-Z]{3}(1|3|6|12)M\.CMPN)"), no_change},
        {any({mama_cme_future("[A-Z0-9:]+"), exegy_cme_future("[A-Z0-9]+", "(CY|NY|XY|BY)"),
              activ_future("[A-Z0-9]+", "[A-Z]+"),
              bpipe_future_on(bpipe_feed::bpipe_24hr, "[A-Z0-9_]+",
                              "(NYM|CBT|CMX|CME|ICE|NYB|BMF|NYL|SFE|WCE)"),
              bpipe_future_on(asia, "[A-Z0-9_]+",
                              "(CFF|FTX|HKG|JO|JT|KFE|KFUT|KOFX|MDX|MDX1|MSE|NSE|SGX|SHF|TCM|TEF|"
                              "TGE)"),
              bpipe_future_on(euro, "[A-Z0-9_]+",
                              "(AV|BSE|CP|EOP1|EOP|EUX|EUZ|GA|ICE|IM|IT|LIF|MCX|NA|PL|PW|RTS|SAFE|"
                              "SM|SS|TKD)")}),
         no_change},
    };
}

entries activ_equities() {
    const Flat eq = Flat::Domestic_equity;
    // Each entry gets the Activ source from here, so none repeats it. The extension picks the rule
    // for domestic equities: "OB-1" is left unchanged, "Q" has the market multiplier 100, and "N"
    // has 100 for both market and book. The four domestic equity lists share no extension, and a
    // new one should go into just one of them. "PK" is absent on purpose of the strict table;
    // `build` adds it to the longer ones.
    return with_added(
        source(Qst::Activ),
        {
            {all({kind(eq), extensions({"OB-1", "EA-1", "Q-1"})}), no_change},
            {all({kind(eq),
                  extensions(
                      {"",    "PA",  "Q",     "QD",      "B",     "C",    "MW", "Y",  "X",    "W",
                       "A",   "BT",  "QO",    "QO:",     "QB",    "QB:",  "EA", "EI", "EAPA", "EIQ",
                       "EAO", "EIO", "EAEIO", "EAEINQO", "EA-10", "Q-10", "DA", "DX", "BY"})}),
             action(100, std::nullopt)},
            {all({kind(eq), extensions({"PS", "PS:", "QX", "QX:"})}), no_change},
            {all({kind(eq), extensions({"N", "NQ", "NNQ", "OB-10"})}), action(100, 100)},
            {all({kind(Flat::Domestic_equity_option),
                  any({regexp(R"([A-Z]+[0-9]?/[A-Z]/[A-Z]\.[A-Z0-9]*)"),
                       regexp(R"([A-Z]+[0-9]?/[^.]+\.[A-Z0-9]*)")}),
                  extensions({"AO", "BO", "BT", "O", "PO", "Q", "W", "XO", "Y", "C2"})}),
             no_change},
            {all({kind(Flat::Foreign_equity), extensions({"T", "ET", "T-10", "ET-10", "OS", "SB",
                                                          "CHIJ", "HK", "SG", "KS", "KQ"})}),
             no_change},
            {all({kind(Flat::Foreign_equity), extension("TO")}), canada},
        });
}

entries bpipe_equities() {
    // With no symbol argument these patterns fix the feed and accept any symbol on it; the
    // extension lists below do the narrowing.
    const pattern asia = mama_feed(bpipe(bpipe_feed::bpipe_asia));
    const pattern euro = mama_feed(bpipe(bpipe_feed::bpipe_euro));
    const Flat fe = Flat::Foreign_equity;
    // Foreign equities are chosen by feed and extension together: on the Asian feed "CT" takes the
    // Canadian rule and "HK" none, and an extension not listed for its feed matches nothing in
    // this group. The two US feeds go by kind alone. The "SHGD" commodity entry also stands in
    // `futures`, with the same rule, so a change to one has to be made to both.
    return {
        {all({asia, kind(fe), extensions({"CT", "CN", "CV", "TA", "CJ", "TG"})}), canada},
        {all({asia, kind(fe), extension("TX")}), no_change},
        {all({asia, kind(fe), extension("MM")}), no_change},
        {all({kind(Flat::Domestic_equity), any({mama_feed(bpipe(bpipe_feed::bpipe_siac)),
                                                mama_feed(bpipe(bpipe_feed::bpipe_nasdaq))})}),
         action(100, std::nullopt)},
        {all({asia, kind(fe),
              extensions({"AR", "AT", "AU", "BD", "BS", "BZ", "CC", "CG", "CH", "CI", "CS",
                          "CX", "HK", "HM", "IB", "IJ", "IN", "IS", "JD", "JE", "JI", "JN",
                          "JO", "JP", "JQ", "JT", "JX", "KP", "KQ", "KS", "MK", "NZ", "PA",
                          "PE", "PK", "PM", "SP", "TB", "VH", "VM", "VN", "TT"})}),
         no_change},
        {all({euro, kind(fe),
              extensions({"AV", "BB", "BI", "BSE", "CD", "CK", "CP", "CZ", "DB", "DC", "DF",
                          "DH", "DU", "EB", "EC",  "EY", "FH", "FP", "GA", "GB", "GE", "GF",
                          "GQ", "GR", "GT", "GY",  "ID", "IF", "IM", "IR", "IT", "IX", "JR",
                          "KA", "KK", "KN", "LB",  "LI", "LN", "LO", "LX", "MC", "MV", "NA",
                          "NL", "NO", "NQ", "OM",  "PL", "PW", "QD", "RM", "RR", "RU", "RX",
                          "SE", "SF", "SJ", "SM",  "SQ", "SS", "SW", "TI", "TQ", "VX", "XC"})}),
         no_change},
        {all({mama_feed(bpipe(bpipe_feed::bpipe_24hr)), kind(Flat::Currency),
              extensions({"CMPN", "BGN", "BTFX", "ICPL"})}),
         no_change},
        {all({euro, kind(Flat::Currency), extension("MICE")}), no_change},
        {all({asia, kind(Flat::Commodity), extension("SHGD")}), no_change},
    };
}

entries us_exchange_feeds() {
    // Turns a list of named feeds into one pattern that accepts any symbol on any of them, so
    // feeds with the same rule can share an entry.
    auto feeds = [](std::vector<named> ns) {
        std::vector<pattern> ps;
        for (named n : ns) {
            ps.push_back(mama_feed(mama_source(n)));
        }
        return any(ps);
    };
    // The rule depends on the feed, not on the symbol or its extension. The consolidated and
    // best-quote feeds get the market multiplier alone, `nyse_openbook` gets 100 for market and
    // book, and the remaining feeds are left as they are. A feed moved between the lists changes
    // its rule.
    return with_added(
        kind(Flat::Domestic_equity),
        {
            {feeds(
                 {named::nyse_best_quotes, named::listed_consolidated, named::nasdaq_consolidated}),
             action(100, std::nullopt)},
            {mama_feed(mama_source(named::nyse_openbook)), action(100, 100)},
            {feeds({named::arcabook, named::nasdaq_tvitch, named::nasdaq_bx_tvitch, named::bats,
                    named::edga, named::edgx, named::nyse_trades, named::arca_trades,
                    named::nyse_imbalance, named::nyse_openbook_ultra, named::lavaflow}),
             no_change},
        });
}

entries ebs() {
    const Feed::source live = mama_source(named::ebs_live);
    // Each pair becomes a full feed pattern with that pair as the exact symbol, so "EUR/USD"
    // matches on the live feed under each transport suffix but "EUR/USD2" does not.
    auto pairs = [&](std::vector<std::string> ps) {
        std::vector<pattern> out;
        for (const std::string& p : ps) {
            out.push_back(mama_feed(live, p));
        }
        return any(out);
    };
    // The metals stay unchanged, while the listed currency pairs get a market multiplier of
    // 1000000, also when such a pair is classed as a commodity or a future. The two lists have no
    // pair in common, so a metal can't pick up the multiplier. A pair in neither list matches no
    // entry of this group.
    return with_added(
        mama_feed(live),
        {
            {all({kind(Flat::Commodity), pairs({"XAU/USD", "XAG/USD", "XPD/USD", "XPT/USD",
                                                "SAU/USD", "LPD/USD", "LPT/USD"})}),
             no_change},
            {all({any({kind(Flat::Currency), kind(Flat::Commodity), kind(Flat::Future)}),
                  pairs({"AUD/JPY", "AUD/NZD", "AUD/USD", "GBP/AUD", "GBP/CHF", "GBP/JPY",
                         "GBP/USD", "ZAR/JPY", "CHF/JPY", "CAD/JPY", "USD/AED", "USD/BHD",
                         "USD/CAD", "USD/CHF", "USD/DKK", "USD/HKD", "USD/ILS", "USD/JPY",
                         "USD/KWD", "USD/MXN", "USD/NOK", "USD/PLN", "USD/RUB", "USD/SAR",
                         "USD/SEK", "USD/SGD", "USD/THB", "USD/TRY", "USD/ZAR", "EUQ/CHF",
                         "EUQ/JPY", "EUQ/USD", "EUR/AUD", "EUR/CAD", "EUR/CHF", "EUR/CZK",
                         "EUR/DKK", "EUR/GBP", "EUR/HUF", "EUR/JPY", "EUR/NOK", "EUR/PLN",
                         "EUR/RON", "EUR/RUB", "EUR/SEK", "EUR/USD", "NZD/JPY", "NZD/USD"})}),
             action(1000000, std::nullopt)},
        });
}

entries exegy_equities() {
    const Flat eq = Flat::Domestic_equity;
    // The raw literals hand their backslashes to the expression as written: `\\\\` matches two
    // backslashes, and `\\U` matches one backslash and a U. The empty alternative in the first
    // entry accepts "US::" followed by a symbol. A code outside these lists, such as "US:T:" for a
    // domestic equity, matches nothing here, although T is listed for options. The rule is
    // `no_change` throughout, so the entries decide which symbols are covered, not how they are
    // scaled.
    return {
        {all({source(Qst::Exegy), kind(eq), regexp(R"(US:([ABCDIJKMNPQWXYZ]|\\\\|):[^:]*)")}),
         no_change},
        {all({source(Qst::Exegy), kind(eq),
              regexp("US:(AA|AD|AX|BX|JX|KX|LX|NN|NO|NX|TX|XX|YX|ZX):[^:]*")}),
         no_change},
        {all({source(Qst::Exegy), kind(eq), regexp(R"(US:\\U:[^:]*)")}), no_change},
        {all(foreign_equity("CA:(TX|VX)")), no_change},
        {all(foreign_equity("DE:X[EX]")), no_change},
        {all(foreign_equity("GB:LX")), no_change},
        {all(foreign_equity("IT:MX")), no_change},
        {all(foreign_equity("IE:DX")), no_change},
        {all(foreign_equity("ZA:JX")), no_change},
        {all(foreign_equity("EU:TQ")), no_change},
        {all(foreign_equity("EU:ZX")), no_change},
        {all(foreign_equity("EU:CM")), no_change},
        {all({source(Qst::Exegy), kind(Flat::Domestic_equity_option),
              regexp("US:(AO|OW|OX):[^:]*")}),
         no_change},
        {all({source(Qst::Exegy), kind(Flat::Domestic_equity_option),
              regexp("US:(|A|B|I|MI|P|Q|T|W|WW|X|Z):[^:]*")}),
         no_change},
        {all({source(Qst::Exegy), kind(Flat::Foreign_equity_option), regexp("DE:XY:[^:]*")}),
         no_change},
    };
}

entries build_strict() {
    entries t;
    // Indices are accepted by kind alone, from any source, so they need no entry in the groups
    // that follow.
    append(t, {{kind(Flat::Index), no_change}});
    append(t, futures());
    append(t, activ_equities());
    append(t,
           {{bpipe_option(bpipe_feed::bpipe_euro, Flat::Index_option, "OKS2K", "EUX"), no_change}});
    // On this feed all currencies are covered, but foreign equities only with one of the four
    // listed extensions.
    append(t, with_added(mama_feed(mama_source(named::reuters)),
                         {{kind(Flat::Currency), no_change},
                          {all({kind(Flat::Foreign_equity), extensions({"IS", "SN", "OS", "OJ"})}),
                           no_change}}));
    append(t, bpipe_equities());
    append(t, us_exchange_feeds());
    append(t, {{all({kind(Flat::Foreign_equity), mama_feed(mama_source(named::bovespa)),
                     extension("UMDF1")}),
                no_change}});
    append(t, ebs());
    append(t, {{mama_currency_whichticks("hotspotfx"), no_change}});
    append(t, {{mama_currency_whichticks("currenex"), no_change}});
    // This venue has its own line because it takes a market multiplier of 100, while the two
    // venues above have no normalization.
    append(t, {{mama_currency_whichticks("fxall"), action(100, std::nullopt)}});
    // Covered by source and kind with no check of the symbol text, unlike the Feedos futures,
    // which are listed by exchange and root.
    append(t, {{all({source(Qst::Feedos),
                     any({kind(Flat::Foreign_equity), kind(Flat::Foreign_equity_option)})}),
                no_change}});
    append(t, {{all({source(Qst::Ouch_pricing), kind(Flat::Domestic_equity)}), no_change}});
    append(t, exegy_equities());
    return t;
}

// Each table holds all entries of the one before it, in the same order, plus one more at the end.
struct built_tables {
    Table::t strict;
    Table::t strict_with_activ_pk;
    Table::t permissive;
};

built_tables build() {
    built_tables b;
    b.strict = build_strict();
    // The copy is made before the push, so the "PK" entry reaches this table and the permissive
    // one while `strict` stays without it. A change meant for all three tables belongs in
    // `build_strict`.
    b.strict_with_activ_pk = b.strict;
    b.strict_with_activ_pk.push_back(
        {all({source(Qst::Activ), kind(Flat::Domestic_equity), extension("PK")}), no_change});
    b.permissive = b.strict_with_activ_pk;
    // The constant true matches every symbol, so a symbol that fits nothing above still finds an
    // entry here, with `no_change`. It has to stay last, behind the entries that carry real
    // multipliers.
    b.permissive.push_back({plinth::Blang::true_<Table::predicate>(), no_change});
    return b;
}

const built_tables& tables() {
    // Initialization of a function-local static runs once even when several threads arrive
    // together; the others wait for it. If `build` throws, for example on a root that is too long,
    // nothing is stored and the next call tries again.
    static const built_tables b = build();
    return b;
}

}  // namespace

const Symbol::Normalization::Table::t& strict() {
    // The reference is to the shared table, not a copy, and stays valid until static objects are
    // destroyed at program exit. The same holds for the two accessors below.
    return tables().strict;
}
const Symbol::Normalization::Table::t& strict_with_activ_pk() {
    return tables().strict_with_activ_pk;
}
const Symbol::Normalization::Table::t& permissive() {
    return tables().permissive;
}

void detail::init() {
    // Called for its effect alone: it forces the build now, so that the cost, and any exception
    // from an overlong root, comes at a chosen moment and not in the first use of a table. Further
    // calls do nothing more.
    tables();
}

}  // namespace tolvar::Normalization_tables
