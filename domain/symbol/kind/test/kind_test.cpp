/*
 * Exercises the full instrument kind, built by `Make` from a symbol type and an option contract
 * type. The contract template defined first supplies the payload's comparison, its s-expression
 * and binary converters, `flat_kind` and `map`. The tests then check text, order and bytes for the
 * whole kind and for its nested future spread, and finally mapping to another symbol type,
 * flattening and the predicates. `kind_of` and `kind_spread` build values for them.
 */
#include "domain/symbol/kind/kind.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/reader.hpp"
#include "domain/symbol/identifier/reuters.hpp"
#include "domain/symbol/identifier/trading.hpp"

namespace {

// A stand-in option contract over S: which underlying (0 to 3, the flat option kinds' order),
// its symbol and a strike; written (U SYMBOL STRIKE).
template <typename S>
struct Kind_test_contract {
    struct t {
        int64_t underlying = 0;
        typename S::t symbol;
        int64_t strike = 0;
    };
    // Orders by underlying, then symbol, then strike; a later field counts only when the earlier
    // ones tie.
    static int compare(const t& a, const t& b) {
        if (a.underlying != b.underlying) {
            return a.underlying < b.underlying ? -1 : 1;
        }
        if (int c = static_cast<int>(S::compare(a.symbol, b.symbol))) {
            return c;
        }
        return a.strike == b.strike ? 0 : (a.strike < b.strike ? -1 : 1);
    }
    static parenlib::Sexp::t sexp_of_t(const t& c) {
        return parenlib::Sexp::list({parenlib::Conv::sexp_of_int(c.underlying),
                                     S::sexp_of_t(c.symbol),
                                     parenlib::Conv::sexp_of_int(c.strike)});
    }
    static t t_of_sexp(const parenlib::Sexp::t& s) {
        const auto& xs = s.items();
        return t{parenlib::Conv::int_of_sexp(xs[0]), S::t_of_sexp(xs[1]),
                 parenlib::Conv::int_of_sexp(xs[2])};
    }
    struct form {
        using value_type = t;
        using Sym = tolvar::Identifier::Bin_form<S>;
        using Int = wirepack::Bin<int64_t>;
        static constexpr std::string_view name = "test_contract";
        // The sum of the three fields that `write` puts down; the two must change together.
        static int64_t size(const t& c) {
            return Int::size(c.underlying) + Sym::size(c.symbol) + Int::size(c.strike);
        }
        static wirepack::sptr write(wirepack::sptr p, wirepack::eptr e, const t& c) {
            // The innermost call runs first: underlying, symbol, strike, each later call starting
            // at the position the previous one returned.
            return Int::write(Sym::write(Int::write(p, e, c.underlying), e, c.symbol), e, c.strike);
        }
        static t read(wirepack::sptr_ptr c, wirepack::eptr e) {
            // The reads share the cursor `c`, so they must run in the order `write` used; named
            // locals fix that order for the first two.
            const int64_t u = Int::read(c, e);
            auto symbol = Sym::read(c, e);
            return t{u, symbol, Int::read(c, e)};
        }
        // A contract is a plain record with no variant tag to resume from, so this entry point
        // raises the wrong-type error.
        [[noreturn]] static t read_after_tag(wirepack::sptr_ptr, wirepack::eptr, int64_t) {
            wirepack::Unsafe_read_c::raise_variant_wrong_type(name);
        }
    };
    using Bin_io = wirepack::Binable::S<t, form>;
    // The option kinds are the enumerators 8 to 11, so underlying 2 gives 10, `Index_option`.
    // `underlying` must stay within 0 to 3, and reordering the enumeration would break the sum.
    static tolvar::Symbol::Kind::Flat::t flat_kind(const t& c) {
        return static_cast<tolvar::Symbol::Kind::Flat::t>(8 + c.underlying);
    }
    // Rebuilds the contract over `R`, calling `f` once on the symbol and copying the two numbers.
    template <typename R, typename F>
    static typename Kind_test_contract<R>::t map(const t& c, F&& f) {
        return {c.underlying, f(c.symbol), c.strike};
    }
};

using Ric = tolvar::Symbol::Reuters;
using K = tolvar::Symbol::Kind::Make<Ric, Kind_test_contract>;
using Kind_flat = tolvar::Symbol::Kind::Flat::t;

K::t kind_of(const std::string& text) {
    return K::t_of_sexp(parenlib::Sexp::of_string(text));
}
// Wraps the pair twice, as calendar spread and then as future spread; the buy leg comes first.
K::t kind_spread(const std::string& buy, const std::string& sell) {
    return K::Future_spread{K::One_by_one_calendar_spread{
        tolvar::Dirpair::create(Ric::of_string(buy), Ric::of_string(sell))}};
}

TEST(SymbolKind, Reader) {
    const std::string loc = "symbol.Kind.T.t_of_sexp: ";
    const std::string spread = "symbol.Kind.Future_spread.t_of_sexp: ";
    // Each input is paired with its printed form or its whole error message. Spread legs may come
    // in either order but print buy first. The prefix tells which reader refused: the outer kind,
    // the nested spread or the leg pair. A quoted tag keeps the case it was written in, as in
    // "option".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"commodity", "Commodity"},
        {"(future_spread other)", "(Future_spread Other)"},
        {"(Future_spread (One_by_one_calendar_spread ((sell B) (buy A))))",
         "(Future_spread(One_by_one_calendar_spread((buy A)(sell B))))"},
        {"(option (1 X 5))", "(Option(1 X 5))"},
        {"COMMODITY", loc + "unexpected sum tag"},
        {"Commodities", loc + "unexpected sum tag"},
        {"(Spread x)", loc + "unexpected sum tag"},
        {"Future_spread", loc + "sum tag must be a structured value"},
        {"option", loc + "sum tag must be a structured value"},
        {"(Forward)", loc + "sum tag does not take arguments"},
        {"(option)", loc + "sum tag \"option\" has incorrect number of arguments"},
        {"(Future_spread Other extra)",
         loc + "sum tag \"Future_spread\" has incorrect number of arguments"},
        {"()", loc + "the empty list is an invalid sum"},
        {"((Future))", loc + "a nested list is an invalid sum"},
        {"(Future_spread Calendar)", spread + "unexpected sum tag"},
        {"(Future_spread (Other))", spread + "sum tag does not take arguments"},
        {"(Future_spread one_by_one_calendar_spread)",
         spread + "sum tag must be a structured value"},
        {"(Future_spread (One_by_one_calendar_spread ((buy A))))",
         "dirpair.any_of_sexp: the following record elements were undefined: sell"},
        {"(Future_spread (One_by_one_calendar_spread ((buy A) (sell \"\"))))",
         "Attempt to use empty identifier"},
    };
    for (const auto& [text, outcome] : cases) {
        std::string got;
        try {
            got = plinth::test::mach(K::sexp_of_t(kind_of(text)));
        } catch (const parenlib::Conv::Of_sexp_error&) {
            got = plinth::test::of_sexp_message([&] { kind_of(text); });
        }
        EXPECT_EQ(got, outcome) << text;
    }
}

TEST(SymbolKind, OrderAndBinary) {
    const K::t option = K::Option{{2, Ric::of_string("SPX"), 100}};
    // Constructors rank first, so a payload matters only within one constructor. Among the
    // spreads, calendars come before `Other`, and with equal buy legs the sell leg decides: A/B
    // before A/C.
    const std::vector<K::t> ascending = {
        K::Domestic_equity{},         K::Future{}, kind_spread("A", "B"), kind_spread("A", "C"),
        K::Future_spread{K::Other{}}, K::Index{},  K::Commodity{},        option};
    for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
        EXPECT_LT(K::compare(ascending[i], ascending[i + 1]), 0) << i;
        EXPECT_GT(K::compare(ascending[i + 1], ascending[i]), 0) << i;
    }
    // The legs are not interchangeable: buying A and selling B differs from the reverse. Equal
    // legs are accepted.
    EXPECT_FALSE(K::equal(kind_spread("A", "B"), kind_spread("B", "A")));
    EXPECT_TRUE(K::equal(kind_spread("A", "A"), kind_spread("A", "A")));

    // 0x04 selects the future spread and 0x00 the calendar inside it; the legs follow, buy first,
    // each as a length byte of 4 and its letters.
    const bin_test::Bytes spread = {0x04, 0x00, 0x04, 'E', 'S', 'Z', '2', 0x04, 'E', 'S', 'H', '3'};
    EXPECT_EQ(bin_test::dump<K::Bin_io>(kind_spread("ESZ2", "ESH3")), spread);
    EXPECT_TRUE(K::equal(bin_test::load<K::Bin_io>(spread), kind_spread("ESZ2", "ESH3")));
    EXPECT_EQ(bin_test::dump<K::Bin_io>(K::t{K::Commodity{}}), bin_test::Bytes{0x07});
    EXPECT_EQ(bin_test::dump<K::Bin_io>(K::t{K::Future_spread{K::Other{}}}),
              (bin_test::Bytes{0x04, 0x01}));
    EXPECT_TRUE(K::equal(bin_test::load<K::Bin_io>(bin_test::dump<K::Bin_io>(option)), option));
    EXPECT_TRUE(K::equal(K::t_of_sexp(K::sexp_of_t(option)), option));
    // The position is the one after the refused tag, and the name is that of the variant refusing
    // it: the kind for byte 0x09, the nested spread for 0x02 behind 0x04.
    EXPECT_EQ(bin_test::read_failure<K::Bin_io>({0x09}), "Sum_tag / symbol.Kind.T.t at 1");
    EXPECT_EQ(bin_test::read_failure<K::Bin_io>({0x04, 0x02}),
              "Sum_tag / symbol.Kind.Future_spread.t at 2");
}

// The future-spread module: the order, text and bytes that the kind embeds.
TEST(SymbolKind, FutureSpreadModule) {
    using Spread = K::Future_spread;
    const auto calendar = [](const char* buy, const char* sell) -> Spread::t {
        return K::One_by_one_calendar_spread{
            tolvar::Dirpair::create(Ric::of_string(buy), Ric::of_string(sell))};
    };
    struct spread_case {
        Spread::t value;
        std::string text;
        bin_test::Bytes bytes;
    };
    // Listed in ascending order, since the loop compares each case with the next. The bytes are
    // those the kind writes without its leading 0x04, so `Other` is 0x01 here and 0x04 0x01 there.
    const std::vector<spread_case> ascending = {
        {calendar("A", "B"),
         "(One_by_one_calendar_spread((buy A)(sell B)))",
         {0x00, 0x01, 'A', 0x01, 'B'}},
        {calendar("A", "C"),
         "(One_by_one_calendar_spread((buy A)(sell C)))",
         {0x00, 0x01, 'A', 0x01, 'C'}},
        {K::Other{}, "Other", {0x01}},
    };
    for (std::size_t i = 0; i < ascending.size(); ++i) {
        const spread_case& c = ascending[i];
        EXPECT_EQ(plinth::test::mach(Spread::sexp_of_t(c.value)), c.text);
        EXPECT_EQ(Spread::compare(Spread::t_of_sexp(parenlib::Sexp::of_string(c.text)), c.value), 0)
            << c.text;
        EXPECT_EQ(bin_test::dump<Spread::Bin_io>(c.value), c.bytes) << c.text;
        EXPECT_EQ(Spread::compare(bin_test::load<Spread::Bin_io>(c.bytes), c.value), 0) << c.text;
        if (i + 1 < ascending.size()) {
            EXPECT_LT(Spread::compare(c.value, ascending[i + 1].value), 0) << c.text;
            EXPECT_GT(Spread::compare(ascending[i + 1].value, c.value), 0) << c.text;
        }
    }
    EXPECT_EQ(plinth::test::of_sexp_message(
                  [] { Spread::t_of_sexp(parenlib::Sexp::of_string("Calendar")); }),
              "symbol.Kind.Future_spread.t_of_sexp: unexpected sum tag");
    // Standing alone, the spread's tag is the first byte, so the refusal is at 1 rather than 2.
    EXPECT_EQ(bin_test::read_failure<Spread::Bin_io>({0x02}),
              "Sum_tag / symbol.Kind.Future_spread.t at 1");
}

TEST(SymbolKind, MapFlattenAndPredicates) {
    using Ticker = tolvar::Symbol::Trading;
    // Records the symbols in the order `map` hands them over; it is captured by reference, so it
    // must be cleared before the next check.
    std::vector<std::string> seen;
    auto to_trading = [&](const Ric::t& r) {
        seen.push_back(Ric::to_string(r));
        return Ticker::of_string(Ric::to_string(r) + "!");
    };
    using KT = tolvar::Symbol::Kind::Make<Ticker, Kind_test_contract>;
    const KT::t spread = K::map<Ticker>(kind_spread("B", "S"), to_trading);
    // The sell leg is mapped before the buy leg, which shows when the function has side effects;
    // the legs still keep their places in the result.
    EXPECT_EQ(seen, (std::vector<std::string>{"S", "B"}));
    EXPECT_EQ(plinth::test::mach(KT::sexp_of_t(spread)),
              "(Future_spread(One_by_one_calendar_spread((buy B!)(sell S!))))");
    seen.clear();
    // Neither value holds a symbol, so the function must not be called.
    K::map<Ticker>(K::Future_spread{K::Other{}}, to_trading);
    K::map<Ticker>(K::Currency{}, to_trading);
    EXPECT_TRUE(seen.empty());
    const KT::t index = K::map<Ticker>(K::Option{{2, Ric::of_string("SPX"), 7}}, to_trading);
    EXPECT_EQ(plinth::test::mach(KT::sexp_of_t(index)), "(Option(2 SPX! 7))");

    struct kind_case {
        K::t kind;
        Kind_flat flat;
        bool multiplier;
        bool negative;
    };
    // Multipliers go with the forward, the spread and the options; of the kinds listed, the spread
    // alone may have negative prices.
    const std::vector<kind_case> cases = {
        {K::Domestic_equity{}, Kind_flat::Domestic_equity, false, false},
        {K::Forward{}, Kind_flat::Forward, true, false},
        {K::Future_spread{K::Other{}}, Kind_flat::Future_spread, true, true},
        {K::Index{}, Kind_flat::Index, false, false},
        {K::Currency{}, Kind_flat::Currency, false, false},
        {K::Commodity{}, Kind_flat::Commodity, false, false},
        {K::Option{{2, Ric::of_string("SPX"), 1}}, Kind_flat::Index_option, true, false},
        {K::Option{{3, Ric::of_string("X"), 1}}, Kind_flat::Unspecified_option, true, false},
    };
    for (const kind_case& c : cases) {
        const std::string name = tolvar::Symbol::Kind::Flat::to_string(c.flat);
        EXPECT_EQ(K::flatten(c.kind), c.flat) << name;
        EXPECT_EQ(K::can_have_multiplier(c.kind), c.multiplier) << name;
        EXPECT_EQ(K::allow_negative_prices(c.kind), c.negative) << name;
        EXPECT_EQ(K::is_future_spread(c.kind), c.flat == Kind_flat::Future_spread) << name;
        // `is_option` and `options_contract` must agree: a contract is returned exactly when the
        // kind is an option.
        EXPECT_EQ(K::is_option(c.kind), K::options_contract(c.kind).has_value()) << name;
    }
    EXPECT_EQ(K::options_contract(K::Option{{0, Ric::of_string("VOD"), 9}})->strike, 9);
    EXPECT_FALSE(K::is_option(kind_spread("A", "B")));
}

}  // namespace
