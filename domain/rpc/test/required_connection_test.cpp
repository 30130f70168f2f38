/*
 * Tests the monitor that tracks whether required clients have connected. A monitor is built with
 * create from a list of connections, saw records a sighting of a client at a given time,
 * get_status pairs each connection with its state at a given now, and check folds that report into
 * one outcome. Both sightings and reports take their time as an argument, so the tests step
 * through a day without waiting. The fixture pins the time zone around each test and turns results
 * into text, which the tests compare with exact strings, while byte tables fix the binary forms.
 */
#include "domain/rpc/required_connection.hpp"

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/result_matchers.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/time/zone.hpp"
#include "base/sexp/core/reader.hpp"
#include "domain/rpc/required_connection_bin.hpp"

namespace {

namespace RC = tolvar::Required_connection;
namespace Status = tolvar::Required_connection::Connection::Status;
using plinth::testing_matchers::IsErrorWithText;
using plinth::testing_matchers::IsOk;

// The phrase saw expects as its guard argument. GuardAndUnknownClients shows that another phrase
// is refused for a known client.
const std::string rc_guard(RC::guard_phrase);

// Times of day on 2024-03-12 in the zone the fixture pins, so windows read the same anywhere.
class RequiredConnection : public testing::Test {
protected:
    // TZ is copied into old_ before it is overwritten, because the pointer from getenv may not
    // outlive the setenv below.
    void SetUp() override {
        if (const char* old = std::getenv("TZ")) {
            old_ = old;
        }
        // The order matters: the variable is set first, tzset then makes the C library read it,
        // and the refresh comes last so that plinth's machine zone follows. at() names no zone, so
        // its results depend on this having run.
        setenv("TZ", "America/New_York", 1);
        tzset();
        plinth::Zone::machine_zone({.refresh = true});
    }
    void TearDown() override {
        // An empty old_ means TZ was not set at all, which differs from being set to an empty
        // string, so the variable is removed in that case. The same tzset and refresh follow, or
        // later tests in the process would keep New York time.
        old_ ? setenv("TZ", old_->c_str(), 1) : unsetenv("TZ");
        tzset();
        plinth::Zone::machine_zone({.refresh = true});
    }
    // Takes seconds since local midnight, so at(100) is 00:01:40. New York changed its clocks two
    // days before this date, so the day has no skipped or repeated hour.
    static plinth::Time::t at(double seconds_of_day) {
        return plinth::Time::of_local_date_ofday(
            plinth::Date::create_exn(2024, plinth::Month::t::Mar, 12), seconds_of_day);
    }
    // Gives seconds since midnight: hms(9, 30, 0) is 9 * 3600 + 30 * 60 = 34200.
    static double hms(int64_t h, int64_t m, double s) { return h * 3600.0 + m * 60.0 + s; }
    static RC::Connection::t connection(std::string client, double from, double to,
                                        double timeout) {
        return {std::move(client), plinth::Interval::Interval(from, to), timeout};
    }
    // For lists that create accepts. The expectation does not end the function, so ok_value is
    // taken even after it fails.
    static RC::t monitor(const std::vector<RC::Connection::t>& connections) {
        auto m = RC::create(connections);
        EXPECT_THAT(m, IsOk());
        return std::move(m).ok_value();
    }
    static std::string shown(const Status::t& s) {
        return plinth::test::mach(Status::sexp_of_t(s));
    }
    // Meant for monitors with exactly one connection. For another size it returns a text that
    // matches no expected status, which also keeps report[0] from being read on an empty report.
    static std::string status_of(const RC::t& m, plinth::Time::t now) {
        const RC::Status::t report = RC::get_status(m, now);
        return report.size() == 1 ? shown(report[0].first) : "not one connection";
    }
    // The last line is reached only when neither Ok nor Unknown_client is held, and std::get
    // throws if the alternative is not Error either.
    static std::string saw_text(const RC::Saw::t& r) {
        if (std::holds_alternative<RC::Saw::Ok>(r)) {
            return "Ok";
        }
        if (std::holds_alternative<RC::Saw::Unknown_client>(r)) {
            return "Unknown_client";
        }
        return plinth::Error::to_string_hum(std::get<RC::Saw::Error>(r).error);
    }

private:
    // The TZ value found by SetUp, or empty if the variable was unset.
    std::optional<std::string> old_;
};

TEST_F(RequiredConnection, ConnectionForms) {
    const RC::Connection::t c = connection("feed", hms(9, 30, 0), hms(16, 0, 0), 10.0);
    const std::string text =
        "((client feed)(during(09:30:00.000000 16:00:00.000000))(timeout 10s))";
    EXPECT_EQ(plinth::test::mach(RC::Connection::sexp_of_t(c)), text);
    // The window and timeout are compared field by field, because == on connections looks at the
    // client alone and would accept a wrong window.
    const RC::Connection::t back = RC::Connection::t_of_sexp(parenlib::Sexp::of_string(text));
    EXPECT_EQ(back.during, c.during);
    EXPECT_EQ(back.timeout, 10.0);
    // The leading 4 is the length of the name. Doubles are stored low byte first, so the timeout
    // 10.0, 0x4024000000000000, ends in 0x24, 0x40. In all that makes 5 + 1 + 16 + 8 = 30 bytes.
    const bin_test::Bytes bytes = bin_test::dump<RC::Connection::Bin_io>(c);
    // 34200 s and 57600 s: the doubles 0x40e0b30000000000 and 0x40ec200000000000.
    // The tag byte 0, then 34200 s and 57600 s as doubles, then the timeout.
    EXPECT_EQ(bytes, (bin_test::Bytes{4, 'f', 'e', 'e', 'd', 0,                 //
                                      0, 0,   0,   0,   0,   0xb3, 0xe0, 0x40,  //
                                      0, 0,   0,   0,   0,   0x20, 0xec, 0x40,  //
                                      0, 0,   0,   0,   0,   0,    0x24, 0x40}));
    EXPECT_EQ(bin_test::load<RC::Connection::Bin_io>(bytes).during, c.during);
    // A window whose end precedes its start is refused while reading. Only the nine characters of
    // the prefix are compared, so the rest of the message may change freely.
    EXPECT_EQ(plinth::test::of_sexp_message([] {
                  RC::Connection::t_of_sexp(parenlib::Sexp::of_string(
                      "((client x)(during(10:00:00 09:00:00))(timeout 1s))"));
              }).substr(0, 9),
              "Interval.");
    EXPECT_EQ(plinth::test::of_sexp_message([] {
                  RC::Connection::t_of_sexp(parenlib::Sexp::of_string("((client x)(timeout 1s))"));
              }),
              "required_connection.Connection.T.t_of_sexp: the following record elements were "
              "undefined: during");
    // Equal by client name only.
    EXPECT_EQ(RC::Connection::compare(c, connection("feed", 0, 1, 99)), 0);
    EXPECT_EQ(c, connection("feed", 0, 1, 99));
    EXPECT_LT(RC::Connection::compare(c, connection("g", 0, 1, 99)), 0);
}

TEST_F(RequiredConnection, ConnectionsOrderedByClientOnly) {
    namespace Cmp = RC::Connection;
    // morning and evening share a client but differ in window and timeout, so they count as equal
    // below while the timeout still tells them apart.
    const RC::Connection::t morning = connection("feed", hms(9, 0, 0), hms(12, 0, 0), 10.0);
    const RC::Connection::t evening = connection("feed", hms(18, 0, 0), hms(20, 0, 0), 90.0);
    const RC::Connection::t alpha = connection("alpha", hms(9, 0, 0), hms(10, 0, 0), 1.0);
    const RC::Connection::t zulu = connection("zulu", hms(9, 0, 0), hms(10, 0, 0), 1.0);

    // A tie keeps the first argument, so the windows show which one came back.
    EXPECT_EQ(Cmp::min(morning, evening).timeout, 10.0);
    EXPECT_EQ(Cmp::max(evening, morning).timeout, 90.0);
    EXPECT_EQ(Cmp::min(zulu, morning).client, "feed");
    EXPECT_EQ(Cmp::max(alpha, morning).client, "feed");
    // The bounds are inclusive: evening equals both of them by client, so it lies between.
    EXPECT_TRUE(Cmp::between(evening, morning, morning));
    EXPECT_TRUE(Cmp::between(morning, alpha, zulu));
    EXPECT_FALSE(Cmp::between(zulu, alpha, morning));
    EXPECT_TRUE(Cmp::lt(alpha, evening));
    EXPECT_TRUE(Cmp::equal(morning, evening));
    // The sign is reversed here: alpha sorts before zulu, yet the result is positive.
    EXPECT_GT(Cmp::descending(alpha, zulu), 0);
    EXPECT_EQ(Cmp::comparator().compare(zulu, alpha), 1);

    const Cmp::Set::t set =
        Cmp::Set::of_list(std::vector<RC::Connection::t>{zulu, morning, evening, alpha});
    // Four connections go in but morning and evening are one element, which leaves alpha, feed and
    // zulu.
    EXPECT_EQ(plinth::Plinth_set::length(set), 3);
    EXPECT_EQ(plinth::test::mach(Cmp::Set::sexp_of_t(
                  Cmp::Set::of_list(std::vector<RC::Connection::t>{zulu, alpha}))),
              "(((client alpha)(during(09:00:00.000000 10:00:00.000000))(timeout 1s))"
              "((client zulu)(during(09:00:00.000000 10:00:00.000000))(timeout 1s)))");

    const auto by_connection =
        Cmp::Map::of_alist_exn(std::vector<std::pair<RC::Connection::t, int64_t>>{{morning, 7}});
    // The value stored under morning is found through evening, since lookup compares only the
    // client.
    EXPECT_EQ(plinth::Plinth_map::find(by_connection, evening), std::optional<int64_t>(7));
    EXPECT_EQ(plinth::Plinth_map::find(by_connection, alpha), std::nullopt);
    // A repeated client is a repeated key, shown in the connection's own form.
    EXPECT_EQ(plinth::test::raised([&] {
                  // The error shows the second of the two keys, evening, whose 90 s timeout is
                  // written as 1.5m.
                  Cmp::Map::of_alist_exn(std::vector<std::pair<RC::Connection::t, int64_t>>{
                      {morning, 1}, {evening, 2}});
              }),
              "(\"Map.of_alist_exn: duplicate key\"((client feed)(during(18:00:00.000000 "
              "20:00:00.000000))(timeout 1.5m)))");
}

TEST_F(RequiredConnection, StatusForms) {
    struct row {
        Status::t status;
        std::string text;
        bin_test::Bytes bytes;
    };
    // The first byte is the alternative's tag, 0 to 3. The two alternatives that carry a span add
    // it as a double, low byte first: 2.0 is 0x4000000000000000 and -1.5 is 0xbff8000000000000. A
    // negative span must survive both forms.
    const std::vector<row> rows = {
        {Status::Never_saw_connection{}, "Never_saw_connection", {0}},
        {Status::Outside_interval{}, "Outside_interval", {1}},
        {Status::Seen_recently{2.0}, "(Seen_recently 2s)", {2, 0, 0, 0, 0, 0, 0, 0, 0x40}},
        {Status::Too_old{-1.5}, "(Too_old -1.5s)", {3, 0, 0, 0, 0, 0, 0, 0xf8, 0xbf}},
    };
    for (const row& r : rows) {
        EXPECT_EQ(shown(r.status), r.text);
        EXPECT_EQ(Status::t_of_sexp(parenlib::Sexp::of_string(r.text)), r.status);
        EXPECT_EQ(bin_test::dump<Status::Bin_io>(r.status), r.bytes);
        EXPECT_EQ(bin_test::load<Status::Bin_io>(r.bytes), r.status);
    }
    // Reading also accepts a tag with a lower-case first letter, although writing uses the
    // capital.
    EXPECT_EQ(Status::t_of_sexp(parenlib::Sexp::of_string("(too_old 3s)")),
              Status::t(Status::Too_old{3.0}));
    EXPECT_EQ(Status::t_of_sexp(parenlib::Sexp::of_string("outside_interval")),
              Status::t(Status::Outside_interval{}));
    // Parentheses must match the payload: a tag without a value is refused inside them, and a tag
    // that needs a value is refused when bare.
    EXPECT_EQ(plinth::test::of_sexp_message(
                  [] { Status::t_of_sexp(parenlib::Sexp::of_string("(Outside_interval)")); }),
              "required_connection.Connection.Status.t_of_sexp: sum tag does not take arguments");
    EXPECT_EQ(
        plinth::test::of_sexp_message(
            [] { Status::t_of_sexp(parenlib::Sexp::of_string("Too_old")); }),
        "required_connection.Connection.Status.t_of_sexp: sum tag must be a structured value");
    // Tag 4 is one past the last alternative. The reported position 1 lies just after the tag
    // byte.
    EXPECT_EQ(bin_test::read_failure<Status::Bin_io>({4}),
              "Sum_tag / required_connection.Connection.Status.t at 1");
}

TEST_F(RequiredConnection, Creation) {
    struct row {
        std::string label;
        std::vector<RC::Connection::t> connections;
        std::string expected;
    };
    // A timeout of zero passes, as the bound is inclusive, but a window of one instant counts as
    // empty. Both faults of one connection are listed together, timeout first, and valid
    // connections are left out of the message. In the last row "a" is repeated, yet only "c" is
    // reported, because each connection is validated before duplicates are looked for.
    const std::vector<row> rows = {
        {"none", {}, "ok"},
        {"zero timeout", {connection("a", 0, 1, 0)}, "ok"},
        {"single instant",
         {connection("a", 5, 5, 1)},
         "invalid connections: ((((client a)(during(00:00:05.000000 00:00:05.000000))(timeout "
         "1s))\"during: required connection must be non-empty\"))"},
        {"empty window and negative timeout",
         {connection("a", 0, 1, 1), {"b", {}, -1.0}},
         "invalid connections: ((((client b)(during())(timeout -1s))(\"timeout: value -1s < "
         "bound 0s\"\"during: required connection must be non-empty\")))"},
        {"duplicate client",
         {connection("a", 0, 1, 1), connection("a", 2, 3, 1)},
         "duplicate client: a"},
        {"invalid before duplicate",
         {connection("a", 0, 1, 1), connection("a", 0, 1, 1), connection("c", 1, 1, 1)},
         "invalid connections: ((((client c)(during(00:00:01.000000 00:00:01.000000))(timeout "
         "1s))\"during: required connection must be non-empty\"))"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        const auto m = RC::create(r.connections);
        EXPECT_EQ(m.is_ok() ? "ok" : plinth::Error::to_string_hum(m.error_value()), r.expected);
    }
    const RC::t empty = monitor({});
    EXPECT_TRUE(RC::get_status(empty, at(0)).empty());
    EXPECT_EQ(RC::Status::check(RC::get_status(empty, at(0))), RC::Status::outcome::No_connections);
}

TEST_F(RequiredConnection, WindowEdgesAndAges) {
    RC::t m = monitor({connection("feed", hms(9, 0, 0), hms(17, 0, 0), 10.0)});
    EXPECT_EQ(status_of(m, at(hms(10, 0, 0))), "Never_saw_connection");
    // The window is tested before the sightings, so a client that was never seen is still reported
    // as outside.
    EXPECT_EQ(status_of(m, at(hms(8, 59, 59.5))), "Outside_interval");
    EXPECT_EQ(status_of(m, at(hms(9, 0, 0))), "Never_saw_connection");
    EXPECT_EQ(saw_text(RC::saw(m, "feed", rc_guard, std::nullopt, at(hms(16, 59, 55)))), "Ok");
    // Both ends belong to the window: 09:00:00 and 17:00:00 are inside, while half a second beyond
    // either is outside. The age is 17:00:00 - 16:59:55 = 5 s.
    EXPECT_EQ(status_of(m, at(hms(17, 0, 0))), "(Seen_recently 5s)");
    EXPECT_EQ(status_of(m, at(hms(17, 0, 0.5))), "Outside_interval");
    EXPECT_EQ(status_of(m, at(hms(17, 0, 5))), "Outside_interval");
    EXPECT_EQ(saw_text(RC::saw(m, "feed", rc_guard, std::nullopt, at(hms(10, 0, 0)))), "Ok");
    // An earlier sighting replaces a later one.
    EXPECT_EQ(status_of(m, at(hms(10, 0, 10))), "(Seen_recently 10s)");
    // An age equal to the timeout is still recent, as the 10 s case above shows; only a greater
    // one is too old.
    EXPECT_EQ(status_of(m, at(hms(10, 0, 10.5))), "(Too_old 10.5s)");
    // With now before the sighting the age is negative, 09:59:58 - 10:00:00 = -2 s, and it counts
    // as recent.
    EXPECT_EQ(status_of(m, at(hms(9, 59, 58))), "(Seen_recently -2s)");
    EXPECT_EQ(RC::Status::check(RC::get_status(m, at(hms(10, 0, 1)))),
              RC::Status::outcome::Some_seen_recently);
}

TEST_F(RequiredConnection, GuardAndUnknownClients) {
    RC::t m = monitor({connection("feed", 0, hms(23, 0, 0), 10.0)});
    // The client is looked up before the phrase is checked, so a wrong phrase for an unknown
    // client gives Unknown_client.
    EXPECT_EQ(saw_text(RC::saw(m, "other", "wrong", 1, at(0))), "Unknown_client");
    EXPECT_EQ(saw_text(RC::saw(m, "feed", rc_guard, 1, at(1))), "Ok");
    // The whole state is kept as text to prove that the refused call below leaves the time, the id
    // and the switch time untouched.
    const std::string before = plinth::test::mach(RC::sexp_of_t(m));
    EXPECT_EQ(saw_text(RC::saw(m, "feed", "please", 2, at(2))),
              "wrong snarky string: (feed please PLEASE-AVOID-THIS-CALL-IN-ORDINARY-CODE-PATHS)");
    EXPECT_EQ(plinth::test::mach(RC::sexp_of_t(m)), before);
}

// The sightings' session ids in order, each with the outcome.
TEST_F(RequiredConnection, SessionIdSwitches) {
    struct row {
        double time;
        std::optional<int64_t> id;
        std::string expected;
    };
    const std::string quick = "session id switching too quickly -- multiple concurrent pingers?: ";
    // The timeout is 10 s, so a switch must come more than 5 s after the previous attempt. The
    // switch at 1 is accepted; at 6 the gap is exactly 5, so it is refused, and the id stays 1. At
    // 11.5 the gap from the refused attempt is 5.5, so the change to no id is accepted. At 12 only
    // 0.5 s has passed. A missing id counts as an id of its own.
    const std::vector<row> rows = {
        {0, std::nullopt, "Ok"},
        {0.5, std::nullopt, "Ok"},
        {1, 1, "Ok"},                              // the first switch is always accepted
        {6, std::nullopt, quick + "(feed(1)())"},  // exactly half the timeout after it
        {11.5, std::nullopt, "Ok"},                // more than half after the rejected switch
        {11.6, std::nullopt, "Ok"},
        {12, 1, quick + "(feed()(1))"},
    };
    RC::t m = monitor({connection("feed", 0, hms(23, 0, 0), 10.0)});
    for (const row& r : rows) {
        SCOPED_TRACE(r.time);
        EXPECT_EQ(saw_text(RC::saw(m, "feed", rc_guard, r.id, at(r.time))), r.expected);
    }
    // The sighting at 12 was refused, yet it moved the switch time: each refused attempt restarts
    // the wait.
    EXPECT_THAT(plinth::test::mach(RC::sexp_of_t(m)),
                testing::HasSubstr("(last_id_switch_time((2024-03-12 00:00:12.000000)))"));
}

// Two pingers for one client, each more often than every half timeout: the first sighting and
// the first switch are accepted, then only the pinger that switched.
TEST_F(RequiredConnection, TwoPingers) {
    RC::t m = monitor({connection("feed", 0, hms(23, 0, 0), 10.0)});
    for (int64_t second = 0; second < 12; ++second) {
        SCOPED_TRACE(second);
        const bool a = second % 2 == 0;
        // Even seconds send id 1 and odd seconds id 2. The switch at 1 makes 2 the current id, and
        // a refused sighting does not change it, so id 2 goes on without switching. Id 1 retries
        // every 2 s and restarts the wait each time; measured from second 1 alone, its attempt at
        // 8 would have been accepted.
        EXPECT_EQ(saw_text(RC::saw(m, "feed", rc_guard, a ? 1 : 2, at(second))),
                  !a || second == 0 ? "Ok"
                                    : "session id switching too quickly -- multiple concurrent "
                                      "pingers?: (feed(2)(1))");
        // A refused sighting does not refresh the last time seen: at 2.25 the age is counted from
        // the accepted one at 1, giving 1.25 s.
        EXPECT_EQ(status_of(m, at(second + 0.25)),
                  a && second > 0 ? "(Seen_recently 1.25s)" : "(Seen_recently 250ms)");
    }
}

TEST_F(RequiredConnection, StatusCheck) {
    const RC::Connection::t c = connection("a", 0, 1, 1);
    struct row {
        std::vector<Status::t> statuses;
        RC::Status::outcome expected;
    };
    using O = RC::Status::outcome;
    // One recent status decides the outcome whatever else is present. Outside_interval must hold
    // for the whole list to give All_outside_interval; a single connection that is inside its
    // window but late or unseen turns it into None_seen_recently.
    const std::vector<row> rows = {
        {{}, O::No_connections},
        {{Status::Outside_interval{}}, O::All_outside_interval},
        {{Status::Outside_interval{}, Status::Outside_interval{}}, O::All_outside_interval},
        {{Status::Too_old{3}, Status::Seen_recently{1}, Status::Outside_interval{}},
         O::Some_seen_recently},
        {{Status::Never_saw_connection{}, Status::Outside_interval{}}, O::None_seen_recently},
        {{Status::Too_old{3}}, O::None_seen_recently},
    };
    for (const row& r : rows) {
        RC::Status::t report;
        for (const Status::t& s : r.statuses) {
            // The same connection is paired with each status, since the expected outcome depends
            // on the statuses alone.
            report.emplace_back(s, c);
        }
        EXPECT_EQ(RC::Status::check(report), r.expected);
    }
}

TEST_F(RequiredConnection, ReportAndMonitorForms) {
    RC::t m = monitor({connection("a", 0, hms(23, 0, 0), 10.0)});
    ASSERT_EQ(saw_text(RC::saw(m, "a", rc_guard, 7, at(100))), "Ok");
    const RC::Status::t report = RC::get_status(m, at(105));
    const std::string report_text =
        "(((Seen_recently 5s)((client a)(during(00:00:00.000000 23:00:00.000000))(timeout 10s))))";
    EXPECT_EQ(plinth::test::mach(RC::Status::sexp_of_t(report)), report_text);
    const RC::Status::t read = RC::Status::t_of_sexp(parenlib::Sexp::of_string(report_text));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].first, report[0].first);
    // The terms are the list length, the status tag with its double, the name "a" with its length,
    // the window tag with two doubles, and the timeout: 37 bytes.
    EXPECT_EQ(bin_test::dump<RC::Status::Bin_io>(report).size(), 1u + 9u + 2u + 17u + 8u);

    // The sighting at 100 s appears as 00:01:40 with id 7. The switch time is empty because a
    // first sighting is not a switch.
    const std::string monitor_text =
        "((a((connection((client a)(during(00:00:00.000000 23:00:00.000000))(timeout 10s)))"
        "(last_time_and_id(((2024-03-12 00:01:40.000000)(7))))(last_id_switch_time()))))";
    EXPECT_EQ(plinth::test::mach(RC::sexp_of_t(m)), monitor_text);
    EXPECT_EQ(
        plinth::test::mach(RC::sexp_of_t(RC::t_of_sexp(parenlib::Sexp::of_string(monitor_text)))),
        monitor_text);
    // Reading checks neither the window nor the key against the state's client.
    RC::t unchecked = RC::t_of_sexp(parenlib::Sexp::of_string(
        "((b((connection((client z)(during())(timeout -1s)))(last_time_and_id())"
        "(last_id_switch_time()))))"));
    // The sighting is found by the map key "b" although the state names "z", and it is accepted
    // despite the empty window, so saw does not consult the window.
    EXPECT_EQ(saw_text(RC::saw(unchecked, "b", rc_guard, 1, at(0))), "Ok");
}

}  // namespace
