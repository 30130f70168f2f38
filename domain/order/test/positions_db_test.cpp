/*
 * Exercises a database that answers what position a scope holds in a symbol: the last reported
 * position plus the total of the negative share flows seen within a recent time window. Reported
 * positions enter as updates, flows are added with their own time, and answers leave through a
 * single query or a fold over the reported positions. Answers need the data to be marked both
 * fresh and complete, which positions_db_fresh_complete arranges. Time is passed in by the caller,
 * and a query moves the clock of the sum it reads, so the order of calls within a test matters.
 * The helpers turn answers and errors into text so that expectations can be plain strings.
 */
#include "domain/order/positions_db.hpp"

#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/numbers/int.hpp"
#include "base/sexp/core/reader.hpp"
#include "domain/order/positions_db_bin.hpp"

namespace {

namespace Db = tolvar::Positions_db;
namespace Scope = tolvar::Position_scope;
using Sym = tolvar::Symbol::Position;

const Scope::t positions_db_a1 = Scope::of_account(tolvar::Account::of_string("A1"));
const Sym::t positions_db_s = Sym::of_string("S");
const Sym::t positions_db_t = Sym::of_string("T");

// The answer for (A1, S) at `now`, or the rendering of its error.
std::string positions_db_answer(Db::t& db, double now, const Sym::t& sym = positions_db_s) {
    // The query is not read-only: it can create the sum for this scope and symbol and advances
    // that sum's clock to the given time. Later calls with an earlier time are judged against it.
    const auto r = Db::get_conservative_position(db, positions_db_a1, sym, now);
    // The error comes back as a stored exception instead of being thrown, so it is rethrown here
    // to let the test helper render it.
    if (r.is_error()) {
        return plinth::test::raised([&] { std::rethrow_exception(r.error_value()); });
    }
    // Known 0 and Unknown are different answers: the first is a position of zero, the second means
    // that the data cannot be relied on at the moment.
    if (const auto* k = std::get_if<Db::Known<int64_t>>(&r.ok_value())) {
        return "Known " + std::to_string(k->value);
    }
    return "Unknown";
}

std::string positions_db_clock_error(double now, double prev) {
    using parenlib::Sexp::atom;
    using parenlib::Sexp::list;
    // The times go through the library's own renderer, so the expected text does not hard-code how
    // a time is printed. The tolerance is fixed at one second, whatever window the database was
    // created with.
    return parenlib::Sexp::to_string(
        list({atom("Recent_sum: now older than prev now by more than jitter tolerance"),
              list({list({atom("Now"), plinth::Time::sexp_of_t(now)}),
                    list({atom("Prev"), plinth::Time::sexp_of_t(prev)}),
                    list({atom("Tol"), plinth::Span::sexp_of_t(1.0)})})}));
}

// Every (scope, symbol, position) the fold visits, or "Unknown".
std::string positions_db_fold(Db::t& db, double now) {
    const auto r = Db::fold_get_conservative_position_exn(
        db, std::string(),
        [](const Scope::t& scope, const Sym::t& sym, int64_t n, std::string acc) {
            // Entries are joined in the order visited. Callers that expect several entries must
            // not rely on that order.
            return acc + Scope::to_string(scope) + " " + sym.text() + " " + std::to_string(n) + ";";
        },
        now);
    if (const auto* k = std::get_if<Db::Known<std::string>>(&r)) {
        return k->value;
    }
    return "Unknown";
}

// A new database is both stale and partial, so both calls are needed before it gives answers. No
// scope is known yet, and a query for one is still an error until an update names it.
Db::t positions_db_fresh_complete() {
    Db::t db = Db::create(5.0);
    Db::mark_vesk_positions_fresh(db);
    Db::vesk_positions_are_complete(db);
    return db;
}

TEST(PositionsDb, StatesAfterCreate) {
    Db::t db = Db::create(5.0);
    EXPECT_FALSE(Db::fresh_and_complete(db));
    EXPECT_EQ(positions_db_answer(db, 1.0), "Unknown");
    bool called = false;
    // While the flags are unset the fold returns Unknown without calling the function at all, so
    // the accumulator passed in is not handed back.
    const auto folded = Db::fold_get_conservative_position_exn(
        db, 0,
        [&](const Scope::t&, const Sym::t&, int64_t, int acc) {
            called = true;
            return acc;
        },
        1.0);
    EXPECT_EQ(folded, (Db::known_or_unknown<int>(Db::Unknown{})));
    EXPECT_FALSE(called);
    EXPECT_EQ(Db::scopes_known_by_vesk(db).error_value(), Db::Vesk_knowledge_is_incomplete{});
    // Shows the starting state in full: no reported positions, no flow trackers, the window given
    // to create, and both flags at their unready values.
    EXPECT_EQ(plinth::test::mach(Db::sexp_of_t(db)),
              "((vesk_pos())(adj_db())(position_staleness_tolerance 5s)(vesk_knowledge "
              "Partial)(staleness Stale))");
}

TEST(PositionsDb, FlagsDecideTheAnswers) {
    Db::t db = positions_db_fresh_complete();
    EXPECT_TRUE(Db::fresh_and_complete(db));
    // Once the data is complete, a scope that was not reported is an error and is not read as a
    // position of zero.
    EXPECT_EQ(positions_db_answer(db, 1.0), "positions_db.Unknown_position_scope");
    EXPECT_TRUE(plinth::Plinth_set::is_empty(Db::scopes_known_by_vesk(db).ok_value()));

    // Force makes a scope known without giving it any position, and a symbol with no reported
    // position in a known scope then counts as 0.
    Db::update_vesk_positions(db, Db::Update::Force{positions_db_a1});
    EXPECT_EQ(positions_db_answer(db, 1.0), "Known 0");
    // Forcing a known scope keeps its positions.
    Db::update_vesk_positions(db, Db::Update::Position{positions_db_a1, positions_db_s, 100});
    Db::update_vesk_positions(db, Db::Update::Force{positions_db_a1});
    EXPECT_EQ(positions_db_answer(db, 1.0), "Known 100");

    // Stale: no answers, but the known scopes are still told.
    Db::mark_vesk_positions_stale(db);
    EXPECT_EQ(positions_db_answer(db, 1.0), "Unknown");
    EXPECT_EQ(positions_db_fold(db, 1.0), "Unknown");
    // The list of known scopes depends on completeness alone, which is why it is still available
    // here while both kinds of position answer are withheld.
    EXPECT_EQ(plinth::Plinth_set::to_list(Db::scopes_known_by_vesk(db).ok_value()),
              std::vector<Scope::t>{positions_db_a1});
    Db::mark_vesk_positions_fresh(db);
    EXPECT_EQ(positions_db_answer(db, 1.0), "Known 100");

    // Cleared: partial until declared complete again, then the scope is unknown; the
    // decrements stay and count once the scope is reported anew.
    Db::add_signed_shareflow_exn(db, positions_db_a1, positions_db_s, 2.0, -30);
    Db::clear_vesk_positions(db);
    EXPECT_EQ(Db::scopes_known_by_vesk(db).error_value(), Db::Vesk_knowledge_is_incomplete{});
    EXPECT_EQ(positions_db_answer(db, 2.0), "Unknown");
    Db::vesk_positions_are_complete(db);
    EXPECT_EQ(positions_db_answer(db, 2.0), "positions_db.Unknown_position_scope");
    Db::update_vesk_positions(db, Db::Update::Position{positions_db_a1, positions_db_s, 50});
    // The new report of 50 meets the flow of -30 recorded before the clear: 50 - 30 = 20. Clearing
    // drops what was reported and leaves the flow trackers in place.
    EXPECT_EQ(positions_db_answer(db, 2.0), "Known 20");
}

TEST(PositionsDb, DecrementsWithJitterAndWindowEdges) {
    Db::t db = positions_db_fresh_complete();
    // With a window of 5 s, the -30 at time 10 lowers the answer to 70 while the +50 at time 11 is
    // ignored. A position is thus never raised by a flow that has yet to be reported.
    Db::update_vesk_positions(db, Db::Update::Position{positions_db_a1, positions_db_s, 100});
    Db::add_signed_shareflow_exn(db, positions_db_a1, positions_db_s, 10.0, -30);
    Db::add_signed_shareflow_exn(db, positions_db_a1, positions_db_s, 11.0, 50);
    struct row {
        double now;
        std::string answer;
    };
    // The rows run in order against one database and must stay in this order, because each
    // successful query moves the clock. At 15.5 the window starts at 10.5, so the decrement has
    // left. Time 14.0 is 1.5 s behind and is refused, and the last row shows that the refusal
    // leaves the clock usable at 15.5.
    const std::vector<row> rows = {
        {12.0, "Known 70"},
        // The decrement at 10 lies on the window's start and still counts.
        {15.0, "Known 70"},
        {15.5, "Known 100"},
        // 0.9 s back is taken as the latest time.
        {14.6, "Known 100"},
        {14.0, positions_db_clock_error(14.0, 15.5)},
        {15.5, "Known 100"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "now " << r.now);
        EXPECT_EQ(positions_db_answer(db, r.now), r.answer);
    }
    // Adding a decrement applies the same clock check as a query. The refused -1 is not counted,
    // as the answer of 100 just below shows.
    EXPECT_EQ(plinth::test::raised([&] {
                  Db::add_signed_shareflow_exn(db, positions_db_a1, positions_db_s, 14.0, -1);
              }),
              positions_db_clock_error(14.0, 15.5));
    // Increases are not tracked, so their time is not checked.
    Db::add_signed_shareflow_exn(db, positions_db_a1, positions_db_s, 14.0, 5);
    EXPECT_EQ(positions_db_answer(db, 15.5), "Known 100");

    // A decrement up to 1 s late is stamped with the latest time and counts from there.
    EXPECT_EQ(positions_db_answer(db, 20.0), "Known 100");
    // The clock stands at 20 after the query, so this flow is recorded at 20 and not at 19.5. At
    // 25.0 the window starts exactly at 20 and the flow still counts; at 25.01 it is out. Kept at
    // 19.5, it would already have been gone at 25.0.
    Db::add_signed_shareflow_exn(db, positions_db_a1, positions_db_s, 19.5, -10);
    EXPECT_EQ(positions_db_answer(db, 25.0), "Known 90");
    EXPECT_EQ(positions_db_answer(db, 25.01), "Known 100");
}

// Share counts are native integers: the decrements' total and the reported position add with
// its 63-bit wrapping, and a decrement leaving the window takes back exactly what it added.
TEST(PositionsDb, SharesNearTheLimitWrapAt63Bits) {
    constexpr int64_t max = plinth::Int::max_value;
    constexpr int64_t min = plinth::Int::min_value;
    struct row {
        int64_t reported;
        std::vector<int64_t> decrements;
        std::string within_window;
    };
    // The range runs from -4611686018427387904 to 4611686018427387903. One below the minimum wraps
    // to the maximum. Twice the minimum is -2^63, which wraps to 0, and adding the minimum a third
    // time gives the minimum again.
    const std::vector<row> rows = {
        {max, {-1, -1}, "Known 4611686018427387901"},
        {min, {-1}, "Known 4611686018427387903"},
        {0, {min, min}, "Known 0"},
        {0, {min, min, min}, "Known -4611686018427387904"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.within_window);
        // A new database for each row keeps one row's decrements and clock out of the next.
        Db::t db = positions_db_fresh_complete();
        Db::update_vesk_positions(
            db, Db::Update::Position{positions_db_a1, positions_db_s, r.reported});
        for (const int64_t d : r.decrements) {
            Db::add_signed_shareflow_exn(db, positions_db_a1, positions_db_s, 1.0, d);
        }
        EXPECT_EQ(positions_db_answer(db, 2.0), r.within_window);
        // At 7.0 the window starts at 2.0, so the decrements at 1.0 have left. The reported number
        // must come back unchanged even where the total wrapped on the way in.
        EXPECT_EQ(positions_db_answer(db, 7.0), "Known " + std::to_string(r.reported));
    }
}

TEST(PositionsDb, FoldVisitsReportedPositionsOnly) {
    Db::t db = positions_db_fresh_complete();
    const Scope::t le = Scope::of_legal_entity(tolvar::Legal_entity::of_string("LE"));
    Db::update_vesk_positions(db, Db::Update::Position{positions_db_a1, positions_db_s, 100});
    Db::update_vesk_positions(db, Db::Update::Position{le, positions_db_s, 0});
    // This scope becomes known but holds no position, so the fold has nothing to visit for it,
    // while a reported position of 0, as for LE, is visited.
    Db::update_vesk_positions(db, Db::Update::Force{Scope::overall});
    Db::add_signed_shareflow_exn(db, positions_db_a1, positions_db_s, 1.0, -1);
    Db::add_signed_shareflow_exn(db, positions_db_a1, positions_db_t, 1.0, -30);
    // T has decrements but no reported position: answered, not visited.
    EXPECT_EQ(positions_db_answer(db, 2.0, positions_db_t), "Known -30");
    const std::string folded = positions_db_fold(db, 2.0);
    // The length together with the two searches proves that exactly these entries were visited, in
    // whichever order. The 99 is the reported 100 less the decrement of 1.
    EXPECT_EQ(folded.size(), std::string("(Account A1) S 99;(Legal_entity LE) S 0;").size());
    EXPECT_NE(folded.find("(Account A1) S 99;"), std::string::npos);
    EXPECT_NE(folded.find("(Legal_entity LE) S 0;"), std::string::npos);
    // The scopes come out in scope order, and the forced overall scope is among them although the
    // fold passed over it.
    EXPECT_EQ(plinth::Plinth_set::to_list(Db::scopes_known_by_vesk(db).ok_value()),
              (std::vector<Scope::t>{Scope::overall, le, positions_db_a1}));

    // A clock error leaves the fold.
    EXPECT_EQ(plinth::test::raised([&] { positions_db_fold(db, 0.5); }),
              positions_db_clock_error(0.5, 2.0));
    // f must leave the database alone.
    EXPECT_NE(plinth::test::raised([&] {
                  Db::fold_get_conservative_position_exn(
                      db, 0,
                      [&](const Scope::t&, const Sym::t&, int64_t, int acc) {
                          Db::mark_vesk_positions_stale(db);
                          return acc + 1;
                      },
                      2.0);
              }).find("Assert_failure"),
              std::string::npos);
}

TEST(PositionsDb, TrackersAndNegativeTolerance) {
    Db::t db = positions_db_fresh_complete();
    // A flow of zero or above adds the scope's tracker and no sum.
    Db::add_signed_shareflow_exn(db, positions_db_a1, positions_db_s, 1.0, 0);
    EXPECT_EQ(plinth::test::mach(Db::sexp_of_t(db)),
              "((vesk_pos())(adj_db(((Account A1)((recent_decrements())(recency 5s)))))"
              "(position_staleness_tolerance 5s)(vesk_knowledge Complete)(staleness Fresh))");
    Db::update_vesk_positions(db, Db::Update::Position{positions_db_a1, positions_db_s, 7});
    EXPECT_EQ(positions_db_answer(db, 3.0), "Known 7");
    // The tracker now holds a sum for S with a total of 0 and its clock at 3.0, although no
    // decrement was added. The query created it, so reading a position changes the database.
    EXPECT_EQ(plinth::test::mach(Db::sexp_of_t(db)),
              "((vesk_pos(((Account A1)((S 7)))))(adj_db(((Account A1)((recent_decrements((S("
              "(queue <opaque>)(total 0)(recency 5s)(now" +
                  plinth::test::mach(plinth::Time::sexp_of_t(3.0)) +
                  ")(jitter_tolerance 1s)))))(recency 5s)))))(position_staleness_tolerance "
                  "5s)(vesk_knowledge Complete)(staleness Fresh))");

    // A negative window is accepted by `create` and refused by each new sum, which is not kept.
    Db::t bad = Db::create(-1.0);
    Db::mark_vesk_positions_fresh(bad);
    Db::vesk_positions_are_complete(bad);
    Db::update_vesk_positions(bad, Db::Update::Force{positions_db_a1});
    const std::string refused = "(validate.Failed(\"recency: value -1s < bound 0s\"))";
    // The window is validated when a sum is first needed, so the refusal surfaces here and not
    // when the database was created.
    EXPECT_EQ(plinth::test::raised([&] {
                  Db::add_signed_shareflow_exn(bad, positions_db_a1, positions_db_s, 1.0, -1);
              }),
              refused);
    // An increase needs no sum, so it passes even with the bad window, while the query on the next
    // line does need one and returns the refusal as its error.
    Db::add_signed_shareflow_exn(bad, positions_db_a1, positions_db_s, 1.0, 1);
    EXPECT_EQ(positions_db_answer(bad, 1.0), refused);
    // The scope was only forced and has no reported position, so the fold visits nothing, needs no
    // sum and does not fail.
    EXPECT_EQ(plinth::test::raised([&] { positions_db_fold(bad, 1.0); }), "no exception");
    // The tracker for the scope exists, but its list of sums is still empty after two refused
    // attempts to create one.
    EXPECT_EQ(plinth::test::mach(Db::sexp_of_t(bad)),
              "((vesk_pos(((Account A1)())))(adj_db(((Account A1)((recent_decrements())(recency "
              "-1s)))))(position_staleness_tolerance -1s)(vesk_knowledge Complete)(staleness "
              "Fresh))");
}

TEST(PositionsDb, UpdateForms) {
    struct row {
        Db::Update::t value;
        std::string text;
        bin_test::Bytes bytes;
    };
    // The bytes are the tag, the scope, the symbol with its length, and the share count. A small
    // count such as 100 takes the single byte 64, while -1000 takes the marker fe and then two
    // bytes, low byte first: 18 fc is fc18, which is -1000 in 16 bits.
    const std::vector<row> rows = {
        {Db::Update::Position{positions_db_a1, positions_db_s, 100},
         "(Position(Account A1)S 100)",
         {0x00, 0x02, 0x02, 0x41, 0x31, 0x01, 0x53, 0x64}},
        {Db::Update::Position{Scope::overall, positions_db_t, -1000},
         "(Position Overall T -1000)",
         {0x00, 0x00, 0x01, 0x54, 0xfe, 0x18, 0xfc}},
        {Db::Update::Force{Scope::overall}, "(Force Overall)", {0x01, 0x00}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(plinth::test::mach(Db::Update::sexp_of_t(r.value)), r.text);
        EXPECT_EQ(Db::Update::t_of_sexp(parenlib::Sexp::of_string(r.text)), r.value);
        EXPECT_EQ(bin_test::dump<Db::Update::Bin_io>(r.value), r.bytes);
        EXPECT_EQ(bin_test::load<Db::Update::Bin_io>(r.bytes), r.value);
    }
    // As with scopes, a lower-case first letter is accepted, both for the update's own tag and for
    // the scope nested in it.
    EXPECT_EQ(Db::Update::t_of_sexp(parenlib::Sexp::of_string("(position (account A1) S 100)")),
              Db::Update::t(Db::Update::Position{positions_db_a1, positions_db_s, 100}));
    EXPECT_EQ(Db::Update::t_of_sexp(parenlib::Sexp::of_string("(force overall)")),
              Db::Update::t(Db::Update::Force{Scope::overall}));
    // Both forms carry a scope, and this accessor returns it whichever form the update has.
    EXPECT_EQ(Db::Update::scope(Db::Update::Force{positions_db_a1}), positions_db_a1);
    EXPECT_EQ(Db::Update::scope(Db::Update::Position{Scope::overall, positions_db_s, 1}),
              Scope::overall);
    EXPECT_EQ(bin_test::read_failure<Db::Update::Bin_io>({0x02}),
              "Sum_tag / positions_db.Update.t at 1");

    struct error_row {
        std::string text;
        std::string message;
    };
    const std::string loc = "positions_db.Update.t_of_sexp: ";
    // Errors in the update itself carry its own prefix and quote the tag as spelled in the input.
    // In the last row the update is well formed and its scope is not, so the scope reader's
    // message arrives unchanged with its own prefix.
    const std::vector<error_row> errors = {
        {"Position", loc + "sum tag must be a structured value"},
        {"force", loc + "sum tag must be a structured value"},
        {"Cancel", loc + "unexpected sum tag"},
        {"(Cancel A1)", loc + "unexpected sum tag"},
        {"(Position (Account A1) S)",
         loc + "sum tag \"Position\" has incorrect number of arguments"},
        {"(position Overall S 1 2)",
         loc + "sum tag \"position\" has incorrect number of arguments"},
        {"(Force)", loc + "sum tag \"Force\" has incorrect number of arguments"},
        {"(force Overall Overall)", loc + "sum tag \"force\" has incorrect number of arguments"},
        {"((Force) Overall)", loc + "a nested list is an invalid sum"},
        {"()", loc + "the empty list is an invalid sum"},
        {"(Force (Desk D))", "position_scope.T.t_of_sexp: unexpected sum tag"},
    };
    for (const error_row& e : errors) {
        SCOPED_TRACE(e.text);
        EXPECT_EQ(plinth::test::of_sexp_message(
                      [&] { Db::Update::t_of_sexp(parenlib::Sexp::of_string(e.text)); }),
                  e.message);
    }
    // A bad share count is reported by the integer reader and points at the atom x, not at the
    // whole update.
    EXPECT_EQ(plinth::test::raised([] {
                  Db::Update::t_of_sexp(parenlib::Sexp::of_string("(Position Overall S x)"));
              }),
              "(Parenlib.Conv.Of_sexp_error(Failure\"int_of_sexp: (Failure int_of_string)\")x)");
}

}  // namespace
