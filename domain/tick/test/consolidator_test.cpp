/*
 * Exercises the consolidation engine, which passes on a tick for the instrument it names and then
 * for the consolidated ric which that instrument feeds. Tests build their own engines from a
 * configuration and a list of instruments, so the counter and switched-off extensions do not carry
 * over between them. Creation refusals and ric extensions are checked from tables. The later tests
 * feed ticks through handle_tick and check both the ticks returned, source first, and the last
 * ticks and counts kept in the nodes, so the order of calls within a test matters.
 */
#include "domain/tick/consolidator.hpp"

#include <exception>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/exception.hpp"
#include "domain/tick/test/consolidator_test_util.hpp"
#include "domain/tick/test/tick_bytes.hpp"

namespace {

using namespace consolidator_test;

// The configuration is built outside the engine's result, so one that is rejected there throws out
// of this helper instead of becoming a text. A failed creation holds an exception pointer, which
// is rethrown so that message_of can take the Failure's message. Success gives "created", so one
// table can hold both outcomes.
std::string engine_create_failure(const std::vector<C::Config::element>& elements,
                                  const std::vector<tolvar::Instrument::t>& instrs) {
    const auto r = C::create(C::Config::create_exn(elements), instrs);
    if (r.is_ok()) {
        return "created";
    }
    return plinth::test::message_of<parenlib::Failure>(
        [&] { std::rethrow_exception(r.error_value()); });
}

TEST(Consolidator, CreationErrors) {
    struct row {
        const char* what;
        std::vector<C::Config::element> elements;
        std::vector<tolvar::Instrument::t> instrs;
        const char* outcome;
    };
    // Names must be unique across instruments and consolidated rics together, hence the same "two
    // nodes" failure in the first three rows. The single-source kinds are tested in the order
    // prev_close, book, markets_from_book_uncrossing, and a row that breaks two of these rules
    // gets the earlier message. One source named twice still counts as one.
    const std::vector<row> rows = {
        {"two instruments with one ric",
         {},
         instruments({"A.X", "A.X"}),
         "Consolidator.create: two nodes for A.X"},
        {"a consolidated ric that is an instrument",
         {element("A.X", {{"B.X", Kind::Markets}})},
         instruments({"A.X", "B.X"}),
         "Consolidator.create: two nodes for A.X"},
        {"two elements with one ric",
         {element("C", {{"A.X", Kind::Markets}}), element("C", {{"B.X", Kind::Markets}})},
         instruments({"A.X", "B.X"}),
         "Consolidator.create: two nodes for C"},
        {"an unknown source, the first one named",
         {element("C", {{"A.X", Kind::Markets}, {"Z.X", Kind::Book}, {"Y.X", Kind::Book}})},
         instruments({"A.X"}),
         "Consolidator.create failed for Z.X"},
        {"two previous-close sources",
         {element("C", {{"A.X", Kind::Prev_close}, {"B.X", Kind::Prev_close}})},
         instruments({"A.X", "B.X"}),
         "Consolidator.create: getting prev_close from more than one source"},
        {"one previous-close source named twice",
         {element("C", {{"A.X", Kind::Prev_close}, {"A.X", Kind::Prev_close}})},
         instruments({"A.X"}),
         "created"},
        {"prev_close is tested before book",
         {element("C", {{"A.X", Kind::Book},
                        {"B.X", Kind::Book},
                        {"A.X", Kind::Prev_close},
                        {"B.X", Kind::Prev_close}})},
         instruments({"A.X", "B.X"}),
         "Consolidator.create: getting prev_close from more than one source"},
        {"two book sources",
         {element("C", {{"A.X", Kind::Book},
                        {"B.X", Kind::Book},
                        {"A.X", Kind::Markets_from_book_uncrossing},
                        {"B.X", Kind::Markets_from_book_uncrossing}})},
         instruments({"A.X", "B.X"}),
         "Consolidator.create: getting book from more than one source"},
        {"two uncrossing sources",
         {element("C", {{"A.X", Kind::Markets_from_book_uncrossing},
                        {"B.X", Kind::Markets_from_book_uncrossing}})},
         instruments({"A.X", "B.X"}),
         "Consolidator.create: getting markets_from_book_uncrossing from more than one source"},
        {"a spread among other kinds",
         {element("C", {{"A.X", Kind::Markets}, {"S.X", Kind::Trades}})},
         {instrument("A.X"), instrument("S.X", true)},
         "Two dependants of C have different values for allow_negative_prices"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(engine_create_failure(r.elements, r.instrs), r.outcome);
    }
    EXPECT_EQ(plinth::test::message_of<parenlib::Failure>([] {
                  C::create_exn(C::Config::create_exn({element("C", {{"Z", Kind::Book}})}), {});
              }),
              "Consolidator.create failed for Z");
}

TEST(Consolidator, ExtensionsOfRics) {
    C::t engine = C::create_exn(C::Config::create_exn({}), {});
    // The extension is what follows the last dot: A.C.D has D and stays active although C is
    // listed, while A.D.C has C and does not. The empty entry matches "AAA.", whose extension is
    // empty, but not "AAA", which has no dot and so no extension at all.
    engine.inactive_extensions = {"B", "", "C"};
    struct row {
        const char* ric;
        bool active;
    };
    const row rows[] = {
        {"AAA", true},   {"AAA.B", false}, {"AAA.BB", true},
        {"A.C.D", true}, {"A.D.C", false}, {"AAA.", false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.ric);
        EXPECT_EQ(C::detail::is_active_extension(engine, ric(r.ric)), r.active);
    }
}

// A.X and B.X feed CONS; I.X is independent.
C::t engine_small() {
    return C::create_exn(C::Config::create_exn({element("CONS", {{"A.X", Kind::Markets},
                                                                 {"B.X", Kind::Trades},
                                                                 {"A.X", Kind::Trades},
                                                                 {"B.X", Kind::Trades}})}),
                         instruments({"A.X", "B.X", "I.X"}));
}

TEST(Consolidator, ClassificationKeepsEachSourceOnceNewestMentionFirst) {
    C::t engine = engine_small();
    const C::node& cons = C::detail::get_node(engine, ric("CONS"));
    const auto& c = std::get<C::classification>(cons.def);
    const C::node* a = &C::detail::get_node(engine, ric("A.X"));
    const C::node* b = &C::detail::get_node(engine, ric("B.X"));
    // A source goes to the front of a list at its first mention, and later mentions neither repeat
    // nor move it. Trades name B.X, A.X, B.X, which gives A.X then B.X; all kinds together name
    // A.X, B.X, A.X, B.X, which gives B.X then A.X. Pointers are compared, so the lists must refer
    // to the engine's own nodes.
    EXPECT_EQ(c.inputs, (std::vector<C::node*>{const_cast<C::node*>(b), const_cast<C::node*>(a)}));
    EXPECT_EQ(c.markets, (std::vector<C::node*>{const_cast<C::node*>(a)}));
    EXPECT_EQ(c.trades, (std::vector<C::node*>{const_cast<C::node*>(a), const_cast<C::node*>(b)}));
    EXPECT_EQ(c.book, nullptr);
    EXPECT_FALSE(cons.allow_negative_prices);
    EXPECT_EQ(plinth::Set_once::get_exn(a->dependents).size(), 1u);
    EXPECT_TRUE(plinth::Set_once::get_exn(cons.dependents).empty());
}

TEST(Consolidator, HandleTickOnInactiveUnknownAndIndependentRics) {
    C::t engine = engine_small();
    C::deactivate_ric_extension(engine, "Y");
    // Q.Y has no node either, yet the answer is an empty success, because the extension is tested
    // before the symbol is looked up. In the other order it would get the error that Q.X gets
    // below.
    const auto inactive = C::handle_tick(engine, tick({.sym = "Q.Y", .time = 1.0}));
    ASSERT_TRUE(inactive.is_ok());
    EXPECT_TRUE(inactive.ok_value().empty());

    const auto unknown = C::handle_tick(engine, tick({.sym = "Q.X", .time = 1.0}));
    ASSERT_TRUE(unknown.is_error());
    EXPECT_EQ(unknown.error_value(), "Consolidator.get_node: query for unknown symbol Q.X");
    // Neither the skipped tick nor the failed lookup uses up a counter value, so the first
    // accepted tick is number 1.
    EXPECT_EQ(engine.counter, 0);

    const Tick::t independent = tick({.sym = "I.X", .time = 2.0, .bid = 5.0, .bsize = 1});
    const auto out = C::handle_tick(engine, independent);
    ASSERT_TRUE(out.is_ok());
    ASSERT_EQ(out.ok_value().size(), 1u);
    EXPECT_EQ(tick_test::bytes(out.ok_value()[0]), tick_test::bytes(independent));
    EXPECT_EQ(engine.counter, 1);
}

TEST(Consolidator, LastTicksAndQueries) {
    C::t engine = engine_small();
    EXPECT_EQ(tick_test::bytes(C::get_last_tick_exn(engine, ric("A.X"))),
              tick_test::bytes(Tick::null(ric("A.X"))));
    EXPECT_EQ(tick_test::bytes(C::get_last_trade_tick_exn(engine, ric("CONS"))),
              tick_test::bytes(Tick::null(ric("CONS"))));
    // A node that has not ticked has count -1, which no accepted tick gets, as those are numbered
    // from 1.
    EXPECT_EQ(C::detail::get_node(engine, ric("A.X")).last_tick.count, -1);
    EXPECT_TRUE(C::is_subscribed(engine, ric("CONS")));
    EXPECT_FALSE(C::is_subscribed(engine, ric("Q.X")));
    EXPECT_EQ(plinth::test::raised([&] { C::get_last_tick_exn(engine, ric("Q.X")); }),
              "(consolidator.Consolidator_error\"Consolidator.get_node: query for unknown "
              "symbol Q.X\")");

    // A.X takes the quote as number 1, then CONS is recomputed as number 2. A quote replaces the
    // last tick only, so the last trade tick of A.X is still null.
    const Tick::t quote = tick({.sym = "A.X", .time = 1.0, .bid = 5.0, .bsize = 2});
    const auto out = C::handle_tick(engine, quote);
    ASSERT_TRUE(out.is_ok());
    ASSERT_EQ(out.ok_value().size(), 2u);
    EXPECT_EQ(tick_test::bytes(C::get_last_tick_exn(engine, ric("A.X"))), tick_test::bytes(quote));
    EXPECT_EQ(tick_test::bytes(C::get_last_trade_tick_exn(engine, ric("A.X"))),
              tick_test::bytes(Tick::null(ric("A.X"))));
    EXPECT_EQ(C::detail::get_node(engine, ric("A.X")).last_tick.count, 1);
    EXPECT_EQ(C::detail::get_node(engine, ric("CONS")).last_tick.count, 2);
    EXPECT_EQ(tick_test::bytes(C::get_last_tick_exn(engine, ric("CONS"))),
              tick_test::bytes(out.ok_value()[1]));

    // The trade is number 3 for A.X and number 4 for CONS, which takes it because A.X is also one
    // of its Trades sources. Both slots of A.X get the same tick and the same count.
    const Tick::t trade =
        tick({.sym = "A.X", .time = 2.0, .last = 5.5, .lsize = 3, .is_trade = true});
    ASSERT_TRUE(C::handle_tick(engine, trade).is_ok());
    const C::node& a = C::detail::get_node(engine, ric("A.X"));
    EXPECT_EQ(a.last_tick.count, 3);
    EXPECT_EQ(a.last_trade_tick.count, 3);
    EXPECT_EQ(tick_test::bytes(a.last_trade_tick.tick), tick_test::bytes(trade));
    EXPECT_EQ(C::detail::get_node(engine, ric("CONS")).last_trade_tick.count, 4);
    EXPECT_EQ(engine.counter, 4);
}

TEST(Consolidator, SwitchingExtensions) {
    C::t engine = engine_small();
    ASSERT_TRUE(
        C::handle_tick(engine, tick({.sym = "A.X", .time = 1.0, .bid = 5.0, .bsize = 2})).is_ok());
    EXPECT_EQ(C::get_last_tick_exn(engine, ric("CONS")).bid, 5.0);
    // The four are A.X, B.X, I.X and CONS. A switch returns how many nodes changed state: no ric
    // here ends in Q, and X is already active, so both calls give 0.
    EXPECT_EQ(C::detail::count_active_rics(engine), 4);
    EXPECT_EQ(C::deactivate_ric_extension(engine, "Q"), 0);
    EXPECT_EQ(C::activate_ric_extension(engine, "X"), 0);

    // A.X, B.X and I.X go; CONS has no dot and stays, recomputed without its market.
    EXPECT_EQ(C::deactivate_ric_extension(engine, "X"), 3);
    EXPECT_EQ(tick_test::bytes(C::get_last_tick_exn(engine, ric("A.X"))),
              tick_test::bytes(Tick::null(ric("A.X"))));
    EXPECT_EQ(C::detail::get_node(engine, ric("A.X")).last_tick.count, -1);
    const Tick::t& cons = C::get_last_tick_exn(engine, ric("CONS"));
    // CONS loses the bid that came from A.X but keeps time 1.0, although the source that gave it
    // that time has been reset.
    EXPECT_EQ(cons.bid, std::nullopt);
    EXPECT_EQ(cons.time, 1.0);
    const int64_t counter = engine.counter;
    // The first tick brought the counter to 2, so a larger value shows that recomputing CONS is
    // numbered as a tick is.
    EXPECT_GT(counter, 2);
    // Already inactive: nothing becomes inactive, yet the nodes are reset and recomputed again.
    EXPECT_EQ(C::deactivate_ric_extension(engine, "X"), 0);
    EXPECT_GT(engine.counter, counter);
    EXPECT_EQ(C::detail::count_active_rics(engine), 1);

    EXPECT_EQ(C::activate_ric_extension(engine, "X"), 3);
    // Activation does not bring back the quote held before the switch; A.X stays null until it
    // ticks again.
    EXPECT_EQ(tick_test::bytes(C::get_last_tick_exn(engine, ric("A.X"))),
              tick_test::bytes(Tick::null(ric("A.X"))));
    EXPECT_EQ(C::activate_ric_extension(engine, "X"), 0);
}

TEST(Consolidator, InactiveConsolidatedNodeKeepsItsTicks) {
    C::t engine = C::create_exn(
        C::Config::create_exn({element("CONS.Z", {{"A.X", Kind::Markets}})}), instruments({"A.X"}));
    // The extension of a dependent is tested apart from that of the ticking ric: A.X is active and
    // is returned alone, while CONS.Z is skipped and keeps count -1.
    C::deactivate_ric_extension(engine, "Z");
    const auto out = C::handle_tick(engine, tick({.sym = "A.X", .time = 1.0, .bid = 5.0}));
    ASSERT_TRUE(out.is_ok());
    EXPECT_EQ(out.ok_value().size(), 1u);
    EXPECT_EQ(C::detail::get_node(engine, ric("CONS.Z")).last_tick.count, -1);
}

TEST(Consolidator, ElementWithoutSourcesNeverTicks) {
    // An element may have no sources. There is then nothing to take allow_negative_prices from, so
    // it is false, and as no node feeds EMPTY, a tick of A.X returns only itself.
    C::t engine =
        C::create_exn(C::Config::create_exn({element("EMPTY", {})}), instruments({"A.X"}));
    EXPECT_FALSE(C::detail::get_node(engine, ric("EMPTY")).allow_negative_prices);
    const auto out = C::handle_tick(engine, tick({.sym = "A.X", .time = 1.0}));
    ASSERT_TRUE(out.is_ok());
    EXPECT_EQ(out.ok_value().size(), 1u);
}

TEST(Consolidator, SpreadSourcesAllowNegativePrices) {
    // Both sources are spreads because creation refuses a mix. The flag passes from the
    // instruments to their nodes and on to the consolidated tick, the second one returned.
    C::t engine = C::create_exn(
        C::Config::create_exn({element("CONS", {{"S.X", Kind::Markets}, {"T.X", Kind::Trades}})}),
        {instrument("S.X", true), instrument("T.X", true)});
    EXPECT_TRUE(C::detail::get_node(engine, ric("S.X")).allow_negative_prices);
    const auto out = C::handle_tick(engine, tick({.sym = "S.X", .time = 1.0, .bid = -2.0}));
    ASSERT_TRUE(out.is_ok());
    ASSERT_EQ(out.ok_value().size(), 2u);
    EXPECT_TRUE(out.ok_value()[1].allow_negative_prices);
}

}  // namespace
