/*
 * Tests zone lookup, the zone's text forms, fixed offsets and the choice of the machine's zone,
 * then checks conversions against the system's own tools. In that second part, `run` captures a
 * command's output, the two parsers turn it into `reference_point` records, and the parameterised
 * test compares each record with the Zone and Time results. The tests need an installed zone
 * database plus `zdump` and `date`. The TZ variable, the cached machine zone and the candidate
 * list outlast a single call, so tests that touch them refresh or put back what they changed.
 */
#include "base/plinth/lib/time/zone.hpp"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/calendar_test_support.hpp"
#include "base/plinth/lib/os/plinth_unix.hpp"
#include "base/plinth/lib/time/time.hpp"
#include "base/sexp/core/format.hpp"

namespace plinth {
namespace {

using parenlib::Sexp::atom;
using test::raised;
using test::scoped_tz;

TEST(Zone, FindAppliesAliasesAndCaches) {
    struct row {
        const char* text;
        const char* name;
    };
    const row rows[] = {{"nyc", "America/New_York"},
                        {"ldn", "Europe/London"},
                        {"lon", "Europe/London"},
                        {"hkg", "Asia/Hong_Kong"},
                        {"chi", "America/Chicago"},
                        {"tyo", "Asia/Tokyo"},
                        {"utc", "UTC"}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        std::optional<Zone::t> z = Zone::find(r.text);
        ASSERT_TRUE(z.has_value());
        EXPECT_EQ(Zone::name(*z), r.name);
        // A second lookup by the full name must lead to the same zone as the alias, which is a
        // stronger demand than equal names.
        EXPECT_TRUE(z->same_zone(*Zone::find(r.name)));
    }
    // Aliases are matched by case: "nyc" is known, "NYC" is neither an alias nor a database name.
    EXPECT_EQ(Zone::find("NYC"), std::nullopt);
    EXPECT_TRUE(Zone::find_office(Zone::office::hkg).same_zone(*Zone::find("hkg")));
    auto zones = Zone::initialized_zones();
    EXPECT_TRUE(std::is_sorted(zones.begin(), zones.end(),
                               [](const auto& a, const auto& b) { return a.first < b.first; }));
}

TEST(Zone, NamesThatWouldLeaveTheDatabaseAreUnknown) {
    using namespace std::string_literals;
    // The `s` suffix keeps the full length. The last name is 18 characters, with a NUL after
    // "America/New_York"; as a C string it would end at the NUL and name a real zone.
    for (const std::string& name : {""s, "/etc/localtime"s, "../../../etc/localtime"s,
                                    "America/../../../../etc/localtime"s, "America/New_York\0x"s}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Zone::find(name), std::nullopt);
        // The exception must carry the name back unchanged, including what follows the NUL.
        EXPECT_EQ(raised<Zone::Unknown_zone>([&] { Zone::find_exn(name); }), name);
    }
    EXPECT_EQ(raised<parenlib::Conv::Of_sexp_error>(
                  [] { Zone::t_of_sexp(atom("../../../etc/localtime")); }),
              "Time.Zone.t_of_sexp: (zone.Unknown_zone ../../../etc/localtime)");
}

TEST(Zone, OneZoneHasOneName) {
    // Proves that the plain name is found, so the refusals below come from the spelling and not
    // from an absent database.
    ASSERT_TRUE(Zone::find("America/New_York").has_value());
    // A file system would resolve these spellings to the same file. Accepting them would give one
    // zone several names, and names are what gets serialized.
    for (const char* name : {"America//New_York", "America/./New_York", "./America/New_York",
                             "America/New_York/", "America/.//New_York"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Zone::find(name), std::nullopt);
        EXPECT_EQ(raised<Zone::Unknown_zone>([&] { Zone::find_exn(name); }), name);
    }
    for (const auto& [name, zone] : Zone::initialized_zones()) {
        EXPECT_EQ(name.find("//"), std::string::npos) << name;
        // This pattern also catches "../", since that contains "./".
        EXPECT_EQ(name.find("./"), std::string::npos) << name;
    }
}

TEST(Zone, MachineZoneCandidatesAreCopiedInAndOut) {
    const std::vector<std::string> initial = {"America/New_York", "Europe/London", "Asia/Hong_Kong",
                                              "America/Chicago"};
    std::vector<std::string> seen = Zone::machine_zone_candidates();
    EXPECT_EQ(seen, initial);
    // Emptying the returned vector must leave the stored list alone, which the next check
    // confirms.
    seen.clear();
    EXPECT_EQ(Zone::machine_zone_candidates(), initial);
    Zone::set_machine_zone_candidates({"Asia/Tokyo"});
    EXPECT_EQ(Zone::machine_zone_candidates(), std::vector<std::string>{"Asia/Tokyo"});
    // The list outlives this test, so without this step later users, or a repeat of this test,
    // would start from Asia/Tokyo.
    Zone::set_machine_zone_candidates(initial);
}

TEST(Zone, OffsetZones) {
    struct row {
        int64_t hours;
        const char* name;
    };
    const row rows[] = {{0, "UTC"}, {5, "UTC+5"}, {-10, "UTC-10"}, {24, "UTC+24"}, {-24, "UTC-24"}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        Zone::t z = Zone::of_utc_offset(r.hours);
        EXPECT_EQ(Zone::name(z), r.name);
        EXPECT_EQ(z->default_local_time_type.utc_off, static_cast<double>(r.hours * 3600));
        // The UTC view adds the offset and the Local view takes it away. For UTC+5, 1000 becomes
        // 19000 in the first and -17000 in the second.
        EXPECT_EQ(Zone::shift_epoch_time(z, Zone::view::UTC, 1000.0), 1000.0 + r.hours * 3600);
        EXPECT_EQ(Zone::shift_epoch_time(z, Zone::view::Local, 1000.0), 1000.0 - r.hours * 3600);
        EXPECT_EQ(Zone::abbreviation(z, 1e9), r.name);
    }
    // 24 hours either way is the last accepted offset, as the rows above show; 25 fails the
    // assertion.
    EXPECT_EQ(raised<parenlib::Assert_failure>([] { Zone::of_utc_offset(25); }), "zone");
}

TEST(Zone, SexpForms) {
    EXPECT_EQ(Zone::name(Zone::t_of_sexp(atom("UTC"))), "UTC");
    // With no transitions, the zone's default local time type is all that can supply an offset.
    EXPECT_TRUE(Zone::t_of_sexp(atom("UTC"))->transitions.empty());
    EXPECT_EQ(Zone::name(Zone::t_of_sexp(atom("GMT"))), "UTC");
    EXPECT_EQ(Zone::name(Zone::t_of_sexp(atom("GMT+5"))), "UTC+5");
    EXPECT_EQ(Zone::t_of_sexp(atom("UTC+5"))->default_local_time_type.utc_off, 18000.0);
    // The text after the plus sign is read as an integer with its own sign, so "+-5" means five
    // hours behind UTC.
    EXPECT_EQ(Zone::name(Zone::t_of_sexp(atom("UTC+-5"))), "UTC-5");
    EXPECT_EQ(Zone::name(Zone::t_of_sexp(atom("nyc"))), "America/New_York");
    EXPECT_EQ(Zone::sexp_of_t(*Zone::find("hkg")), atom("Asia/Hong_Kong"));
    EXPECT_EQ(Zone::to_string(*Zone::find("ldn")), "Europe/London");
    // `of_string` takes S-expression text, so the quotes belong to the syntax and are not part of
    // the name.
    EXPECT_EQ(Zone::name(Zone::of_string("\"Asia/Tokyo\"")), "Asia/Tokyo");
    EXPECT_EQ(Zone::name(Zone::of_string("GMT-3")), "UTC-3");
    EXPECT_THROW(Zone::of_string("(UTC"), parenlib::Failure);
    EXPECT_EQ(
        raised<parenlib::Conv::Of_sexp_error>([] { Zone::t_of_sexp(parenlib::Sexp::list({})); }),
        "Time.Zone.t_of_sexp: expected atom");
    EXPECT_EQ(raised<parenlib::Conv::Of_sexp_error>([] { Zone::t_of_sexp(atom("UTC+x")); }),
              "Time.Zone.t_of_sexp: (Failure \"Int.of_string: \\\"x\\\"\")");
    EXPECT_EQ(raised<parenlib::Conv::Of_sexp_error>([] { Zone::t_of_sexp(atom("No/Such")); }),
              "Time.Zone.t_of_sexp: (zone.Unknown_zone No/Such)");
    // Only this part of the message is looked for, which leaves the details of the assertion free
    // to change.
    EXPECT_NE(raised<parenlib::Conv::Of_sexp_error>([] {
                  Zone::t_of_sexp(atom("UTC+25"));
              }).find("Time.Zone.t_of_sexp: (Assert_failure"),
              std::string::npos);
}

TEST(Zone, LocaltimeZoneCannotBeSerialized) {
    // The zone is named /etc/localtime but filled from the UTC file, so the refusal to serialize
    // hangs on the name and not on the contents.
    Zone::t local = Zone::input_tz_file("/etc/localtime", "/usr/share/zoneinfo/UTC");
    EXPECT_EQ(raised<parenlib::Failure>([&] { Zone::sexp_of_t(local); }),
              "the Zone.t returned from Zone.machine_zone cannot be serialized");
}

TEST(Zone, MachineZoneFromTz) {
    {
        scoped_tz tz("nyc");
        EXPECT_EQ(Zone::name(Zone::machine_zone({.refresh = true})), "America/New_York");
        setenv("TZ", "Europe/London", 1);
        // Cached until a refresh.
        EXPECT_EQ(Zone::name(Zone::machine_zone()), "America/New_York");
        EXPECT_EQ(Zone::name(Zone::machine_zone({.refresh = true})), "Europe/London");
    }
    {
        // A leading colon, the POSIX way of marking a zone name in TZ, is dropped before the
        // lookup.
        scoped_tz tz(":Asia/Kolkata");
        EXPECT_EQ(Zone::name(Zone::machine_zone({.refresh = true})), "Asia/Kolkata");
    }
    {
        // An empty TZ means UTC, unlike an unset one, which the next test covers.
        scoped_tz tz("");
        EXPECT_TRUE(Zone::machine_zone({.refresh = true}).same_zone(Zone::utc()));
    }
    {
        // An unknown name raises an error; it does not fall back to another zone.
        scoped_tz tz("No/Such_zone");
        EXPECT_EQ(raised<Zone::Unknown_zone>([] { Zone::machine_zone({.refresh = true}); }),
                  "No/Such_zone");
    }
}

TEST(Zone, MachineZoneFromLocaltimeMatchesTheDatabase) {
    scoped_tz tz(nullptr);
    Zone::t z = Zone::machine_zone({.refresh = true});
    Zone::t local = Zone::input_tz_file("/etc/localtime", "/etc/localtime");
    // The machine zone must hold the same file contents as /etc/localtime yet carry a database
    // name, which is what lets it be serialized.
    EXPECT_EQ(z->file_info, local->file_info);
    EXPECT_NE(Zone::name(z), "/etc/localtime");
    EXPECT_EQ(Zone::sexp_of_t(z), atom(Zone::name(z)));
}

// ---- The conversion checked against the system's own zone tools ----

struct reference_point {
    double instant;  // UTC seconds
    // Seconds to add to UTC to get local time, so negative west of Greenwich.
    double utc_off;
    // Compared only for points from `zdump`; `date_points` has no such information and stores
    // false.
    bool is_dst;
    std::string abbrv;
    std::string local;  // YYYY-MM-DD HH:MM:SS on the zone's wall clock
};

// Returns the command's standard output. Failures are recorded as test failures and not thrown, so
// the caller may get partial or empty text.
std::string run(const std::string& command) {
    FILE* p = popen(command.c_str(), "r");
    EXPECT_NE(p, nullptr) << command;
    std::string out;
    char buf[4096];
    size_t n;
    while (p != nullptr && (n = fread(buf, 1, sizeof buf, p)) > 0) {
        out.append(buf, n);
    }
    // Also waits for the shell to finish. For a pipeline the status is normally that of its last
    // command; a pipe that did not open counts as -1.
    EXPECT_EQ(p == nullptr ? -1 : pclose(p), 0) << command;
    return out;
}

// Counts from 0, as the `tm` month does, so callers that print a month add 1.
int64_t month_number(const std::string& name) {
    static const char* names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i) {
        if (name == names[i]) {
            return i;
        }
    }
    ADD_FAILURE() << name;
    return 0;
}

// zdump's lines "ZONE  Www Mmm dd hh:mm:ss yyyy UT = ... ABBR isdst=D gmtoff=O", one on each
// side of every transition between 1970 and 2037.
std::vector<reference_point> zdump_points(const std::string& zone) {
    std::vector<reference_point> out;
    std::istringstream lines(run("zdump -v -c 1970,2038 " + zone));
    std::string line;
    while (std::getline(lines, line)) {
        // Lines without this field carry no local reading to compare.
        if (line.find("isdst=") == std::string::npos) {
            continue;
        }
        std::istringstream in(line);
        std::string name, wday, mon, hms, ut, eq, wday2, mon2, day2, hms2, year2, abbrv, dst, off;
        int64_t day, year;
        in >> name >> wday >> mon >> day >> hms >> year >> ut >> eq >> wday2 >> mon2 >> day2 >>
            hms2 >> year2 >> abbrv >> dst >> off;
        // Built from the UT half of the line: "Mar 10 06:59:59 2024" gives second 59, minute 59,
        // hour 6, day 10, month 2 and year 124.
        Plinth_unix::tm tm{std::stoi(hms.substr(6, 2)),
                           std::stoi(hms.substr(3, 2)),
                           std::stoi(hms.substr(0, 2)),
                           day,
                           month_number(mon),
                           year - 1900,
                           0,
                           0,
                           false};
        // `zdump` does not zero-pad the day, so it is parsed and printed again to match the layout
        // of `to_localized_string`.
        const std::string local = parenlib::format("%s-%02d-%02d %s", year2, month_number(mon2) + 1,
                                                   std::stoi(day2), hms2);
        // Skips the seven characters of "gmtoff=", so "gmtoff=-18000" yields -18000.
        out.push_back(
            {Plinth_unix::timegm(tm), std::stod(off.substr(7)), dst == "isdst=1", abbrv, local});
    }
    return out;
}

// The date tool's offset and abbreviation at noon UTC on the 15th of January and July of
// every year from 1970 to 2037, read in one run.
std::vector<reference_point> date_points(const std::string& zone) {
    std::string instants;
    std::vector<double> times;
    for (int64_t y = 1970; y <= 2037; ++y) {
        for (int64_t m : {0, 6}) {
            double t = Plinth_unix::timegm({0, 0, 12, 15, m, y - 1900, 0, 0, false});
            times.push_back(t);
            // The shell receives a backslash and an n, which its `printf` turns into a line break,
            // giving `date` one "@seconds" entry per line.
            instants += "@" + std::to_string(static_cast<int64_t>(t)) + "\\n";
        }
    }
    std::istringstream lines(
        run("printf '" + instants + "' | TZ=" + zone + " date -f - '+%z %Z %Y-%m-%d_%H:%M:%S'"));
    std::vector<reference_point> out;
    std::string z, abbrv, local;
    // Output comes in input order, so each line is paired with its instant by position.
    for (double t : times) {
        lines >> z >> abbrv >> local;
        // The underscore in the `date` format kept the reading a single word for `>>`; here it
        // becomes the space that the expected text has.
        local[10] = ' ';
        // The sign is applied to hours and minutes together: "-0330" gives -(3 * 3600 + 30 * 60) =
        // -12600. Taking it from the hours alone would lose it for "-0030".
        int64_t sign = z[0] == '-' ? -1 : 1;
        double off = static_cast<double>(
            sign * (std::stoi(z.substr(1, 2)) * 3600 + std::stoi(z.substr(3, 2)) * 60));
        out.push_back({t, off, false, abbrv, local});
    }
    return out;
}

class ZoneAgainstSystemTools : public testing::TestWithParam<const char*> {};

TEST_P(ZoneAgainstSystemTools, EveryTransitionFrom1970To2037) {
    Zone::t z = Zone::find_exn(GetParam());
    std::vector<reference_point> points = zdump_points(GetParam());
    for (const reference_point& p : points) {
        SCOPED_TRACE(testing::Message() << GetParam() << " at " << p.instant);
        const Zone::Regime::t& r = Zone::find_local_regime(z, Zone::view::UTC, p.instant);
        EXPECT_EQ(r.utc_off, p.utc_off);
        EXPECT_EQ(r.is_dst, p.is_dst);
        EXPECT_EQ(r.abbrv, p.abbrv);
        double local = Zone::shift_epoch_time(z, Zone::view::UTC, p.instant);
        EXPECT_EQ(local, p.instant + p.utc_off);
        // A wall-clock reading that occurs once converts back to the same instant.
        int readings = 0;
        // Counts the regimes whose half-open span, moved to the wall clock, holds this reading. In
        // New York 01:30 on the autumn change day lies in both the summer and winter spans and
        // counts 2; a zone without transitions counts 0.
        for (const Zone::Transition::t& x : z->transitions) {
            readings +=
                x.start_time + x.regime.utc_off <= local && local < x.end_time + x.regime.utc_off;
        }
        if (readings == 1) {
            EXPECT_EQ(Zone::shift_epoch_time(z, Zone::view::Local, local), p.instant);
        }
        // The first 19 characters are the date and time down to the second; whatever follows is
        // not compared.
        EXPECT_EQ(Time::to_localized_string(p.instant, z).substr(0, 19), p.local);
    }
    for (const reference_point& p : date_points(GetParam())) {
        SCOPED_TRACE(testing::Message() << GetParam() << " at " << p.instant);
        const Zone::Regime::t& r = Zone::find_local_regime(z, Zone::view::UTC, p.instant);
        EXPECT_EQ(r.utc_off, p.utc_off);
        EXPECT_EQ(r.abbrv, p.abbrv);
        double local = p.instant + p.utc_off;
        // Needs no count of readings, since noon UTC in mid-January and mid-July lies well away
        // from these zones' clock changes.
        EXPECT_EQ(Zone::shift_epoch_time(z, Zone::view::Local, local), p.instant);
        // The time module's reading of the instant on the zone's wall clock, and back.
        EXPECT_EQ(Time::to_localized_string(p.instant, z).substr(0, 19), p.local);
        auto [date, ofday] = Time::to_date_ofday(p.instant, z);
        EXPECT_EQ(Time::of_date_ofday(z, date, ofday), p.instant);
    }
    std::string name = GetParam();
    // Guards against an empty or unparsed `zdump` result, with which the first loop would pass
    // without checking anything. The two exempt zones have too few transitions in these years to
    // reach the limit.
    if (name != "UTC" && name != "Asia/Kolkata") {
        EXPECT_GT(points.size(), 10u);
    }
}

// Several zones have offsets that are not whole hours: Kolkata is at 5:30, Chatham at 12:45 in
// winter, and Lord Howe shifts by half an hour.
INSTANTIATE_TEST_SUITE_P(Zone, ZoneAgainstSystemTools,
                         testing::Values("America/New_York", "Europe/London", "Australia/Lord_Howe",
                                         "Asia/Kolkata", "Pacific/Chatham", "UTC"),
                         [](const auto& info) {
                             std::string n = info.param;
                             for (char& c : n) {
                                 // Test names may hold only letters, digits and underscores, so
                                 // "America/New_York" becomes "America_New_York". The cast matters
                                 // because `isalnum` is undefined for negative values.
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return n;
                         });

}  // namespace
}  // namespace plinth
