#include "domain/market/mfloat.hpp"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/pretty_printer.hpp"
#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/reader.hpp"
#include "domain/market/mfloat_bin.hpp"
#include "domain/market/std_internal.hpp"

namespace {

namespace Mfloat = tolvar::Mfloat;

// Restores the process-wide mark switch.
struct mfloat_mark_off {
    mfloat_mark_off() { Mfloat::write_hash_mark = false; }
    ~mfloat_mark_off() { Mfloat::write_hash_mark = true; }
};

TEST(Mfloat, TextForms) {
    struct text_case {
        double value;
        std::string text;
    };
    for (const text_case& c : {text_case{1.5, "#1.5"}, text_case{2.0, "#2."},
                               text_case{1e20, "#1e+20"}, text_case{-0.25, "#-0.25"}}) {
        EXPECT_EQ(Mfloat::to_string(Mfloat::of_float(c.value)), c.text);
        EXPECT_EQ(Mfloat::of_string(c.text), Mfloat::of_float(c.value));
    }
    {
        mfloat_mark_off off;
        EXPECT_EQ(Mfloat::to_string(Mfloat::of_float(1.5)), "1.5");
    }
    EXPECT_EQ(Mfloat::of_string("1.5"), Mfloat::of_float(1.5));
    EXPECT_EQ(plinth::test::mach(Mfloat::sexp_of_t(Mfloat::of_float(2.0))), "#2.");
    EXPECT_EQ(Mfloat::t_of_sexp(parenlib::Sexp::atom("#2.")), Mfloat::of_float(2.0));
    EXPECT_TRUE(std::isnan(Mfloat::to_float(Mfloat::of_string("#nan"))));
    std::ostringstream out;
    Mfloat::pp(out, Mfloat::of_float(1.5));
    EXPECT_EQ(out.str(), "#1.5");
}

TEST(Mfloat, ReaderErrors) {
    EXPECT_EQ(plinth::test::raised([] { Mfloat::of_string("##1.5"); }),
              "(Invalid_argument\"Float.of_string #1.5\")");
    EXPECT_EQ(plinth::test::raised([] { Mfloat::of_string("#"); }),
              "(Invalid_argument\"Float.of_string \")");
    EXPECT_EQ(plinth::test::of_sexp_message(
                  [] { Mfloat::t_of_sexp(parenlib::Sexp::of_string("(#1.5)")); }),
              "Sexpable.Of_stringable.t_of_sexp expected an atom, but got a list");
}

TEST(Mfloat, ArithmeticAndBinaryForm) {
    using namespace tolvar::Std_internal;
    EXPECT_EQ(Mfloat::create(2.0, 3.0), Mfloat::of_float(6.0));
    EXPECT_EQ(Mfloat::of_float(7.0) / Mfloat::of_float(2.0), Mfloat::of_float(3.5));
    EXPECT_EQ(Mfloat::of_float(7.0) - Mfloat::of_float(2.0), Mfloat::of_float(5.0));
    EXPECT_EQ(Mfloat::of_float(7.0) + Mfloat::of_float(2.0), Mfloat::of_float(9.0));
    EXPECT_EQ(Mfloat::of_float(7.0) * Mfloat::of_float(2.0), Mfloat::of_float(14.0));
    EXPECT_EQ(Mfloat::abs(Mfloat::of_float(-2.0)), Mfloat::of_float(2.0));
    EXPECT_EQ(bp(25.0), 0.0025);
    const bin_test::Bytes bytes = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xf8, 0x3f};
    EXPECT_EQ(bin_test::dump<Mfloat::Bin_io>(Mfloat::of_float(1.5)), bytes);
    mfloat_mark_off off;
    EXPECT_EQ(bin_test::dump<Mfloat::Bin_io>(Mfloat::of_float(1.5)), bytes);
    EXPECT_EQ(bin_test::load<Mfloat::Bin_io>(bytes), Mfloat::of_float(1.5));
}

TEST(Mfloat, PrintersRegisteredAtStartUp) {
    const std::vector<std::string> all = plinth::Pretty_printer::all();
    for (const char* name : {"Tolvar.Mfloat.pp", "Tolvar.Arb_id.pp", "Tolvar.Order_id.pp"}) {
        EXPECT_EQ(std::count(all.begin(), all.end(), name), 1) << name;
    }
}

}  // namespace
