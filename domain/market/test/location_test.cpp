/*
 * Loads a small table of sites from a scratch file and checks how it is read and searched. The
 * table has irregular entries on purpose, so one fixture serves the lenient reader, the duplicate
 * handling and the lookups that fail late. Sites are found by abbreviation, address prefix, AD
 * name or host name, and the last test combines host name and address to place a machine. The
 * plain lookups return an empty optional when nothing matches, and the _exn forms throw with a
 * message naming the function.
 */
#include "domain/market/location.hpp"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/reader.hpp"
#include "domain/market/test/domain_scratch_dir.hpp"

namespace {

namespace Location = tolvar::Location;

// The second record has an unknown field, a stray atom and an empty list, which the loader must
// skip. The third repeats the abbreviation nyc, names a zone that does not exist and spells its
// kind in lower case, and must still load.
const char* const location_table =
    "((abbrev nyc) (ip_prefix 10.1.) (ad_name NYC-AD) (timezone America/New_York) (kind Office))\n"
    "((abbrev ldn) (ip_prefix 10.2.) (timezone Europe/London) (floor 3) stray ()\n"
    "  (kind (Colo_managed_by nyc)))\n"
    "((abbrev nyc) (ip_prefix 10.9.) (timezone Nowhere/Zone) (kind office))\n";

class LocationTable : public tolvar::test::Scratch_dir {
protected:
    std::vector<Location::t> sites() {
        const std::string file = path("locations.sexp");
        // The stream is a temporary, so the file is closed and its content written out before the
        // load on the next line.
        std::ofstream(file) << location_table;
        return Location::Default::load_exn(file);
    }
};

TEST_F(LocationTable, LenientReading) {
    const std::vector<Location::t> s = sites();
    ASSERT_EQ(s.size(), 3U);
    // The pattern lists the sites in file order and keeps the repeated nyc.
    EXPECT_EQ(Location::locations_rex(s), "(nyc|ldn|nyc)");
    EXPECT_EQ(Location::ad_name(s[1]), std::nullopt);
    EXPECT_TRUE(Location::is_colo(s[1]));
    EXPECT_FALSE(Location::is_colo(s[0]));
    // Neither the skipped items nor the absent ad_name appear when the site is written back.
    EXPECT_EQ(plinth::test::mach(Location::sexp_of_t(s[1])),
              "((abbrev ldn)(ip_prefix 10.2.)(timezone Europe/London)(kind(Colo_managed_by nyc)))");
    // The strict reader refuses the extra field that the lenient one dropped.
    const parenlib::Sexp::t with_floor = parenlib::Sexp::of_string(
        "((abbrev ldn) (ip_prefix 10.2.) (timezone Europe/London) (kind Office) (floor 3))");
    EXPECT_EQ(Location::abbrev(Location::internal_t_of_sexp(with_floor)), "ldn");
    EXPECT_EQ(plinth::test::of_sexp_message([&] { Location::t_of_sexp(with_floor); }),
              "location.t_of_sexp: extra fields: floor");
    // The abbreviation is kept as text; only its identifier form is refused.
    const Location::t piped = Location::internal_t_of_sexp(parenlib::Sexp::of_string(
        "((abbrev |dn) (ip_prefix 10.3.) (timezone Europe/London) (kind Office))"));
    EXPECT_EQ(Location::abbrev(piped), "|dn");
    EXPECT_EQ(
        plinth::test::message_of<parenlib::Invalid_argument>([&] { Location::to_abbrev(piped); }),
        "Identifier contains a pipe '|'");
    // An empty file is a valid table without sites, while a missing one is an error, returned by
    // load as a value and not thrown.
    std::ofstream(path("empty.sexp")) << "";
    EXPECT_EQ(Location::Default::load_exn(path("empty.sexp")).size(), 0U);
    EXPECT_TRUE(Location::Default::load(path("missing.sexp")).is_error());
}

TEST_F(LocationTable, ReadingErrors) {
    // A bare atom is reported as a Failure, not as the conversion error that the cases below
    // expect.
    EXPECT_EQ(plinth::test::message_of<parenlib::Failure>(
                  [] { Location::internal_t_of_sexp(parenlib::Sexp::atom("foo")); }),
              "while parsing foo: unexpected toplevel atom 'foo'");
    struct error_case {
        std::string text;
        std::string message;
    };
    // Lenient reading forgives extra fields only: a missing or repeated field and an unknown kind
    // are still refused. The managing site inside Colo_managed_by is checked as an identifier at
    // once, so an empty one fails here.
    const std::vector<error_case> cases = {
        {"((abbrev nyc) (timezone x) (kind Office))",
         "location.t_of_sexp: the following record elements were undefined: ip_prefix"},
        {"((abbrev nyc) (abbrev ldn) (ip_prefix 1) (timezone x) (kind Office))",
         "location.t_of_sexp: duplicate fields: abbrev"},
        {"((abbrev nyc) (ip_prefix 1) (timezone x) (kind Shop))",
         "location.Kind.t_of_sexp: unexpected sum tag"},
        {"((abbrev nyc) (ip_prefix 1) (timezone x) (kind (Colo_managed_by \"\")))",
         "Attempt to use empty identifier"},
    };
    for (const error_case& c : cases) {
        EXPECT_EQ(plinth::test::of_sexp_message(
                      [&] { Location::internal_t_of_sexp(parenlib::Sexp::of_string(c.text)); }),
                  c.message)
            << c.text;
    }
    const std::string file = path("bad.sexp");
    // The first record is good, but the stray atom after it makes the whole load fail; no partial
    // table is returned.
    std::ofstream(file) << "((abbrev nyc) (ip_prefix 10.1.) (timezone x) (kind Office))\nfoo\n";
    EXPECT_TRUE(Location::Default::load(file).is_error());
}

TEST_F(LocationTable, Lookups) {
    const std::vector<Location::t> s = sites();
    // Shows the prefix beside the abbreviation, because two sites are called nyc and only 10.1. or
    // 10.9. tells which was found.
    const auto abbrev_of = [](const std::optional<Location::t>& x) {
        return x ? Location::abbrev(*x) + "/" + Location::ip_prefix(*x) : std::string("none");
    };
    struct lookup_case {
        std::string name;
        std::optional<Location::t> found;
        std::string expected;
    };
    const std::vector<lookup_case> cases = {
        {"abbrev nyc is the first", Location::of_abbrev(s, Location::Abbrev::of_string("nyc")),
         "nyc/10.1."},
        {"abbrev case counts", Location::of_abbrev(s, Location::Abbrev::of_string("NYC")), "none"},
        {"ip 10.2.3.4", Location::of_ip(s, "10.2.3.4"), "ldn/10.2."},
        {"ip 10.10.0.1", Location::of_ip(s, "10.10.0.1"), "none"},
        {"ad name", Location::of_ad_name(s, "NYC-AD"), "nyc/10.1."},
        {"host ldn-17", Location::of_hostname(s, "ldn-17"), "ldn/10.2."},
        {"host without hyphen", Location::of_hostname(s, "ldn17"), "none"},
        {"host of unknown site", Location::of_hostname(s, "sfo-1"), "none"},
    };
    for (const lookup_case& c : cases) {
        EXPECT_EQ(abbrev_of(c.found), c.expected) << c.name;
    }
    // These two sites differ in prefix, AD name and timezone and still count as equal, so equality
    // must not be used to tell such records apart.
    EXPECT_TRUE(Location::equal(s[0], s[2]));
    // An empty part before the hyphen is not a plain miss: it throws from the identifier check.
    EXPECT_EQ(plinth::test::message_of<parenlib::Invalid_argument>(
                  [&] { Location::of_hostname(s, "-17"); }),
              "Attempt to use empty identifier");
    EXPECT_EQ(plinth::test::message_of<parenlib::Failure>(
                  [&] { Location::of_abbrev_exn(s, Location::Abbrev::of_string("hkg")); }),
              "Location.Default.of_abbrev_exn: hkg");
    EXPECT_EQ(
        plinth::test::message_of<parenlib::Failure>([&] { Location::of_ad_name_exn(s, "LDN-AD"); }),
        "Location.of_ad_name_exn: LDN-AD");
    EXPECT_EQ(Location::to_ad_name_exn(s[0]), "NYC-AD");
    EXPECT_EQ(plinth::test::message_of<parenlib::Failure>([&] { Location::to_ad_name_exn(s[1]); }),
              "Location.to_ad_name_exn");
    EXPECT_EQ(
        plinth::test::message_of<parenlib::Failure>([&] { Location::to_ad_site_name_exn(s[1]); }),
        "Location.to_ad_site_name_exn");
    // The unknown zone did not stop the load; it shows only when the zone is asked for.
    EXPECT_FALSE(Location::timezone(s[2]).has_value());
    EXPECT_ANY_THROW(Location::timezone_exn(s[2]));
    // The host leads to the first nyc record, whose zone is valid, so the bad zone of the second
    // is not reached.
    const std::optional<plinth::Zone::t> nyc = Location::timezone_of_hostname(s, "nyc-9");
    ASSERT_TRUE(nyc.has_value());
    EXPECT_EQ(plinth::Zone::name(*nyc), "America/New_York");
    EXPECT_FALSE(Location::timezone_of_hostname(s, "sfo-9").has_value());
}

TEST_F(LocationTable, MachineSiteFromAnInjectedHostName) {
    const std::vector<Location::t> s = sites();
    int lookups = 0;
    // Stands in for the name service: it counts its calls and returns the name as the address.
    const auto resolver = [&](const std::string& host) {
        ++lookups;
        return host;  // the host names below are address literals
    };
    struct host_case {
        std::string hostname;
        std::string expected;
        int lookups;
    };
    const std::vector<host_case> cases = {
        {"ldn-box-3", "ldn", 0},  {"10.2.0.8", "ldn", 1},     {"sfo-1", "none", 1},
        {"-10.1.0.1", "none", 1}, {"192.168.0.1", "none", 1},
    };
    for (const host_case& c : cases) {
        lookups = 0;
        const std::optional<Location::t> x =
            Location::detail::location_of_host(s, c.hostname, resolver);
        EXPECT_EQ(x ? Location::abbrev(*x) : "none", c.expected) << c.hostname;
        EXPECT_EQ(lookups, c.lookups) << c.hostname;
    }
    // A resolver that throws must not break the caller: the machine simply has no known site.
    EXPECT_EQ(
        Location::detail::location_of_host(
            s, "host", [](const std::string&) -> std::string { throw parenlib::Failure("no"); }),
        std::nullopt);
}

}  // namespace
