/*
 * Checks the rules that pick a regulatory regime and its treatments from an instrument's kind and
 * symbol extension. A foreign equity's Reuters symbol is first mapped to a position symbol, and
 * the extension of that position symbol then selects the position and sell treatments. Other kinds
 * are decided without the extension, and options by their underlying where position treatment is
 * concerned. The later tests pin the regime table, the two extension maps behind the lookups, and
 * the ordering of regime identifiers.
 */
#include "domain/instrument/regulatory.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/plinth/lib/containers/map.hpp"
#include "base/plinth/lib/containers/set.hpp"
#include "base/plinth/lib/core/test/result_matchers.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "domain/contract/options_kind_contract.hpp"

namespace {

namespace Regulatory = tolvar::Regulatory;
namespace Options = tolvar::Options;
using Kind = Regulatory::Kind;
using PT = Regulatory::Position_treatment;
using ST = Regulatory::Selltype_treatment;
using Ric = tolvar::Symbol::Reuters;
using Pos = tolvar::Symbol::Position;
using Sym = Options::Identifier_symbol<Ric>;
using Contract = Options::Kind_contract<Ric>::C;
using plinth::testing_matchers::IsErrorWithText;
using plinth::testing_matchers::IsOkAndHolds;

// Builds an option kind in which only the underlying varies. The other contract terms are fixed,
// so differences between the option cases come from the underlying alone.
Kind::t regulatory_option(Options::Underlying::t<Sym> u) {
    return Kind::Option{Contract::create(std::move(u), 0.0, Options::Type::t::Call, 10.0, 100.0,
                                         100.0, 0.0, Options::Exercise_type::t::American)};
}

// The text after the last dot is the extension: A.B.V becomes A.B.TO, with the earlier dot kept.
// An extension that has no mapping passes through unchanged, as in 1001.SI, and so does the empty
// one in ABC. with its trailing dot.
TEST(Regulatory, PositionOfForeignEquityReuters) {
    struct ric_case {
        std::string ric;
        std::string position;
    };
    const std::vector<ric_case> cases = {
        {"LUN.V", "LUN.TO"},        {"LUN.TO", "LUN.TO"},    {"1001.T", "1001.T"},
        {"1001.OS", "1001.T"},      {"1001.Q", "1001.T"},    {"1001.OJ", "1001.T"},
        {"1672.NG", "1672.T"},      {"1001.SI", "1001.SI"},  {"NOK1V.HE", "NOK1V.HE"},
        {"A.B.V", "A.B.TO"},        {"ABC.", "ABC."},        {"005930.KQ", "005930.KS"},
        {"005930.KS", "005930.KS"}, {"2330.TWO", "2330.TW"}, {"2330.TW", "2330.TW"},
    };
    for (const ric_case& c : cases) {
        EXPECT_THAT(Regulatory::position_of_foreign_equity_reuters(Ric::of_string(c.ric)),
                    IsOkAndHolds(Pos::of_string(c.position)))
            << c.ric;
    }
    // Without a dot there is no extension to map, so the call returns an error and does not hand
    // back the symbol as it is.
    for (const char* ric : {"IBM", "ESU0"}) {
        EXPECT_THAT(Regulatory::position_of_foreign_equity_reuters(Ric::of_string(ric)),
                    IsErrorWithText("for foreign equities, reuters symbol must have an extension"));
    }
}

TEST(Regulatory, PositionTreatment) {
    const Kind::t foreign = Kind::Foreign_equity{};
    struct pt_case {
        Kind::t kind;
        std::string position;
        PT expected;
    };
    const Ric::t und = Ric::of_string("IBM.N");
    // Foreign equities are decided by extension and the remaining rows by kind. Positions such as
    // F or O have no dot, and would be an error for a foreign equity, which shows that the other
    // kinds never need one.
    const std::vector<pt_case> cases = {
        {foreign, "X.TO", PT::Entity_only},
        {foreign, "X.T", PT::Account_only},
        {foreign, "X.HK", PT::Account_only},
        {foreign, "X.BK", PT::Account_only},
        {Kind::Domestic_equity{}, "no extension at all", PT::Min_of_account_and_overall_position},
        {Kind::Future{}, "F", PT::Not_applicable},
        {Kind::Forward{}, "F", PT::Not_applicable},
        {Kind::Future_spread{Kind::Other{}}, "F", PT::Not_applicable},
        {Kind::Index{}, "F", PT::Not_applicable},
        {Kind::Currency{}, "F", PT::Not_applicable},
        {Kind::Commodity{}, "F", PT::Not_applicable},
        {regulatory_option(Options::Underlying::foreign_equity<Sym>(und)), "O", PT::Not_applicable},
        {regulatory_option(
             Options::Underlying::index<Sym>(Options::Underlying::Index::t::VIX, und)),
         "O", PT::Not_applicable},
        {regulatory_option(Options::Underlying::domestic_equity<Sym>(und)), "O",
         PT::Option_marking},
    };
    // The index printed on failure is the position of the kind among the alternatives, which tells
    // apart the rows that share the position F or O.
    for (const pt_case& c : cases) {
        EXPECT_THAT(Regulatory::position_treatment(c.kind, Pos::of_string(c.position)),
                    IsOkAndHolds(c.expected))
            << c.position << " " << c.kind.index();
    }
    // V is an extension of Reuters symbols, which the mapping turns into TO, so it is not valid in
    // a position symbol. Passing an unmapped Reuters symbol here therefore fails.
    EXPECT_THAT(Regulatory::position_treatment(foreign, Pos::of_string("X.V")),
                IsErrorWithText("invalid equity position extension: V"));
    EXPECT_THAT(Regulatory::position_treatment(foreign, Pos::of_string("XV")),
                IsErrorWithText("not a foreign equity: XV"));
    // An unspecified underlying is an error here, while the sell treatment below accepts the same
    // option and answers No_short_marking.
    EXPECT_THAT(
        Regulatory::position_treatment(
            regulatory_option(Options::Underlying::unspecified<Sym>(und)), Pos::of_string("O")),
        IsErrorWithText("Can't compute position_treatment of option with unspecified underlying "
                        "kind"));
}

TEST(Regulatory, SelltypeTreatment) {
    const Kind::t foreign = Kind::Foreign_equity{};
    struct st_case {
        std::string position;
        ST expected;
    };
    // An extension without a known regime gives the ordinary value Unknown_regime here. The same
    // X.V is an error for position_treatment, so callers of the two must handle it differently.
    const std::vector<st_case> cases = {
        {"X.KL", ST::No_short_marking_and_require_borrow},
        {"X.SI", ST::No_short_marking_and_require_borrow},
        {"X.BK", ST::No_short_marking_and_require_borrow},
        {"X.TO", ST::Short_marking_and_require_borrow},
        {"X.T", ST::Short_marking_and_require_borrow},
        {"X.CN", ST::Short_marking_and_require_borrow},
        {"X.AX", ST::Short_marking_and_require_borrow},
        {"X.HE", ST::Unknown_regime},
        {"X.V", ST::Unknown_regime},
    };
    for (const st_case& c : cases) {
        EXPECT_THAT(Regulatory::selltype_treatment(foreign, Pos::of_string(c.position)),
                    IsOkAndHolds(c.expected))
            << c.position;
    }
    // A missing extension is still an error, unlike an unknown one.
    EXPECT_THAT(Regulatory::selltype_treatment(foreign, Pos::of_string("XV")),
                IsErrorWithText("not a foreign equity: XV"));
    const Ric::t und = Ric::of_string("IBM.N");
    const std::vector<Kind::t> not_equities = {
        Kind::Future{},
        Kind::Forward{},
        Kind::Index{},
        Kind::Currency{},
        Kind::Commodity{},
        Kind::Future_spread{Kind::Other{}},
        regulatory_option(Options::Underlying::domestic_equity<Sym>(und)),
        regulatory_option(Options::Underlying::unspecified<Sym>(und)),
    };
    // The position X.T would give Short_marking_and_require_borrow for a foreign equity, so
    // No_short_marking shows that the extension is not consulted for these kinds.
    for (const Kind::t& k : not_equities) {
        EXPECT_THAT(Regulatory::selltype_treatment(k, Pos::of_string("X.T")),
                    IsOkAndHolds(ST::No_short_marking))
            << k.index();
    }
    // X.KL gives a foreign equity No_short_marking_and_require_borrow. The domestic kind takes
    // precedence over that extension.
    EXPECT_THAT(Regulatory::selltype_treatment(Kind::Domestic_equity{}, Pos::of_string("X.KL")),
                IsOkAndHolds(ST::Short_marking_and_require_borrow));
}

TEST(Regulatory, Regimes) {
    const auto& all = Regulatory::Regime::all();
    // The size is asserted first because the loop below turns each index into an identifier.
    ASSERT_EQ(all.size(), 12u);
    for (size_t i = 0; i < all.size(); ++i) {
        const auto id = static_cast<Regulatory::Regime::Id::t>(i);
        // A regime's place in the list equals the number of its identifier. Adding or moving a
        // regime must change the enumeration and the table together.
        EXPECT_EQ(all[i].id, id);
        EXPECT_EQ(Regulatory::Regime::of_id(id).id, id);
    }
    EXPECT_EQ(Regulatory::Regime::us().id, Regulatory::Regime::Id::t::US);
    std::vector<std::string> sold_next_day;
    for (const auto& r : all) {
        if (!r.can_sell_shares_on_day_bought) {
            sold_next_day.push_back(std::to_string(static_cast<int>(r.id)));
        }
    }
    // The strings are identifier numbers in list order, so a new identifier placed before either
    // of these regimes shifts the expected numbers.
    EXPECT_EQ(sold_next_day, (std::vector<std::string>{"2", "9"}));
}

// The two indexes are string-keyed maps, keys increasing.
TEST(Regulatory, ExtensionMaps) {
    using Id = Regulatory::Regime::Id::t;
    const auto& by_position = Regulatory::Regime::by_position_extension();
    // There are eleven keys against the twelve regimes. Keys sort as text, so T comes before TO
    // and TO before TW.
    EXPECT_EQ(plinth::Plinth_map::keys(by_position),
              (std::vector<std::string>{"AX", "BK", "CN", "HK", "KL", "KS", "NZ", "SI", "T", "TO",
                                        "TW"}));
    EXPECT_EQ(plinth::Plinth_map::find(by_position, std::string("TO"))->id, Id::Canada);
    EXPECT_EQ(plinth::Plinth_map::find(by_position, std::string("KS"))->id, Id::South_korea);
    // V occurs only as a key of the Reuters map below, which is why position_treatment refuses
    // X.V.
    EXPECT_FALSE(plinth::Plinth_map::mem(by_position, std::string("V")));
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // Each target here (TO, T, KS or TW) is also a key of the position map, so a mapped symbol
    // always finds a regime. KS and TW map to themselves, while T and TO have no entry and rely on
    // unmapped extensions passing through.
    EXPECT_EQ(plinth::Plinth_map::to_alist(Regulatory::Regime::reuters_to_position_extension()),
              (Pairs{{"ALP", "TO"},
                     {"CHJ", "T"},
                     {"CXC", "TO"},
                     {"FU", "T"},
                     {"GO", "TO"},
                     {"JNX", "T"},
                     {"KAB", "T"},
                     {"KQ", "KS"},
                     {"KS", "KS"},
                     {"NG", "T"},
                     {"OJ", "T"},
                     {"OS", "T"},
                     {"Q", "T"},
                     {"SP", "T"},
                     {"TW", "TW"},
                     {"TWO", "TW"},
                     {"V", "TO"}}));
}

// Identifiers order as declared, Australia lowest and US highest; their maps and sets keep
// that order and name a repeated key.
TEST(Regulatory, IdentifierComparison) {
    using Id = Regulatory::Regime::Id::t;
    namespace C = Regulatory::Regime::Id;
    // Reduces a comparison result to -1, 0 or 1, so the test relies on its sign and not on its
    // size.
    const auto sign = [](int c) { return (c > 0) - (c < 0); };
    struct row {
        Id a, b;
        int order;
    };
    // Each pair is run through all the comparison helpers below, so one expected sign has to
    // explain every result: for Australia and US, -1 means lt is true, min is Australia and
    // descending gives 1.
    const std::vector<row> rows = {
        {Id::Australia, Id::US, -1},         {Id::US, Id::Australia, 1},
        {Id::Hong_kong, Id::Japan, -1},      {Id::Taiwan, Id::Thailand, -1},
        {Id::South_korea, Id::Singapore, 1}, {Id::China, Id::China, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(r.a) << " " << static_cast<int>(r.b));
        EXPECT_EQ(sign(C::compare(r.a, r.b)), r.order);
        EXPECT_EQ(sign(C::comparator().compare(r.a, r.b)), r.order);
        EXPECT_EQ(C::equal(r.a, r.b), r.order == 0);
        EXPECT_EQ(C::lt(r.a, r.b), r.order < 0);
        EXPECT_EQ(C::ge(r.a, r.b), r.order >= 0);
        EXPECT_EQ(C::min(r.a, r.b), r.order <= 0 ? r.a : r.b);
        EXPECT_EQ(C::max(r.a, r.b), r.order <= 0 ? r.b : r.a);
        EXPECT_EQ(sign(C::descending(r.a, r.b)), -r.order);
    }
    // The value comes first, then the lower and upper bounds. The second check shows that the
    // lower bound itself counts as inside.
    EXPECT_TRUE(C::between(Id::Japan, Id::Canada, Id::US));
    EXPECT_TRUE(C::between(Id::Canada, Id::Canada, Id::US));
    EXPECT_FALSE(C::between(Id::Australia, Id::Canada, Id::US));

    std::vector<Id> ids;
    for (const auto& r : Regulatory::Regime::all()) {
        ids.push_back(r.id);
    }
    // std::sort needs a strict less-than, so the three-way result is tested against zero; using it
    // directly as a bool would treat both signs as true.
    std::sort(ids.begin(), ids.end(), [](Id a, Id b) { return C::descending(a, b) < 0; });
    EXPECT_EQ(ids.front(), Id::US);
    EXPECT_EQ(ids.back(), Id::Australia);

    // US is given twice and kept once, and the set prints in identifier order whatever the order
    // of the input.
    const auto set = C::Set::of_list(std::vector<Id>{Id::US, Id::Australia, Id::Japan, Id::US});
    EXPECT_EQ(plinth::test::mach(C::Set::sexp_of_t(set)), "(Australia Japan US)");
    using alist = std::vector<std::pair<Id, int64_t>>;
    const auto map = C::Map::of_alist_exn(alist{{Id::Taiwan, 2}, {Id::Canada, 1}});
    EXPECT_EQ(plinth::Plinth_map::to_alist(map), (alist{{Id::Canada, 1}, {Id::Taiwan, 2}}));
    EXPECT_EQ(plinth::Plinth_map::find(map, Id::Taiwan), std::optional<int64_t>(2));
    // A map cannot choose between the values 1 and 2 for US, so it raises, where the set above
    // merges the repeat without complaint.
    EXPECT_EQ(plinth::test::raised([] {
                  C::Map::of_alist_exn(alist{{Id::US, 1}, {Id::US, 2}});
              }),
              "(\"Map.of_alist_exn: duplicate key\"US)");
}

}  // namespace
