/*
 * Checks how a consolidator engine turns the ticks of its sources into one consolidated tick,
 * first with hand-worked cases and then with random streams compared against a second, plain
 * computation. A table case builds an engine from a configuration, feeds it the earlier ticks
 * through handle_tick, and reads the consolidated tick at index 1 of the last result, behind the
 * tick that went in. The model keeps the last tick and last trade by name and works the
 * consolidated fields out from them. Engine and model have to see the same ticks in the same
 * order, because counts, staleness and time depend on what came before.
 */
#include "domain/tick/consolidated_tick.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/numbers/int.hpp"
#include "domain/tick/test/consolidator_test_util.hpp"
#include "domain/tick/test/tick_bytes.hpp"
#include "domain/tick/uncross_book.hpp"

namespace {

using namespace consolidator_test;

// Used as a tick time. NaN differs from itself under ==, so results holding it are compared as
// text or through ctick_same.
const double ctick_nan = std::numeric_limits<double>::quiet_NaN();
// The limits of a 63-bit integer held in an int64_t. One past the maximum still fits the C++ type,
// so a plain addition would give 2^62 and not the wrap to ctick_min that the rows expect.
constexpr int64_t ctick_max = plinth::Int::max_value;
constexpr int64_t ctick_min = plinth::Int::min_value;

// The fields a consolidated tick takes from its sources.
struct ctick_fields {
    // The defaults stand for a tick that took nothing from its sources, so a row names just the
    // fields it expects to be filled. The designated initializers have to follow this order of
    // declaration.
    std::optional<double> bid = std::nullopt;
    int64_t bsize = 0;
    std::optional<double> ask = std::nullopt;
    int64_t asize = 0;
    std::optional<double> last = std::nullopt;
    int64_t lsize = 0;
    int64_t acvol = 0;
    bool is_trade = false;
    std::optional<double> prev_close = std::nullopt;
    double time = 0.0;
    bool halted = false;
};

// Expected and actual ticks are compared through this text. An empty price reads "none", which
// keeps it apart from a price of 0, and 9.5 reads "bid=9.500000".
std::string ctick_describe(const ctick_fields& f) {
    std::ostringstream out;
    const auto opt = [&](const char* name, const std::optional<double>& x) {
        out << name << "=" << (x ? std::to_string(*x) : "none") << " ";
    };
    opt("bid", f.bid);
    out << "bsize=" << f.bsize << " ";
    opt("ask", f.ask);
    out << "asize=" << f.asize << " ";
    opt("last", f.last);
    out << "lsize=" << f.lsize << " acvol=" << f.acvol << " is_trade=" << f.is_trade << " ";
    opt("prev_close", f.prev_close);
    out << "time=" << f.time << " halted=" << f.halted;
    return out.str();
}

// The values are matched to ctick_fields by position, so a field added or moved there has to be
// added or moved here too. The halted flag is packed in the tick and needs its accessor.
ctick_fields ctick_of(const Tick::t& x) {
    return {x.bid,
            x.bsize,
            x.ask,
            x.asize,
            x.last,
            x.lsize,
            x.acvol,
            x.is_trade,
            x.prev_close,
            x.time,
            tolvar::Tick::halted(x)};
}

// One case: a single element named CONS is built over the sources, the earlier ticks are played,
// and the answer to the incoming one is compared with the expected fields.
struct ctick_row {
    const char* what;
    // A name may stand under several kinds: in the row near the integer limit A.X is both a market
    // and a trade source.
    std::vector<std::pair<std::string, Kind>> sources;
    // Played in this order before the incoming tick. Their results are checked for success but not
    // for content.
    std::vector<tick_spec> before;
    tick_spec incoming;
    ctick_fields expected;
    // In the same unit as tick times. With the incoming tick at 100, a market of time 95 is
    // exactly 5 old and counts, while one of 94.9 does not.
    double staleness = 5.0;
    // Rows are filled by position here, so a row that sets this has to write the staleness as
    // well.
    std::optional<double> prev_close_override = std::nullopt;
};

// Where an expected value is worked out: bids of 10 with sizes 1 and 2 tie and give 3, while ask
// 11 beats 12 and keeps its own size 4. Volumes of 100 and 250 give 350. Uncrossing a bid of 3 at
// 10 against an ask of 5 at 9 leaves 2 at 9. Near the limit ctick_max + 1 wraps to ctick_min, but
// ctick_max - 1 + 1 just reaches ctick_max.
TEST(ConsolidatedTick, SourcesLastTicksAndIncomingTick) {
    const std::vector<ctick_row> rows = {
        {"without a trade source, no trade fields",
         {{"A.X", Kind::Markets}},
         {},
         {.sym = "A.X",
          .time = 100,
          .bid = 10,
          .ask = 11,
          .bsize = 1,
          .asize = 2,
          .last = 10.5,
          .lsize = 7,
          .acvol = 50,
          .is_trade = true},
         {.bid = 10, .bsize = 1, .ask = 11, .asize = 2, .time = 100}},
        {"one of two trade sources has traded",
         {{"A.X", Kind::Trades}, {"B.X", Kind::Trades}},
         {{.sym = "A.X", .time = 1, .last = 10, .lsize = 5, .acvol = 100, .is_trade = true}},
         {.sym = "B.X", .time = 2, .acvol = 999},
         {.last = 10, .lsize = 5, .acvol = 100, .time = 2}},
        {"a trade of a source listed only for markets is no trade",
         {{"A.X", Kind::Markets}, {"B.X", Kind::Trades}},
         {},
         {.sym = "A.X", .time = 1, .last = 10, .lsize = 5, .is_trade = true},
         {.time = 1}},
        {"a trade of a trade source",
         {{"A.X", Kind::Trades}},
         {},
         {.sym = "A.X", .time = 1, .last = 10, .lsize = 3, .acvol = 100, .is_trade = true},
         {.last = 10, .lsize = 3, .acvol = 100, .is_trade = true, .time = 1}},
        {"volumes of the trade sources add up",
         {{"A.X", Kind::Trades}, {"B.X", Kind::Trades}},
         {{.sym = "A.X", .time = 1, .last = 9, .lsize = 1, .acvol = 100, .is_trade = true}},
         {.sym = "B.X", .time = 2, .last = 10, .lsize = 2, .acvol = 250, .is_trade = true},
         {.last = 10, .lsize = 2, .acvol = 350, .is_trade = true, .time = 2}},
        {"a market exactly as old as the staleness counts",
         {{"A.X", Kind::Markets}, {"B.X", Kind::Markets}},
         {{.sym = "A.X", .time = 95, .bid = 10, .bsize = 1}},
         {.sym = "B.X", .time = 100, .bid = 9, .bsize = 2},
         {.bid = 10, .bsize = 1, .time = 100}},
        {"an older market adds nothing",
         {{"A.X", Kind::Markets}, {"B.X", Kind::Markets}},
         {{.sym = "A.X", .time = 94.9, .bid = 10, .bsize = 1}},
         {.sym = "B.X", .time = 100, .bid = 9, .bsize = 2},
         {.bid = 9, .bsize = 2, .time = 100}},
        {"no market counts",
         {{"A.X", Kind::Markets}, {"B.X", Kind::Markets}},
         {{.sym = "A.X", .time = 90, .bid = 10, .ask = 11, .bsize = 1, .asize = 1}},
         {.sym = "B.X", .time = 100},
         {.time = 100}},
        {"equal bids add their sizes, the better ask wins alone",
         {{"A.X", Kind::Markets}, {"B.X", Kind::Markets}},
         {{.sym = "A.X", .time = 1, .bid = 10, .ask = 12, .bsize = 1, .asize = 1}},
         {.sym = "B.X", .time = 2, .bid = 10, .ask = 11, .bsize = 2, .asize = 4},
         {.bid = 10, .bsize = 3, .ask = 11, .asize = 4, .time = 2}},
        {"a retail-flagged bid is left out",
         {{"A.X", Kind::Markets}},
         {},
         {.sym = "A.X", .time = 1, .bid = 10, .ask = 11, .bsize = 1, .asize = 2, .bid_lrp = true},
         {.ask = 11, .asize = 2, .time = 1}},
        {"a locked market adds nothing under uncrossed",
         {{"A.X", Kind::Uncrossed_markets}},
         {},
         {.sym = "A.X", .time = 1, .bid = 10, .ask = 10, .bsize = 1, .asize = 1},
         {.time = 1}},
        {"an ask within the tolerance counts as locked",
         {{"A.X", Kind::Uncrossed_markets}},
         {},
         {.sym = "A.X", .time = 1, .bid = 10, .ask = 10.00000005, .bsize = 1, .asize = 1},
         {.time = 1}},
        {"a lone bid counts as uncrossed",
         {{"A.X", Kind::Uncrossed_markets}},
         {},
         {.sym = "A.X", .time = 1, .bid = 10, .bsize = 1},
         {.bid = 10, .bsize = 1, .time = 1}},
        {"a trade below the quote widens the bid",
         {{"A.X", Kind::Uncrossed_and_widened_on_trades_markets}},
         {},
         {.sym = "A.X",
          .time = 1,
          .bid = 10,
          .ask = 11,
          .bsize = 1,
          .asize = 1,
          .last = 9.5,
          .is_trade = true},
         {.bid = 9.5, .bsize = 1, .ask = 11, .asize = 1, .time = 1}},
        {"a trade above the quote widens the ask",
         {{"A.X", Kind::Uncrossed_and_widened_on_trades_markets}},
         {},
         {.sym = "A.X",
          .time = 1,
          .bid = 10,
          .ask = 11,
          .bsize = 1,
          .asize = 1,
          .last = 11.5,
          .is_trade = true},
         {.bid = 10, .bsize = 1, .ask = 11.5, .asize = 1, .time = 1}},
        {"a trade inside the quote changes nothing",
         {{"A.X", Kind::Uncrossed_and_widened_on_trades_markets}},
         {},
         {.sym = "A.X",
          .time = 1,
          .bid = 10,
          .ask = 11,
          .bsize = 1,
          .asize = 1,
          .last = 10.5,
          .is_trade = true},
         {.bid = 10, .bsize = 1, .ask = 11, .asize = 1, .time = 1}},
        {"a last price without a trade does not widen",
         {{"A.X", Kind::Uncrossed_and_widened_on_trades_markets}},
         {},
         {.sym = "A.X", .time = 1, .bid = 10, .ask = 11, .bsize = 1, .asize = 1, .last = 9.5},
         {.bid = 10, .bsize = 1, .ask = 11, .asize = 1, .time = 1}},
        {"an uncrossing that leaves only asks",
         {{"A.X", Kind::Markets_from_book_uncrossing}},
         {},
         {.sym = "A.X", .time = 1, .bids = {10}, .bid_sizes = {3}, .asks = {9}, .ask_sizes = {5}},
         {.ask = 9, .asize = 2, .time = 1}},
        {"a failed uncrossing adds nothing, not even the side present",
         {{"A.X", Kind::Markets_from_book_uncrossing}},
         {},
         {.sym = "A.X",
          .time = 1,
          .bid = 8,
          .ask = 9,
          .bsize = 1,
          .asize = 1,
          .asks = {9},
          .ask_sizes = {1}},
         {.time = 1}},
        {"a book that is not crossed gives its best levels",
         {{"A.X", Kind::Markets_from_book_uncrossing}},
         {},
         {.sym = "A.X",
          .time = 1,
          .bids = {9, 8},
          .bid_sizes = {4, 1},
          .asks = {9.5},
          .ask_sizes = {2}},
         {.bid = 9, .bsize = 4, .ask = 9.5, .asize = 2, .time = 1}},
        {"an override wins over the sources",
         {{"A.X", Kind::Prev_close}},
         {},
         {.sym = "A.X", .time = 1, .prev_close = 7},
         {.prev_close = 0.5, .time = 1},
         5.0,
         0.5},
        {"the previous-close source wins over the trade",
         {{"A.X", Kind::Prev_close}, {"B.X", Kind::Trades}},
         {{.sym = "B.X", .time = 1, .is_trade = true, .prev_close = 3}},
         {.sym = "A.X", .time = 2, .prev_close = 7},
         {.prev_close = 7, .time = 2}},
        {"without a previous-close source, the trade's",
         {{"B.X", Kind::Trades}},
         {},
         {.sym = "B.X", .time = 1, .is_trade = true, .prev_close = 3},
         {.is_trade = true, .prev_close = 3, .time = 1}},
        {"a halt of any source",
         {{"A.X", Kind::Book}, {"B.X", Kind::Markets}},
         {{.sym = "A.X", .time = 1, .halted = true}},
         {.sym = "B.X", .time = 2},
         {.time = 2, .halted = true}},
        {"the time never goes back",
         {{"A.X", Kind::Markets}},
         {{.sym = "A.X", .time = 100}},
         {.sym = "A.X", .time = 50},
         {.time = 100}},
        {"a NaN incoming time is ignored",
         {{"A.X", Kind::Markets}},
         {{.sym = "A.X", .time = 100}},
         {.sym = "A.X", .time = ctick_nan},
         {.time = 100}},
        {"sizes and volumes near the limit wrap at 63 bits alike",
         {{"A.X", Kind::Markets},
          {"B.X", Kind::Markets},
          {"A.X", Kind::Trades},
          {"B.X", Kind::Trades}},
         {{.sym = "A.X",
           .time = 1,
           .bid = 10,
           .ask = 11,
           .bsize = ctick_max,
           .asize = ctick_max - 1,
           .last = 10,
           .acvol = ctick_max,
           .is_trade = true}},
         {.sym = "B.X",
          .time = 2,
          .bid = 10,
          .ask = 11,
          .bsize = 1,
          .asize = 1,
          .last = 10,
          .acvol = 1,
          .is_trade = true},
         {.bid = 10,
          .bsize = ctick_min,
          .ask = 11,
          .asize = ctick_max,
          .last = 10,
          .acvol = ctick_min,
          .is_trade = true,
          .time = 2}},
        {"a NaN time does not freeze the node's time",
         {{"A.X", Kind::Markets}},
         {{.sym = "A.X", .time = ctick_nan}},
         {.sym = "A.X", .time = 50},
         {.time = 50}},
    };
    for (const ctick_row& r : rows) {
        SCOPED_TRACE(r.what);
        // A fresh engine for each row, since last ticks and the consolidated time would otherwise
        // carry over into the next one.
        C::t engine = C::create_exn(
            C::Config::create_exn({element("CONS", r.sources, r.staleness, r.prev_close_override)}),
            instruments({"A.X", "B.X"}));
        for (const tick_spec& s : r.before) {
            ASSERT_TRUE(C::handle_tick(engine, tick(s)).is_ok());
        }
        const auto out = C::handle_tick(engine, tick(r.incoming));
        ASSERT_TRUE(out.is_ok());
        // One element gives two ticks, the source's own and the consolidated one. The size is
        // asserted, not just expected, because index 1 is read next.
        ASSERT_EQ(out.ok_value().size(), 2u);
        const Tick::t& got = out.ok_value()[1];
        EXPECT_EQ(got.sym, ric("CONS"));
        // Comparing the text makes a failure show all eleven fields at once.
        EXPECT_EQ(ctick_describe(ctick_of(got)), ctick_describe(r.expected));
    }
}

// The consolidated book comes from the Book source even when the tick of another source sets off
// the computation.
TEST(ConsolidatedTick, BookIsSharedWithItsSource) {
    C::t engine = C::create_exn(
        C::Config::create_exn({element("CONS", {{"A.X", Kind::Book}, {"B.X", Kind::Markets}})}),
        instruments({"A.X", "B.X"}));
    // The bids have to be filled for the last check to mean something: an empty Shared_array holds
    // no block, so two empty ones count as sharing.
    const Tick::t book = tick({.sym = "A.X",
                               .time = 1,
                               .bids = {9, 8},
                               .bid_sizes = {1, 2},
                               .asks = {10},
                               .ask_sizes = {3}});
    ASSERT_TRUE(C::handle_tick(engine, book).is_ok());
    // This tick carries no book of its own, so the levels read below can only be those kept from
    // A.X.
    const auto out = C::handle_tick(engine, tick({.sym = "B.X", .time = 2}));
    ASSERT_TRUE(out.is_ok());
    const Tick::t& got = out.ok_value().at(1);
    EXPECT_EQ(got.bids.get(), (std::vector<double>{9, 8}));
    EXPECT_EQ(got.ask_sizes.get(), (std::vector<int64_t>{3}));
    // Equal elements would also be found in a copy. This asks for the same block as the one in the
    // engine's stored tick, so a consolidated tick costs no copying of levels.
    EXPECT_TRUE(got.bids.shares(C::get_last_tick_exn(engine, ric("A.X")).bids));
}

// Both null ticks have the same count, so the choice between them rests on their place in the
// list.
TEST(ConsolidatedTick, MostRecentTickPrefersTheLaterOfEqualCounts) {
    const C::Counted_tick::t a = C::Counted_tick::null(ric("A.X"));
    const C::Counted_tick::t b = C::Counted_tick::null(ric("B.X"));
    int64_t counter = C::Counted_tick::create_global_counter();
    const C::Counted_tick::t c = C::Counted_tick::count(counter, tick({.sym = "C.X"}));
    EXPECT_EQ(c.count, 1);
    EXPECT_EQ(C::Counted_tick::most_recent_tick({&a, &b})->sym, ric("B.X"));
    // The counted tick stands first, where it would lose a tie, so it has to win by its higher
    // count.
    EXPECT_EQ(C::Counted_tick::most_recent_tick({&c, &a, &b})->sym, ric("C.X"));
    // An empty list is allowed and gives no tick.
    EXPECT_FALSE(C::Counted_tick::most_recent_tick({}).has_value());
}

// The bid goes from 10 with 1 to 10 with 1 + 2 = 3, and the later 9 with 7 is ignored. The ask
// starts empty, becomes 12 with 5, and is then replaced by 11 with 1, whose size is not added to
// the old one.
TEST(ConsolidatedTick, BestMarketKeepsBestPricesAndSumsTies) {
    C::Best_market::t m = C::Best_market::null();
    C::Best_market::detail::update(m, {}, tick({.sym = "A.X", .bid = 10, .bsize = 1}));
    C::Best_market::detail::update(
        m, {}, tick({.sym = "B.X", .bid = 10, .ask = 12, .bsize = 2, .asize = 5}));
    C::Best_market::detail::update(
        m, {}, tick({.sym = "C.X", .bid = 9, .ask = 11, .bsize = 7, .asize = 1}));
    EXPECT_EQ(C::Best_market::price(m, tolvar::Dir::t::Buy), 10.0);
    EXPECT_EQ(C::Best_market::size(m, tolvar::Dir::t::Buy), 3);
    EXPECT_EQ(C::Best_market::price(m, tolvar::Dir::t::Sell), 11.0);
    EXPECT_EQ(C::Best_market::size(m, tolvar::Dir::t::Sell), 1);
}

// Tied sources' sizes add with the native integer's wrapping, on both sides.
TEST(ConsolidatedTick, TiedSizesNearTheLimitWrapAt63Bits) {
    struct row {
        std::vector<int64_t> sizes;
        int64_t sum;
    };
    // In the third row ctick_max + ctick_max wraps to -2, and adding ctick_max once more gives
    // ctick_max - 2. The last row wraps downwards, from ctick_min past the lower end to ctick_max.
    const std::vector<row> rows = {
        {{ctick_max - 1, 1}, ctick_max},
        {{ctick_max, 1}, ctick_min},
        {{ctick_max, ctick_max, ctick_max}, ctick_max - 2},
        {{ctick_min, -1}, ctick_max},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "sum " << r.sum);
        C::Best_market::t m = C::Best_market::null();
        // The prices stay the same, so each update after the first is a tie on both sides and adds
        // its size.
        for (const int64_t size : r.sizes) {
            C::Best_market::detail::update(
                m, {}, tick({.sym = "A.X", .bid = 10, .ask = 11, .bsize = size, .asize = size}));
        }
        EXPECT_EQ(C::Best_market::size(m, tolvar::Dir::t::Buy), r.sum);
        EXPECT_EQ(C::Best_market::size(m, tolvar::Dir::t::Sell), r.sum);
    }
}

// ---- model test: random streams against a plain recomputation ----

struct ctick_model_source {
    // The newest tick of this name, whether or not it is a trade. Quotes, halts, books and the
    // previous close are read from it.
    Tick::t last;
    int64_t last_count = -1;
    // Kept apart from the last tick, so that a quote arriving after a trade does not wipe out the
    // trade's price and volume.
    Tick::t last_trade;
    // Stays -1 until the first trade. Counts given by store start at 1, so a source that has not
    // traded cannot win in compute, where the search also starts from -1.
    int64_t trade_count = -1;
};

// A second statement of the consolidation rules that favours plainness over speed: each
// consolidated tick is worked out anew from the stored ticks. A change of a rule in the engine has
// to be made here too, or the random test fails.
struct ctick_model {
    std::vector<C::Config::element> elements;
    // Holds the sources and also the consolidated ticks under their own names, since compute needs
    // the time of the element's previous tick.
    std::map<std::string, ctick_model_source> state;
    // One counter for all names, so that trades of different sources can be put in order.
    int64_t counter = 0;

    // A name not seen before gets null ticks carrying its ric, so compute can read any configured
    // source without asking whether it has ticked. A std::map does not move its entries, so a
    // reference stays valid when others are added.
    ctick_model_source& at(const std::string& r) {
        auto it = state.find(r);
        if (it == state.end()) {
            it =
                state.emplace(r, ctick_model_source{Tick::null(ric(r)), -1, Tick::null(ric(r)), -1})
                    .first;
        }
        return it->second;
    }
    void store(const Tick::t& x) {
        ctick_model_source& s = at(x.sym.text());
        s.last = x;
        // Raised before use, so the first count is 1. A trade takes the same count as its tick.
        s.last_count = ++counter;
        if (x.is_trade) {
            s.last_trade = x;
            s.trade_count = counter;
        }
    }
    // The distinct sources of `kind`, in the order first written.
    static std::vector<std::string> of_kind(const C::Config::element& e, std::optional<Kind> kind) {
        std::vector<std::string> out;
        // With no kind given, sources of any kind are taken. Repeats are dropped because a source
        // written twice under one kind must not add its size or volume twice, as with A.X among
        // the markets of CONS1.
        for (const auto& [r, k] : e.consolidation) {
            if ((!kind || k == *kind) && std::find(out.begin(), out.end(), r.text()) == out.end()) {
                out.push_back(r.text());
            }
        }
        return out;
    }

    // The price is optional just so that best_of can start from nothing. Quotes put in the lists
    // by take have a price, which lets best_of read it unchecked.
    struct quote {
        std::optional<double> price = std::nullopt;
        int64_t size;
    };
    // Gives the incoming tick first and then one consolidated tick for each element that lists its
    // name, in configuration order. The test compares the engine's output by position, so this
    // order matters.
    std::vector<Tick::t> handle(const Tick::t& in) {
        std::vector<Tick::t> out{in};
        // Stored before any element is computed, so that compute sees the incoming tick as its
        // source's last one and, if it is a trade, as the newest trade.
        store(in);
        for (const C::Config::element& e : elements) {
            const std::vector<std::string> inputs = of_kind(e, std::nullopt);
            if (std::find(inputs.begin(), inputs.end(), in.sym.text()) == inputs.end()) {
                continue;
            }
            out.push_back(compute(e, in));
            // Stored only after compute has read the element's previous tick, whose time is the
            // lower bound for the new one.
            store(out.back());
        }
        return out;
    }

    Tick::t compute(const C::Config::element& e, const Tick::t& in) {
        const std::vector<std::string> trades = of_kind(e, Kind::Trades);
        // Without a trade source the null trade carries the consolidated ric. A configuration does
        // not allow that name as a source, so it cannot equal the incoming name and is_trade comes
        // out false below.
        Tick::t trade = Tick::null(trades.empty() ? e.consolidated_ric : ric(trades.front()));
        int64_t best = -1;
        int64_t acvol = 0;
        for (const std::string& r : trades) {
            // Sums the volumes of last trades, not of last ticks: a quote that carries a volume of
            // 999 adds nothing. Plain addition will do, as the random volumes stay below 1000 and
            // come nowhere near the wrap.
            acvol += at(r).last_trade.acvol;
            if (at(r).trade_count > best) {
                best = at(r).trade_count;
                trade = at(r).last_trade;
            }
        }
        std::vector<quote> bids;
        std::vector<quote> asks;
        const auto take = [&](const Tick::t& s, bool widen) {
            // An age equal to the staleness still counts. If either time is NaN the comparison is
            // false, so the market counts as well.
            if (in.time - s.time > e.staleness) {
                return;
            }
            std::optional<double> b = s.bid;
            std::optional<double> a = s.ask;
            // Widening needs the source's last tick to be a trade itself. With a quote of 10 to
            // 11, a trade at 9.5 lowers the bid to 9.5 and one at 11.5 raises the ask to 11.5,
            // while 10.5 changes neither. An empty side stays empty.
            if (widen && s.is_trade && s.last) {
                b = b ? std::optional(std::min(*b, *s.last)) : b;
                a = a ? std::optional(std::max(*a, *s.last)) : a;
            }
            // The flags are tested side by side, so a flagged bid is dropped while the ask of the
            // same tick still counts.
            if (b && !tolvar::Tick_abstract_fields::bid_lrp(s.abstract_fields)) {
                bids.push_back({b, s.bsize});
            }
            if (a && !tolvar::Tick_abstract_fields::ask_lrp(s.abstract_fields)) {
                asks.push_back({a, s.asize});
            }
        };
        // The ask has to lie more than 1e-7 above the bid, so 10 against 10.00000005 counts as
        // locked. A quote with one side or none cannot be crossed and passes.
        const auto uncrossed = [](const Tick::t& s) {
            return !s.bid || !s.ask || *s.ask > *s.bid + 1e-7;
        };
        // Repeats are dropped within a kind but not between kinds. C.X stands in CONS2 both as a
        // market and for uncrossing, so it can add a size from each when the prices tie.
        for (const std::string& r : of_kind(e, Kind::Markets)) {
            take(at(r).last, false);
        }
        for (const std::string& r : of_kind(e, Kind::Uncrossed_markets)) {
            if (uncrossed(at(r).last)) {
                take(at(r).last, false);
            }
        }
        for (const std::string& r : of_kind(e, Kind::Uncrossed_and_widened_on_trades_markets)) {
            // Judged on the quote as it was sent, before take widens it.
            if (uncrossed(at(r).last)) {
                take(at(r).last, true);
            }
        }
        for (const std::string& r : of_kind(e, Kind::Markets_from_book_uncrossing)) {
            // A copy, since the stored tick must keep its own quote for the other kinds and
            // elements that read it.
            Tick::t s = at(r).last;
            // Emptied first, so that a failed uncrossing leaves no quote at all. Otherwise a tick
            // with bid 8, ask 9 and no bid levels would pass its own quote off as an uncrossed
            // one.
            s.bid.reset();
            s.ask.reset();
            s.bsize = 0;
            s.asize = 0;
            uncross_into(s);
            take(s, false);
        }
        const auto best_of = [](const std::vector<quote>& qs, bool highest) {
            quote q{std::nullopt, 0};
            for (const quote& x : qs) {
                // A better price replaces both price and size, and an equal one adds its size. The
                // result does not depend on the order of the quotes, and an empty list gives no
                // price and size 0.
                if (!q.price || (highest ? *x.price > *q.price : *x.price < *q.price)) {
                    q = x;
                } else if (*x.price == *q.price) {
                    q.size += x.size;
                }
            }
            return q;
        };
        const quote bid = best_of(bids, true);
        const quote ask = best_of(asks, false);

        bool halted = false;
        // Sources of any kind can halt the element, even one listed just for its book. Only last
        // ticks are read, so a source's next tick without the flag lifts its halt.
        for (const std::string& r : of_kind(e, std::nullopt)) {
            halted = halted || tolvar::Tick_abstract_fields::halted(at(r).last.abstract_fields);
        }
        const std::vector<std::string> prev = of_kind(e, Kind::Prev_close);
        const std::vector<std::string> book = of_kind(e, Kind::Book);
        // Of several book sources the first one listed is used, without regard to which ticked
        // last.
        const Tick::t& book_tick =
            book.empty() ? Tick::null(e.consolidated_ric) : at(book.front()).last;
        Tick::t x = Tick::null(e.consolidated_ric);
        x.bid = bid.price;
        x.bsize = bid.size;
        x.ask = ask.price;
        x.asize = ask.size;
        x.last = trade.last;
        x.lsize = trade.lsize;
        x.acvol = acvol;
        // Keeps the time from going back: 100 followed by 50 stays 100. std::fmax gives the other
        // operand when one is NaN, so neither an incoming nor a stored NaN takes over; std::max
        // would depend on the order of the two.
        x.time = std::fmax(at(e.consolidated_ric.text()).last.time, in.time);
        // A trade from a listed trade source was stored just before and so has the highest count,
        // which makes the names equal. A trade from a source listed only for markets fails this
        // test.
        x.is_trade = in.is_trade && trade.sym == in.sym;
        // The override comes first, then the first previous-close source, then the newest trade. A
        // listed source that has no previous close gives an empty one; the trade is not asked
        // instead.
        x.prev_close = e.prev_close_override ? e.prev_close_override
                       : prev.empty()        ? trade.prev_close
                                             : at(prev.front()).last.prev_close;
        x.trade_time = trade.trade_time;
        x.bids = book_tick.bids;
        x.bid_sizes = book_tick.bid_sizes;
        x.asks = book_tick.asks;
        x.ask_sizes = book_tick.ask_sizes;
        x.exch_time = in.exch_time;
        x.trade_exchange = trade.trade_exchange;
        // The two lrp flags are those of the incoming tick, whichever source gave the best bid or
        // ask, while the halt is the one gathered over the sources.
        x.abstract_fields = tolvar::Tick_abstract_fields::create(
            {.bid_lrp = tolvar::Tick_abstract_fields::bid_lrp(in.abstract_fields),
             .ask_lrp = tolvar::Tick_abstract_fields::ask_lrp(in.abstract_fields),
             .halted = halted});
        return x;
    }

    // The quote left by uncrossing the book, in the tick's bid and ask.
    static void uncross_into(Tick::t& s) {
        const auto r = tolvar::Uncross_book::of_tick(s);
        // The caller has already emptied the quote, so returning here leaves a tick from which
        // take adds nothing.
        if (r.is_error()) {
            return;
        }
        std::visit(
            [&](const auto& m) {
                using M = std::decay_t<decltype(m)>;
                // Both of these results carry a whole market: what is left after uncrossing, or
                // the best levels of a book that was not crossed.
                if constexpr (std::is_same_v<M, tolvar::Uncross_book::Return::two_sided_market> ||
                              std::is_same_v<M,
                                             tolvar::Uncross_book::Return::book_is_not_crossed>) {
                    s.bid = m.market.bid;
                    s.bsize = m.market.bsize;
                    s.ask = m.market.ask;
                    s.asize = m.market.asize;
                } else if constexpr (std::is_same_v<
                                         M, tolvar::Uncross_book::Return::one_sided_market>) {
                    // Just the side that is left gets written and the other stays empty. A result
                    // of another type matches neither branch and leaves no quote.
                    if (m.market.side == tolvar::Dir::t::Buy) {
                        s.bid = m.market.price;
                        s.bsize = m.market.size;
                    } else {
                        s.ask = m.market.price;
                        s.asize = m.market.size;
                    }
                }
            },
            r.ok_value());
    }
};

// Equal field by field, any NaN time equal to any other.
bool ctick_same(Tick::t a, Tick::t b) {
    // NaNs can differ in their bits, so a pair of them is set to 0 before the bytes are compared.
    // A NaN against a number is left alone and still counts as different. The ticks are taken by
    // value so that this does not change the caller's.
    if (std::isnan(a.time) && std::isnan(b.time)) {
        a.time = 0;
        b.time = 0;
    }
    return tick_test::bytes(a) == tick_test::bytes(b);
}

TEST(ConsolidatedTick, RandomStreamsMatchAPlainRecomputation) {
    // The elements overlap: a tick of C.X reaches all three and gives four ticks, while A.X, B.X
    // and D.X each reach two. The override 1.5 of CONS2 hides any previous close of its sources.
    const std::vector<C::Config::element> elements = {
        element("CONS1",
                {{"A.X", Kind::Markets},
                 {"B.X", Kind::Uncrossed_markets},
                 {"C.X", Kind::Trades},
                 {"A.X", Kind::Trades},
                 {"D.X", Kind::Prev_close},
                 {"B.X", Kind::Book},
                 {"A.X", Kind::Markets}},
                3.0),
        element("CONS2",
                {{"B.X", Kind::Uncrossed_and_widened_on_trades_markets},
                 {"C.X", Kind::Markets_from_book_uncrossing},
                 {"A.X", Kind::Trades},
                 {"C.X", Kind::Markets}},
                2.0, 1.5),
        element("CONS3", {{"D.X", Kind::Markets}, {"C.X", Kind::Uncrossed_markets}}, 1.0),
    };
    const std::vector<std::string> rics = {"A.X", "B.X", "C.X", "D.X"};
    // A fixed seed makes a failure repeat from run to run. The generator's numbers are set by the
    // standard but the distribution's are not, so another standard library may give other streams.
    std::mt19937 gen(77);
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(gen); };
    // Two draws in seven give no price. The other five fall on a grid of half steps, which makes
    // ties and locked or crossed quotes frequent.
    const auto price = [&]() -> std::optional<double> {
        const double grid[] = {9.0, 9.5, 10.0, 10.5, 11.0};
        const int i = pick(7);
        return i < 5 ? std::optional(grid[i]) : std::nullopt;
    };
    for (int stream = 0; stream < 40; ++stream) {
        SCOPED_TRACE(stream);
        // Engine and model start empty together for each stream, so a failure depends on at most
        // the 60 ticks of its own stream.
        C::t engine = C::create_exn(C::Config::create_exn(elements), instruments(rics));
        ctick_model model{elements, {}, 0};
        double time = 1000.0;
        for (int step = 0; step < 60; ++step) {
            // Moves by -2 to +3, forwards by a half on average. Times therefore sometimes go back,
            // and sources fall on both sides of the staleness limits of 1 to 3.
            time += pick(6) - 2;
            // The draws in this braced list are made from left to right, so moving or adding one
            // changes the rest of the stream. A NaN time does not touch the running time.
            tick_spec s{.sym = rics[pick(4)],
                        .time = pick(40) == 0 ? ctick_nan : time,
                        .bid = price(),
                        .ask = price(),
                        .bsize = pick(4),
                        .asize = pick(4),
                        .last = price(),
                        .lsize = pick(5),
                        .acvol = pick(1000),
                        .is_trade = pick(3) == 0,
                        .prev_close = price(),
                        .halted = pick(10) == 0,
                        .bid_lrp = pick(8) == 0,
                        .ask_lrp = pick(8) == 0};
            // Up to two levels a side, in no order and with sizes from 0 to 2, so books can be
            // empty, one-sided or crossed.
            for (int level = pick(3); level > 0; --level) {
                s.bids.push_back(price().value_or(8.5));
                s.bid_sizes.push_back(pick(3));
            }
            for (int level = pick(3); level > 0; --level) {
                s.asks.push_back(price().value_or(11.5));
                s.ask_sizes.push_back(pick(3));
            }
            const Tick::t in = tick(s);
            const auto got = C::handle_tick(engine, in);
            ASSERT_TRUE(got.is_ok());
            // The model has to be given each tick the engine gets, since both carry their state
            // from step to step.
            const std::vector<Tick::t> expected = model.handle(in);
            ASSERT_EQ(got.ok_value().size(), expected.size()) << "step " << step;
            for (size_t i = 0; i < expected.size(); ++i) {
                // The bytes can differ in a field that the message does not print, such as the
                // book levels or the trade time; the two texts then look alike.
                ASSERT_TRUE(ctick_same(got.ok_value()[i], expected[i]))
                    << "step " << step << " tick " << i << "\n got "
                    << ctick_describe(ctick_of(got.ok_value()[i])) << "\nwant "
                    << ctick_describe(ctick_of(expected[i]));
            }
        }
    }
}

}  // namespace
