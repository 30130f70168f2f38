#include "domain/init.hpp"

#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/pretty_printer.hpp"
#include "base/plinth/lib/time/zone.hpp"
#include "domain/market/location.hpp"
#include "domain/market/test/domain_scratch_dir.hpp"

namespace {

namespace Default = tolvar::Location::Default;

// Children re-run this binary, whose `main` initialises the library under the environment
// set here: the default site table is the first thing each child reads.
class DomainInitDeathTest : public tolvar::test::Scratch_dir {
protected:
    void SetUp() override {
        Scratch_dir::SetUp();
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        setenv("TOLVAR_LOCATION_SEXP", table().c_str(), 1);
        setenv("TZ", path("no-such-zone").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("TOLVAR_LOCATION_SEXP");
        unsetenv("TZ");
        Scratch_dir::TearDown();
    }
    std::string table() const { return path("sites.sexp"); }
    void write_table() const {
        std::ofstream(table())
            << "((abbrev nyc) (ip_prefix 10.1.) (timezone America/New_York) (kind Office))\n"
               "((abbrev ldn) (ip_prefix 10.2.) (timezone Europe/London) (kind Office))\n";
    }
};

bool domain_init_raises(void (*f)()) {
    try {
        f();
    } catch (const std::exception&) {
        return true;
    }
    return false;
}

// Start-up read neither the missing table nor the missing zone: no zone was loaded, the
// machine zone fails only when asked for, and the table written after start-up loads on
// first use.
TEST_F(DomainInitDeathTest, StartUpReadsNoFile) {
    EXPECT_EXIT(
        {
            tolvar::init();
            const bool no_zone = plinth::Zone::initialized_zones().empty() &&
                                 domain_init_raises([] { plinth::Zone::machine_zone(); });
            write_table();
            const bool ok = no_zone && Default::all_locations().size() == 2 &&
                            tolvar::Location::abbrev(Default::ldn()) == "ldn" &&
                            Default::locations_rex() == "(nyc|ldn)" &&
                            domain_init_raises([] { Default::hkg(); });
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A failed first load is remembered, even after the file appears.
TEST_F(DomainInitDeathTest, FailedTableIsRemembered) {
    EXPECT_EXIT(
        {
            const bool first = domain_init_raises([] { Default::all_locations(); });
            write_table();
            const bool later = domain_init_raises([] { Default::all_locations(); }) &&
                               domain_init_raises([] { Default::nyc(); });
            std::exit(first && later ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The test binary's `main` has initialised the library: the domain's printer names were
// registered unit by unit, in the package's order.
TEST(DomainInit, PrinterNamesInUnitOrder) {
    std::vector<std::string> names;
    for (const std::string& n : plinth::Pretty_printer::all()) {
        if (n.starts_with("Tolvar.")) {
            names.insert(names.begin(), n);
        }
    }
    const std::vector<std::string> expected = {
        "Tolvar.Mfloat.pp",
        "Tolvar.Arb_id.pp",
        "Tolvar.Symbol.Reuters.pp",
        "Tolvar.Symbol.Activ.pp",
        "Tolvar.Symbol.Feedos.pp",
        "Tolvar.Symbol.Trading.pp",
        "Tolvar.Symbol.Position.pp",
        "Tolvar.Symbol.Ouch_pricing.pp",
        "Tolvar.Symbol.Exegy.pp",
        "Tolvar.Symbol.Route.pp",
        "Tolvar.Symbol.Mama.pp",
        "Tolvar.Instrument.pp",
        "Tolvar.Order_id.pp",
        "Tolvar.Position_scope.pp",
        "Tolvar.Qf_intf.Config.Password.pp",
        "Tolvar.Rstats.pp",
    };
    EXPECT_EQ(names, expected);
}

}  // namespace
