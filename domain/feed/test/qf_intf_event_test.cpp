/*
 * Checks the feed event type in its text and binary forms, and the callback builders that turn
 * feed notifications into events. Events are compared through their printed text or the tick's
 * bytes. Expected strings splice in the tick's and time's own printed text, so the tests fix only
 * the layout that the event adds around them. The callback tests use a collecting handler to see
 * which event and which batch each call delivers.
 */
#include "domain/feed/qf_intf_event.hpp"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/sexp/core/reader.hpp"
#include "base/sexp/core/test/conv_test_util.hpp"
#include "domain/feed/qf_intf_event_bin.hpp"
#include "domain/tick/test/tick_bytes.hpp"

namespace {

namespace Event = tolvar::Qf_intf::Event;
namespace Prio = tolvar::Live_alert_priority;
namespace Tick = tolvar::Tick;
using parenlib::Sexp::of_string;
using parenlib::Sexp::to_string_mach;

// Builds an equal tick on each call, which lets a test compare the bytes of one call's tick with
// those of another.
Tick::t event_tick() {
    return Tick::update(Tick::null(tolvar::Symbol::Reuters::of_string("IBM.N")),
                        {.bid = 10.0, .ask = 10.5, .lsize = 300});
}
std::vector<tolvar::Symbol::Reuters::t> event_rics(std::vector<std::string> texts) {
    std::vector<tolvar::Symbol::Reuters::t> out;
    for (const std::string& s : texts) {
        out.push_back(tolvar::Symbol::Reuters::of_string(s));
    }
    return out;
}

TEST(QfIntfEventData, TextForms) {
    const std::string tick_text = Tick::to_string(event_tick());
    struct row {
        Event::data value;
        std::string text;
    };
    // The compact form puts a space only between two bare atoms, so none appears next to a
    // parenthesis or a quote. "feed down" is quoted because it contains a space, while x stays
    // bare. An empty instrument list is still written as ().
    const row rows[] = {
        {Event::Data::Subscribed{}, "Subscribed"},
        {Event::Data::Error{Prio::t::Serious, "feed down", event_rics({"IBM.N", "VOD.L"})},
         "(Error Serious\"feed down\"(IBM.N VOD.L))"},
        {Event::Data::Error{Prio::t::Critical, "x", {}}, "(Error Critical x())"},
        {Event::Data::Initial_tick{event_tick()}, "(Initial_tick" + tick_text + ")"},
        {Event::Data::Tick{event_tick()}, "(Tick" + tick_text + ")"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(to_string_mach(Event::sexp_of_data(r.value)), r.text);
        const Event::data back = Event::data_of_sexp(of_string(r.text));
        EXPECT_EQ(to_string_mach(Event::sexp_of_data(back)), r.text);
    }

    // Reading also accepts constructor and priority names with a small first letter.
    const Event::data lower = Event::data_of_sexp(of_string("(error info m())"));
    ASSERT_TRUE(std::holds_alternative<Event::Data::Error>(lower));
    EXPECT_EQ(std::get<Event::Data::Error>(lower).priority, Prio::t::Info);
    EXPECT_TRUE(std::get<Event::Data::Error>(lower).instruments.empty());
    EXPECT_TRUE(std::holds_alternative<Event::Data::Subscribed>(
        Event::data_of_sexp(of_string("subscribed"))));
    EXPECT_TRUE(std::holds_alternative<Event::Data::Tick>(
        Event::data_of_sexp(of_string("(tick" + tick_text + ")"))));
    EXPECT_TRUE(std::holds_alternative<Event::Data::Initial_tick>(
        Event::data_of_sexp(of_string("(initial_tick" + tick_text + ")"))));

    // The inputs cover parentheses around a constructor without arguments, too few arguments, bare
    // names that need arguments, an unknown name, an empty list and a nested list. The last has a
    // sound shape but an unknown priority.
    for (const char* bad : {"(Subscribed)", "(Error Info m)", "Error", "Tick", "(Trade x)", "()",
                            "((Tick))", "(Error Urgent m())"}) {
        const auto f =
            parenlib::test::catch_conv([&] { (void)Event::data_of_sexp(of_string(bad)); });
        EXPECT_TRUE(f.raised) << bad;
        // An unknown priority is reported by the priority's own reader, so that message names
        // live_alert_priority. The std::string makes the comparison look at the characters, not at
        // the two pointers.
        EXPECT_NE(f.message.find(bad == std::string("(Error Urgent m())") ? "live_alert_priority"
                                                                          : "qf_intf.Event.data"),
                  std::string::npos)
            << bad << ": " << f.message;
    }
}

TEST(QfIntfEventData, BinaryForms) {
    struct row {
        Event::data value;
        bin_test::Bytes bytes;
    };
    // The first byte is the constructor index, with Error 0 and Subscribed 1. The second row goes
    // on with priority 2 for Critical, length 2 and "ab", then a count of 1 and the length 3 of
    // X.N. In the third row the four zeros are Error, Info, an empty message and an empty list.
    const row rows[] = {
        {Event::Data::Subscribed{}, {1}},
        {Event::Data::Error{Prio::t::Critical, "ab", event_rics({"X.N"})},
         {0, 2, 2, 'a', 'b', 1, 3, 'X', '.', 'N'}},
        {Event::Data::Error{Prio::t::Info, "", {}}, {0, 0, 0, 0}},
    };
    for (const row& r : rows) {
        EXPECT_EQ(bin_test::dump<Event::Bin_io_data>(r.value), r.bytes);
        EXPECT_EQ(to_string_mach(Event::sexp_of_data(bin_test::load<Event::Bin_io_data>(r.bytes))),
                  to_string_mach(Event::sexp_of_data(r.value)));
    }
    // A tick case is the index and the tick's own bytes.
    const bin_test::Bytes tick_bytes = tick_test::bytes(event_tick());
    bin_test::Bytes tick_case = {3};
    tick_case.insert(tick_case.end(), tick_bytes.begin(), tick_bytes.end());
    EXPECT_EQ(bin_test::dump<Event::Bin_io_data>(Event::data(Event::Data::Tick{event_tick()})),
              tick_case);
    // Initial_tick and Tick have the same payload, so changing the index from 3 to 2 turns one
    // into the other.
    tick_case[0] = 2;
    const Event::data initial = bin_test::load<Event::Bin_io_data>(tick_case);
    ASSERT_TRUE(std::holds_alternative<Event::Data::Initial_tick>(initial));
    EXPECT_EQ(tick_test::bytes(std::get<Event::Data::Initial_tick>(initial).tick), tick_bytes);

    EXPECT_EQ(bin_test::read_failure<Event::Bin_io_data>({4}), "Sum_tag / qf_intf.Event.data at 1");
    // Index 0 selects Error, then 3 is past the last priority, Critical at 2. The position is 2
    // because both bytes have been read by then.
    EXPECT_EQ(bin_test::read_failure<Event::Bin_io_data>({0, 3, 0, 0}),
              "Sum_tag / live_alert_priority.t at 2");
}

TEST(QfIntfEvent, Forms) {
    const Event::t e{.time = 1.5, .data = Event::Data::Subscribed{}, .source_name = "feed"};
    const bin_test::Bytes bytes = bin_test::dump<Event::Bin_io>(e);
    // The time is a double with its lowest byte first: 1.5 is 0x3ff8000000000000, hence six zeros,
    // f8 and 3f. Then come index 1 for Subscribed and the length-prefixed source name.
    EXPECT_EQ(bytes, (bin_test::Bytes{0, 0, 0, 0, 0, 0, 0xf8, 0x3f, 1, 4, 'f', 'e', 'e', 'd'}));
    const Event::t back = bin_test::load<Event::Bin_io>(bytes);
    EXPECT_EQ(back.time, 1.5);
    EXPECT_EQ(back.source_name, "feed");
    EXPECT_TRUE(std::holds_alternative<Event::Data::Subscribed>(back.data));

    const std::string text = to_string_mach(Event::sexp_of_t(e));
    const std::string time_text = to_string_mach(plinth::Time::sexp_of_t(1.5));
    EXPECT_EQ(text, "((time" + time_text + ")(data Subscribed)(source_name feed))");
    const Event::t reordered =
        Event::t_of_sexp(of_string("((source_name feed)(data Subscribed)(time" + time_text + "))"));
    EXPECT_EQ(to_string_mach(Event::sexp_of_t(reordered)), text);

    // In turn: a missing time, a repeated source_name, an unknown field and a data field without a
    // value. The first literal is wrapped in std::string because the elements of a braced list in
    // a range-for must share one type.
    for (const std::string& bad :
         {std::string("((data Subscribed)(source_name feed))"),
          "((time" + time_text + ")(data Subscribed)(source_name feed)(source_name g))",
          "((time" + time_text + ")(data Subscribed)(source_name feed)(extra 1))",
          "((time" + time_text + ")(data)(source_name feed))"}) {
        const auto f = parenlib::test::catch_conv([&] { (void)Event::t_of_sexp(of_string(bad)); });
        EXPECT_TRUE(f.raised) << bad;
        EXPECT_NE(f.message.find("qf_intf.Event.t"), std::string::npos) << bad << ": " << f.message;
    }
}

TEST(QfIntfEventCallbacks, NoBatch) {
    std::vector<Event::t> seen;
    const auto cbs =
        Event::build_callbacks_nobatch<int>([&](const Event::t& e) { seen.push_back(e); });
    int batch = 7;
    // Callbacks are applied in two steps: the source name gives a function, which then takes the
    // batch, the time and the payload. The handler here receives only the event, so the batch
    // keeps its 7 and flush adds no event.
    const auto on_tick = cbs.tick("feed-a");
    on_tick(batch, 12.0, event_tick());
    // Stops the test on a wrong count, since the lines below index seen[0].
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_EQ(seen[0].time, 12.0);
    EXPECT_EQ(seen[0].source_name, "feed-a");
    ASSERT_TRUE(std::holds_alternative<Event::Data::Tick>(seen[0].data));
    EXPECT_EQ(tick_test::bytes(std::get<Event::Data::Tick>(seen[0].data).tick),
              tick_test::bytes(event_tick()));
    cbs.flush(batch);
    EXPECT_EQ(seen.size(), 1U);
    EXPECT_EQ(batch, 7);
}

TEST(QfIntfEventCallbacks, GenPassesTheBatchAndOneEventPerCall) {
    struct batch_t {
        std::vector<std::string> events;
        int flushes = 0;
    };
    std::vector<const batch_t*> batches_seen;
    const auto cbs = Event::build_callbacks_gen<batch_t>(
        [&](batch_t& b, const Event::t& e) {
            // Storing the address shows that the handler gets the caller's own batch, not a copy,
            // and in the order of the calls.
            batches_seen.push_back(&b);
            b.events.push_back(e.source_name + " " + std::to_string(e.time) + " " +
                               to_string_mach(Event::sexp_of_data(e.data)));
        },
        [](batch_t& b) { ++b.flushes; });
    batch_t b1, b2;
    const auto error = cbs.error("src");
    error(b1, 1.0, Prio::t::Info, "slow", event_rics({"A.N"}));
    cbs.subscribed("src")(b2, 2.0);
    cbs.initial_tick("other")(b1, 3.0, event_tick());
    EXPECT_EQ(b1.events, (std::vector<std::string>{"src 1.000000 (Error Info slow(A.N))",
                                                   "other 3.000000 (Initial_tick" +
                                                       Tick::to_string(event_tick()) + ")"}));
    EXPECT_EQ(b2.events, std::vector<std::string>{"src 2.000000 Subscribed"});
    EXPECT_EQ(batches_seen, (std::vector<const batch_t*>{&b1, &b2, &b1}));
    // Delivering events does not flush; the counter moves only once flush is called, and then for
    // the batch passed to it.
    EXPECT_EQ(b1.flushes + b2.flushes, 0);
    cbs.flush(b2);
    EXPECT_EQ(b2.flushes, 1);

    // An exception from the handler passes through the callback to whoever invoked it.
    const auto throwing = Event::build_callbacks_gen<batch_t>(
        [](batch_t&, const Event::t&) { throw std::runtime_error("handler"); }, [](batch_t&) {});
    EXPECT_THROW(throwing.tick("src")(b1, 0.0, event_tick()), std::runtime_error);
}

}  // namespace
