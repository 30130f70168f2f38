/*
 * Checks the clock from the bare event heap up to the timers, periodic runs and ticking streams
 * built on it. The tests run on fake time: cycle runs the scheduler without moving the clock,
 * while advance moves it by a span and lets the due events fire. Expected values therefore follow
 * from the starting time of 1000 plus the spans advanced so far. Most tests call cycle first,
 * because the heap's own clock moves only when a cycle runs. Tests that loop over several cases
 * reset the scheduler for each, so timers left by one case cannot reach the next.
 */
#include "concurrency/kernel/core/clock.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/info.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "concurrency/kernel/core/monitor.hpp"
#include "concurrency/kernel/core/test/kernel_test_util.hpp"

namespace {

using namespace nimbic;
using nimbic::test::fake_time;
using nimbic::test::mach;
using plinth::unit;

class Clock_test : public nimbic::test::kernel {
protected:
    // A fresh monitor, listened to, and the number of errors that reach it.
    static std::pair<Monitor::t, std::shared_ptr<int>> counted_monitor() {
        Monitor::t m = Monitor::create();
        // Shared between the caller and the handler, because the handler goes on counting after
        // this function has returned.
        auto seen = std::make_shared<int>(0);
        Monitor::detail::stream_iter(Monitor::errors(m),
                                     [seen](const std::exception_ptr&) { ++*seen; });
        return {m, seen};
    }
};

TEST_F(Clock_test, EventHeap) {
    using Added = Events::Ok<Events::Event::t<std::string>>;
    using Popped = Events::Ok<std::vector<std::string>>;
    // This heap stands alone, with its clock at 10, and takes no part in the scheduler's cycles.
    Events::t<std::string> ev = Events::create<std::string>(10.0);
    // An event must lie strictly after the heap's clock: one at exactly 10 is refused and leaves
    // the heap empty.
    EXPECT_TRUE(
        std::holds_alternative<Events::Not_in_the_future>(Events::add(ev, 10.0, std::string("x"))));
    EXPECT_TRUE(Events::is_empty(ev));
    // Added as 13, 11, 12, so neither the earliest event nor the popping order can come from
    // insertion order.
    auto e3 = std::get<Added>(Events::add(ev, 13.0, std::string("c"))).value;
    auto e1 = std::get<Added>(Events::add(ev, 11.0, std::string("a"))).value;
    Events::add(ev, 12.0, std::string("b"));
    EXPECT_EQ(Events::Event::at(*Events::next_upcoming(ev)), 11.0);
    // Moving back from 10 to 9 is refused, and the clock keeps its old time.
    EXPECT_TRUE(std::holds_alternative<Events::Not_in_the_future>(Events::advance_clock(ev, 9.0)));
    EXPECT_EQ(Events::now(ev), 10.0);
    // The bound is inclusive, so advancing to 13 also pops the event at 13. The values come out
    // latest first: c, b, a.
    auto r = Events::advance_clock(ev, 13.0);
    EXPECT_EQ(std::get<Popped>(r).value, (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_TRUE(Events::is_empty(ev));
    // An event popped by the clock counts as gone, just like one removed by hand.
    EXPECT_EQ(Events::remove(ev, e1), Events::remove_result::Not_present);
    auto e4 = std::get<Added>(Events::add(ev, 20.0, std::string("d"))).value;
    auto str = [](const std::string& s) { return parenlib::Sexp::atom(s); };
    // An event prints its heap element while it is queued and an empty one after removal, which
    // shows that removal cuts the link in the event itself.
    EXPECT_NE(mach(Events::Event::sexp_of_t(str, e4)).find("(heap_element(("), std::string::npos);
    EXPECT_EQ(Events::remove(ev, e4), Events::remove_result::Removed);
    EXPECT_EQ(Events::remove(ev, e4), Events::remove_result::Not_present);
    EXPECT_NE(mach(Events::Event::sexp_of_t(str, e4)).find("(heap_element())"), std::string::npos);
    // With nothing due the advance still succeeds: it returns an empty list and moves the clock
    // from 13 to 14.
    EXPECT_EQ(std::get<Popped>(Events::advance_clock(ev, 14.0)).value.size(), 0u);
    EXPECT_EQ(Events::now(ev), 14.0);
    (void)e3;
}

TEST_F(Clock_test, ClockEvents) {
    cycle();  // the heap's clock at 1000
    // A time already passed is settled within the call: the ivar is full before another cycle runs
    // and the heap gets no entry.
    auto [past, past_ready] = Clock_event::at(999.0);
    EXPECT_EQ(Clock_event::status(past), Clock_event::status_result::Happened);
    EXPECT_EQ(Ivar::peek(past_ready), Clock_event::ready_value::Happened);
    EXPECT_TRUE(Events::is_empty(sched().events));
    auto [later, later_ready] = Clock_event::at(1005.0);
    EXPECT_EQ(Clock_event::status(later), Clock_event::status_result::Waiting);
    // The waiting form nests the heap event, whose value is opaque, next to the ivar that is still
    // empty.
    std::string s = mach(Clock_event::sexp_of_t(later));
    EXPECT_NE(s.find("(state(Waiting((event((at"), std::string::npos);
    EXPECT_NE(s.find("(value <opaque>)"), std::string::npos);
    EXPECT_NE(s.find("(ready Empty)"), std::string::npos);
    // Aborting takes the event out of the heap at once rather than leaving it there to be skipped
    // when its time comes.
    EXPECT_EQ(Clock_event::abort(later), Clock_event::abort_result::Ok);
    EXPECT_EQ(Clock_event::status(later), Clock_event::status_result::Aborted);
    EXPECT_TRUE(Events::is_empty(sched().events));
    EXPECT_EQ(Clock_event::abort(later), Clock_event::abort_result::Previously_aborted);
    auto [fired, fired_ready] = Clock_event::at(1002.0);
    EXPECT_EQ(Scheduler::next_upcoming_event(sched()), 1002.0);
    // Moves the clock from 1000 to 1002, exactly the event's time, which is enough to fire it; a
    // later abort then only reports that.
    advance(2.0);
    EXPECT_EQ(Clock_event::abort(fired), Clock_event::abort_result::Previously_happened);
    EXPECT_EQ(mach(Clock_event::sexp_of_t(fired)), "((state Happened))");
    Scheduler::invariant(sched());
}

// The cycle reuses one list for the events it fires: each cycle must fire exactly its own due
// events, latest first, and keep none of them afterwards.
TEST_F(Clock_test, EachCycleFiresItsDueEventsOnceLatestFirst) {
    // One step of the clock and the labels that must fire in it; an empty list means that nothing
    // may fire.
    struct round {
        double advance;
        std::vector<int> fired;  // labels, in firing order
    };
    // Registered out of time order, so the firing order has to come from the heap.
    const std::vector<std::pair<double, int>> timers = {
        {1001.0, 1}, {1003.0, 3}, {1002.0, 2}, {1010.0, 4}, {1005.0, 5}};
    // From 1000 the clock goes to 1003, firing 3, 2, 1; to 1004, firing nothing; to 1010, firing 4
    // before 5, as 1010 is later than 1005; and to 1011, firing nothing. The empty rounds would
    // show events left over in the reused list.
    const std::vector<round> rounds = {{3.0, {3, 2, 1}}, {1.0, {}}, {6.0, {4, 5}}, {1.0, {}}};
    cycle();
    std::vector<int> fired;
    std::vector<Clock_event::t> events;
    for (const auto& [time, label] : timers) {
        auto [e, ready] = Clock_event::at(time);
        Ivar::upon(ready, [&fired, label](Clock_event::ready_value) { fired.push_back(label); });
        events.push_back(e);
    }
    for (const round& r : rounds) {
        // Cleared per round, so a label fired a second time shows up as an extra entry.
        fired.clear();
        advance(r.advance);
        EXPECT_EQ(fired, r.fired) << "after advancing " << r.advance;
    }
    for (const Clock_event::t& e : events) {
        EXPECT_EQ(Clock_event::status(e), Clock_event::status_result::Happened);
        // The one remaining reference is the one in the events vector, so neither the heap nor the
        // cycle's reused list still holds the event.
        EXPECT_EQ(e->refs(), 1u);
    }
}

TEST_F(Clock_test, AtAfterAndTimeouts) {
    cycle();
    // 900 lies before the clock's 1000, so this deferred needs no timer to become determined.
    Deferred::t<unit> past = Clock::at(900.0);
    Deferred::t<unit> zero = Clock::after(0.0);
    Deferred::t<unit> later = Clock::after(5.0);
    // The value is there from the start, so it wins over the timeout; the next race has a side
    // that never finishes and can only time out.
    auto quick = Clock::with_timeout(1.0, Deferred::return_(int64_t{7}));
    auto slow = Clock::with_timeout(1.0, Deferred::never<int64_t>());
    cycle();
    EXPECT_TRUE(Deferred::is_determined(past));
    EXPECT_FALSE(Deferred::is_determined(later));
    ASSERT_TRUE(Deferred::is_determined(quick));
    EXPECT_EQ(std::get<Clock::Result<int64_t>>(*Deferred::peek(quick)).value, 7);
    EXPECT_FALSE(Deferred::is_determined(slow));
    // Runs the scheduler at an unchanged time, by which point a span of zero must have been
    // served.
    advance(0.0);
    EXPECT_TRUE(Deferred::is_determined(zero));
    advance(1.0);
    ASSERT_TRUE(Deferred::is_determined(slow));
    EXPECT_TRUE(std::holds_alternative<Clock::Timeout>(*Deferred::peek(slow)));
    // The clock has now moved 0 + 1 + 4 = 5 seconds since the timers were made, which is when the
    // five-second one is due.
    advance(4.0);
    EXPECT_TRUE(Deferred::is_determined(later));
}

TEST_F(Clock_test, EveryRunsThenPausesAfterEachRun) {
    // A zero span is refused by an exception from the call itself, not by an error sent to a
    // monitor.
    EXPECT_THROW(Clock::every(0.0, [] {}), plinth::Info::Exn);
    std::vector<double> runs;
    Ivar::t<unit> stop = Ivar::create<unit>();
    // Records the fake time of each run: the first comes with the next cycle at 1000, and later
    // ones follow two seconds apart.
    Clock::every(2.0, [&runs] { runs.push_back(fake_time()); }, {.stop = Ivar::read(stop)});
    cycle();
    EXPECT_EQ(runs, (std::vector<double>{1000.0}));
    advance(1.0);
    EXPECT_EQ(runs.size(), 1u);
    advance(1.0);
    advance(2.0);
    EXPECT_EQ(runs, (std::vector<double>{1000.0, 1002.0, 1004.0}));
    Ivar::fill(stop, unit{});  // during a pause: no further run
    // Ten seconds would have room for five more runs, so the unchanged count shows that the loop
    // has ended.
    for (int i = 0; i < 5; ++i) {
        advance(2.0);
    }
    EXPECT_EQ(runs.size(), 3u);
    // Already stopped: never runs.
    int never = 0;
    // The stop is determined before the first cycle, so even the initial run is left out.
    Clock::every(1.0, [&never] { ++never; }, {.stop = Deferred::unit_()});
    advance(1.0);
    advance(1.0);
    EXPECT_EQ(never, 0);
}

TEST_F(Clock_test, EveryWithErrors) {
    for (bool cont : {true, false}) {
        // Gives each setting a fresh scheduler record. The monitor is made afterwards, so it
        // belongs to the new one.
        Scheduler::reset_in_forked_process();
        auto [m, seen] = counted_monitor();
        int calls = 0;
        Ivar::t<unit> stop = Ivar::create<unit>();
        // The loop is started inside the counted monitor, so the errors its ticks raise go there.
        Monitor::within(
            [&] {
                Clock::every(1.0,
                             [&calls] {
                                 ++calls;
                                 throw parenlib::Failure("tick");
                             },
                             {.stop = Ivar::read(stop), .continue_on_error = cont});
            },
            {.monitor = m});
        cycle();
        for (int i = 0; i < 3; ++i) {
            advance(1.0);
        }
        // One run in the first cycle and one per advance make four, and each raises. Without
        // continue_on_error the first error ends the loop, leaving one run and one error.
        EXPECT_EQ(calls, cont ? 4 : 1);
        EXPECT_EQ(*seen, cont ? 4 : 1);
        // The counted monitor has taken the errors, so none reaches the scheduler as uncaught.
        EXPECT_FALSE(Scheduler::uncaught_exn(sched()).has_value());
        Ivar::fill(stop, unit{});
        advance(1.0);
    }
    // A later error of a job the run started prevents the next run.
    Scheduler::reset_in_forked_process();
    auto [m, seen] = counted_monitor();
    int calls = 0;
    Monitor::within(
        [&] {
            Clock::every_(1.0,
                          [&calls] {
                              ++calls;
                              Deferred::t<unit> done = Deferred::return_(unit{});
                              // The returned deferred is already determined, so the run looks
                              // finished, yet this side timer raises half a second later, before
                              // the next run is due at one second.
                              Deferred::upon(Clock::after(0.5),
                                             [](unit) { throw parenlib::Failure("late"); });
                              return done;
                          },
                          {.continue_on_error = false});
        },
        {.monitor = m});
    cycle();
    // Two seconds in half-second steps: the late error comes in the first step, and the time left
    // would be enough for further runs.
    for (int i = 0; i < 4; ++i) {
        advance(0.5);
    }
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(*seen, 1);
}

TEST_F(Clock_test, TickingStreams) {
    cycle();
    Ivar::t<unit> stop = Ivar::create<unit>();
    // Ticks are due at 1002, 1004 and so on, with none at the moment of creation.
    Nimbic_stream::t<unit> s = Clock::at_intervals(2.0, {.stop = Ivar::read(stop)});
    // Has its own start but shares the stop, so it can be checked against the first stream after
    // the same fill.
    auto future = Clock::at_intervals(2.0, {.start = 1005.0, .stop = Ivar::read(stop)});
    advance(1.0);
    // At 1001 no tick is due yet, so the stream is a single undetermined cell, printed as the
    // dots.
    EXPECT_EQ(mach(Nimbic_stream::sexp_of_t([](unit) { return parenlib::Sexp::atom("t"); }, s)),
              "(...)");
    advance(1.0);
    advance(2.0);
    EXPECT_EQ(mach(Nimbic_stream::sexp_of_t([](unit) { return parenlib::Sexp::atom("t"); }, s)),
              "(t t ...)");
    Ivar::fill(stop, unit{});
    advance(1.0);
    // The dots are gone because stopping closed the stream, while the two ticks already written
    // stay readable.
    EXPECT_EQ(mach(Nimbic_stream::sexp_of_t([](unit) { return parenlib::Sexp::atom("t"); }, s)),
              "(t t)");
    // The last advance reached 1005, this stream's first tick. That tick is written even though
    // stop was filled before the advance, and then the stream ends.
    EXPECT_EQ(
        mach(Nimbic_stream::sexp_of_t([](unit) { return parenlib::Sexp::atom("t"); }, future)),
        "(t)");
    int spans = 0;
    Ivar::t<unit> stop_v = Ivar::create<unit>();
    Nimbic_stream::t<unit> v = Clock::at_varying_intervals(
        [&spans] {
            ++spans;
            return 1.0;
        },
        Ivar::read(stop_v));
    // The span function is called once on creation to place the first tick, then again after each
    // tick: two ticks make three calls.
    EXPECT_EQ(spans, 1);
    advance(1.0);
    advance(1.0);
    EXPECT_EQ(spans, 3);
    EXPECT_EQ(mach(Nimbic_stream::sexp_of_t([](unit) { return parenlib::Sexp::atom("t"); }, v)),
              "(t t ...)");
    Ivar::fill(stop_v, unit{});
    advance(1.0);
    EXPECT_THROW(Clock::at_intervals(0.0), plinth::Info::Exn);
}

// Every door of the clock with times and spans at the limits of a float. NaN is refused before
// anything is registered; a far or endless target waits, one at -inf is served at once. Either
// way the clock goes on (a later timer fires) and the scheduler prints without raising.
TEST_F(Clock_test, TimesAndSpansAtTheLimits) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    // Each site is stopped (or its race settled) by `stop` once the row is done.
    using use = std::function<void(double, const Deferred::t<unit>& stop)>;
    struct site {
        const char* name;
        use f;
    };
    // One entry per way into the clock, each taking the number under test as its time, span or
    // start. Entries that accept a stop are given the row's, so their loops end with the row.
    const std::vector<site> sites = {
        {"at", [](double x, const Deferred::t<unit>&) { Clock::at(x); }},
        {"at_event", [](double x, const Deferred::t<unit>&) { Clock::at_event(x); }},
        {"after", [](double x, const Deferred::t<unit>&) { Clock::after(x); }},
        {"after_event", [](double x, const Deferred::t<unit>&) { Clock::after_event(x); }},
        {"with_timeout",
         [](double x, const Deferred::t<unit>& stop) { Clock::with_timeout(x, stop); }},
        {"every",
         [](double x, const Deferred::t<unit>& stop) { Clock::every(x, [] {}, {.stop = stop}); }},
        {"every'",
         [](double x, const Deferred::t<unit>& stop) {
             Clock::every_(x, [] { return Deferred::unit_(); }, {.stop = stop});
         }},
        {"at_intervals",
         [](double x, const Deferred::t<unit>& stop) { Clock::at_intervals(x, {.stop = stop}); }},
        {"at_intervals start",
         [](double x, const Deferred::t<unit>& stop) {
             Clock::at_intervals(1.0, {.start = x, .stop = stop});
         }},
        {"at_varying_intervals",
         [](double x, const Deferred::t<unit>& stop) {
             Clock::at_varying_intervals([x] { return x; }, stop);
         }},
    };
    const std::string nan_time = "\"Clock_event.at got NaN time\"";
    // Builds the printed form of the error, for example ("Clock.every got nonpositive span"nan).
    // The printer puts no space after the closing quote, so none is added here.
    auto nonpositive = [](const std::string& what, const std::string& x) {
        return "(\"" + what + " got nonpositive " + (what == "Clock.every" ? "span" : "interval") +
               "\"" + x + ")";
    };
    struct row {
        const char* site;
        double x;
        std::string outcome;
    };
    std::vector<row> rows;
    for (const site& s : sites) {
        const std::string name = s.name;
        // Matches both every and every', which share one check and report it under the same name.
        const bool every = name.starts_with("every");
        rows.push_back({s.name, nan, every ? nonpositive("Clock.every", "nan") : nan_time});
        // No grid starts at -inf: its points are NaN.
        rows.push_back({s.name, -inf,
                        every                          ? nonpositive("Clock.every", "-inf")
                        : name == "at_intervals"       ? nonpositive("Time.next_multiple", "-inf")
                        : name == "at_intervals start" ? nan_time
                                                       : "accepted"});
        // The smallest positive double passes as a positive span, yet adding it to 1000 gives 1000
        // again, so the target falls on the current time.
        for (double x : {inf, 4.7e15, 1e300, std::numeric_limits<double>::denorm_min()}) {
            rows.push_back({s.name, x, "accepted"});
        }
    }
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.site << " " << r.x);
        // Some rows leave timers that stop cannot end, such as one at infinity, so each row starts
        // from a fresh record.
        Scheduler::reset_in_forked_process();
        cycle();
        const use& f = std::find_if(sites.begin(), sites.end(), [&](const site& s) {
                           return s.name == std::string(r.site);
                       })->f;
        Ivar::t<unit> stop = Ivar::create<unit>();
        // Stands unless the call throws, so one comparison covers both the accepted and the
        // refused rows, including the exact error text.
        std::string outcome = "accepted";
        try {
            f(r.x, Ivar::read(stop));
        } catch (...) {
            outcome =
                parenlib::Sexp::to_string(parenlib::Conv::sexp_of_exn(std::current_exception()));
        }
        EXPECT_EQ(outcome, r.outcome);
        // Registered after the value under test: it fires only if the heap still orders its events
        // and the clock still moves.
        Deferred::t<unit> probe = Clock::after(1.0);
        advance(1.0);
        advance(0.0);
        EXPECT_TRUE(Deferred::is_determined(probe));
        // Printing walks a record that may now hold events at extreme or infinite times.
        EXPECT_NO_THROW(Scheduler::sexp_of_t(sched()));
        Scheduler::invariant(sched());
        Ivar::fill(stop, unit{});
        advance(1.0);
    }
}

// A million pending clock events fire in one cycle, latest first, in n log n.
TEST_F(Clock_test, MillionClockEvents) {
    constexpr int n = 1'000'000;
    cycle();
    int64_t fired = 0;
    for (int i = 0; i < n; ++i) {
        // Times run from 1001 to just under 1002, so the single advance to 1002 makes them all due
        // together.
        Deferred::upon(Clock::at(1001.0 + i * 1e-6), [&fired](unit) { ++fired; });
    }
    // Each event queues a handler job; a limit of 2n leaves room for all n of them in one cycle,
    // where a smaller one could put some off.
    Scheduler::set_max_num_jobs_per_priority_per_cycle(sched(), 2 * n);
    advance(2.0);
    EXPECT_EQ(fired, n);
    EXPECT_TRUE(Events::is_empty(sched().events));
}

}  // namespace
