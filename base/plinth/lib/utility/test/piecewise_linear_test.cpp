/*
 * Tests piecewise linear functions given by lists of knots, each a key and a value. They cover
 * evaluation between, on and outside the knots, the messages for knots that are refused, and round
 * trips through the text and binary forms. Most cases build their function through pl_float, which
 * reports the error if creation fails.
 */
#include "base/plinth/lib/utility/piecewise_linear.hpp"

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/reader.hpp"

namespace {

namespace PL = plinth::Piecewise_linear;
using fknots = PL::Float::knots;
constexpr double pl_nan = std::numeric_limits<double>::quiet_NaN();

PL::t pl_float(const fknots& ks) {
    auto r = PL::Float::create(ks);
    EXPECT_TRUE(r.is_ok()) << (r.is_ok() ? "" : r.error_value());
    return r.ok_value();
}

TEST(Piecewise_linear, get) {
    struct row {
        fknots knots;
        double key;
        double want;
    };
    const fknots line = {{0, 0}, {10, 100}};
    // Two knots share the key 1, which makes a jump. At 1 itself the first of them counts and
    // gives 5, while 1.5 lies between 9 and 10 and gives 9.5.
    const fknots step = {{0, 0}, {1, 5}, {1, 9}, {2, 10}};
    // A single knot gives a constant function, and keys beyond either end take the value of the
    // nearest knot: the line gives 0 at -1 and 100 at 1000.
    const std::vector<row> rows = {
        {{{3, 7}}, -1e300, 7}, {{{3, 7}}, 3, 7}, {{{3, 7}}, 1e300, 7}, {line, 5, 50},
        {line, -1, 0},         {line, 0, 0},     {line, 10, 100},      {line, 1000, 100},
        {step, 1, 5},          {step, 1.5, 9.5}, {step, 0.5, 2.5},     {step, 3, 10},
    };
    for (const row& r : rows) {
        EXPECT_DOUBLE_EQ(PL::Float::get(pl_float(r.knots), r.key), r.want) << r.key;
    }
    EXPECT_EQ(plinth::test::message_of<parenlib::Invalid_argument>(
                  [&] { PL::Float::get(pl_float(line), pl_nan); }),
              "Piecewise_linear.get on nan");
    const auto ints = PL::Int::create({{0, 0}, {4, 1}}).ok_value();
    // Halfway from 0 to 4 gives 0.5, so integer keys must not lead to integer division.
    EXPECT_DOUBLE_EQ(PL::Int::get(ints, 2), 0.5);
    EXPECT_EQ(PL::Int::to_knots(ints), (PL::Int::knots{{0, 0}, {4, 1}}));
}

TEST(Piecewise_linear, create_and_text_form) {
    struct row {
        fknots knots;
        const char* error;
    };
    // The order is checked before nan: a nan key after 1 is reported as unsorted, while two nan
    // keys pass as ordered and are caught by the nan check. Equal keys are allowed.
    const std::vector<row> rows = {
        {{}, "no knots given"},
        {{{2, 0}, {1, 0}}, "knots are unsorted"},
        {{{1, pl_nan}}, "knots contain nan"},
        {{{1, 0}, {pl_nan, 0}}, "knots are unsorted"},
        {{{pl_nan, 0}, {pl_nan, 1}}, "knots contain nan"},
        {{{1, 0}, {1, 2}}, ""},
    };
    for (const row& r : rows) {
        const auto got = PL::Float::create(r.knots);
        EXPECT_EQ(got.is_ok() ? std::string() : got.error_value(), r.error);
    }
    const auto read = [](const char* text) {
        return plinth::test::of_sexp_message(
            [&] { PL::Float::t_of_sexp(parenlib::Sexp::of_string(text)); });
    };
    EXPECT_EQ(read("((0 1) (1 2 3))"),
              "piecewise_linear.Make.knots_of_sexp: tuple of size 2 expected");
    EXPECT_EQ(read("((1 0) (0 1))"), "knots are unsorted");
    EXPECT_EQ(read("()"), "no knots given");
    EXPECT_EQ(read("x"), "list_of_sexp: list needed");
    const PL::t f = pl_float({{0, 1}, {1.5, 2}});
    EXPECT_EQ(PL::Float::sexp_of_t(f), parenlib::Sexp::of_string("((0 1) (1.5 2))"));
    EXPECT_EQ(PL::Float::t_of_sexp(PL::Float::sexp_of_t(f)), f);
}

TEST(Piecewise_linear, binary_form) {
    using bin = PL::Float::Bin_io;
    const PL::t f = pl_float({{0, 1}, {2, 3}});
    // One byte for the number of knots, then key and value of each as 8 bytes, 33 bytes in all.
    bin_test::Bytes want = {0x02};
    for (double x : {0.0, 1.0, 2.0, 3.0}) {
        const auto* p = reinterpret_cast<const uint8_t*>(&x);
        want.insert(want.end(), p, p + 8);
    }
    EXPECT_EQ(bin_test::dump<bin>(f), want);
    EXPECT_EQ(bin_test::load<bin>(want), f);
    // Reading accepts zero knots, which create refuses, so get needs an error of its own for them.
    const PL::t none = bin_test::load<bin>({0x00});
    EXPECT_TRUE(none.knots.empty());
    EXPECT_EQ(plinth::test::message_of<parenlib::Failure>([&] { PL::Float::get(none, 1.0); }),
              "Bug in Piecewise_linear.get");
}

}  // namespace
