/*
 * Exercises the converters through the names that the Std umbrella gives them, checking that each
 * alias reaches the reader or writer it should. Values are built with A for atoms and L for lists,
 * converted, and compared as trees or as machine-form text. Failed conversions go through
 * catch_conv, whose result exposes the message and the offending S-expression.
 */
#include "base/sexp/std.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/sexp/core/test/conv_test_util.hpp"

namespace {

using parenlib::Sexp::to_string_mach;
using parenlib::test::A;
using parenlib::test::catch_conv;
using parenlib::test::L;
namespace Std = parenlib::Std;

// Reads `s` with a module's reader and writes the value back with its writer.
template <auto t_of_sexp, auto sexp_of_t>
std::string std_round_trip(const parenlib::Sexp::t& s) {
    // Both converters are template arguments, so every instantiation has the same plain function
    // type and fits in one table. A reader's exception passes straight through to the caller.
    return to_string_mach(sexp_of_t(t_of_sexp(s)));
}

TEST(SexpStd, NumberModulesRoundTripAndReportTheirReader) {
    struct row {
        std::string (*round_trip)(const parenlib::Sexp::t&);
        const char* text;
        const char* written;
        const char* list_error;
    };
    // The last two rows are written differently from how they are read: 6/-4 is reduced by 2 and
    // its sign moves to the numerator, giving -3/2, and 4/2 becomes the integer 2.
    const row rows[] = {
        {std_round_trip<Std::Big_int::t_of_sexp, Std::Big_int::sexp_of_t>,
         "-123456789012345678901234567890", "-123456789012345678901234567890",
         "big_int_of_sexp: atom needed"},
        {std_round_trip<Std::Nat::t_of_sexp, Std::Nat::sexp_of_t>, "98765432109876543210",
         "98765432109876543210", "nat_of_sexp: atom needed"},
        {std_round_trip<Std::Ratio::t_of_sexp, Std::Ratio::sexp_of_t>, "6/-4", "-3/2",
         "ratio_of_sexp: atom needed"},
        {std_round_trip<Std::Num::t_of_sexp, Std::Num::sexp_of_t>, "4/2", "2",
         "num_of_sexp: atom needed"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(r.round_trip(A(r.text)), r.written);
        // An empty list is not an atom, so each reader must refuse it under its own name.
        EXPECT_EQ(catch_conv([&] { r.round_trip(L({})); }).message, r.list_error);
    }
}

TEST(SexpStd, HashtblKeepsEveryBinding) {
    auto h = Std::Hashtbl::t_of_sexp(Std::string_of_sexp, Std::int_of_sexp,
                                     L({L({A("a"), A("1")}), L({A("a"), A("2")})}));
    // The binding read last comes first, so {2, 1} stands for 2 on top of the older 1.
    Std::Hashtbl::t<std::string, int64_t> expected{{"a", {2, 1}}};
    EXPECT_EQ(h, expected);
    // Written as it was read, so it reads back with the same binding on top.
    EXPECT_EQ(to_string_mach(Std::Hashtbl::sexp_of_t(Std::sexp_of_string, Std::sexp_of_int, h)),
              "((a 1)(a 2))");
    EXPECT_EQ(catch_conv([] {
                  Std::Hashtbl::t_of_sexp(Std::string_of_sexp, Std::int_of_sexp, A("a"));
              }).message,
              "hashtbl_of_sexp: list needed");
}

TEST(SexpStd, LazyWriterForcesOnceAndLetsTheFailureOut) {
    int runs = 0;
    auto seven = Std::Lazy::lazy_from_fun([&runs] {
        ++runs;
        return int64_t{7};
    });
    // Creating the lazy value must not run the function.
    EXPECT_FALSE(Std::Lazy::lazy_is_val(seven));
    EXPECT_EQ(Std::sexp_of_lazy_t(Std::sexp_of_int, seven), A("7"));
    EXPECT_EQ(Std::Lazy::sexp_of_t(Std::sexp_of_int, seven), A("7"));
    // Two writers have forced the same value by now, yet the function ran once.
    EXPECT_EQ(runs, 1);

    auto failing = Std::Lazy::lazy_from_fun([&runs]() -> int64_t {
        ++runs;
        throw parenlib::Failure("lazy failure");
    });
    // The counter stands at 1 here. Forcing twice must raise the same failure twice but run the
    // function only once, which brings it to 2.
    for (int i = 0; i < 2; ++i) {
        try {
            Std::sexp_of_lazy_t(Std::sexp_of_int, failing);
            ADD_FAILURE();
        } catch (const parenlib::Failure& e) {
            EXPECT_EQ(e.message(), "lazy failure");
        }
    }
    EXPECT_EQ(runs, 2);

    // The optional gives the lambda a variable to refer to before the lazy value exists. It is
    // dereferenced only when forced, and then asks for the value still being computed, which must
    // raise Undefined.
    std::optional<Std::Lazy::t<int64_t>> self;
    self = Std::Lazy::lazy_from_fun([&self] { return Std::Lazy::force_val(*self); });
    EXPECT_THROW(Std::sexp_of_lazy_t(Std::sexp_of_int, *self), parenlib::Lazy::Undefined);
}

TEST(SexpStd, LazyReaderGivesAComputedValueOrTheElementError) {
    auto read = Std::lazy_t_of_sexp(Std::int_of_sexp, A("12"));
    // The element is converted while reading, so the result is already computed and a bad element
    // fails here, not at a later force.
    EXPECT_TRUE(Std::Lazy::lazy_is_val(read));
    EXPECT_EQ(Std::Lazy::force_val(read), 12);
    EXPECT_EQ(Std::Lazy::force_val(Std::Lazy::t_of_sexp(Std::string_of_sexp, A("s"))), "s");

    const parenlib::test::conv_failure bad =
        catch_conv([] { Std::lazy_t_of_sexp(Std::int_of_sexp, L({A("1")})); });
    EXPECT_EQ(bad.message, "int_of_sexp: atom needed");
    // The error carries the list handed to the element reader, not the atom inside it.
    EXPECT_EQ(bad.sexp, L({A("1")}));
}

TEST(SexpStd, GathersTheBaseConverters) {
    const std::vector<std::optional<int64_t>> v{1, std::nullopt};
    auto opt = [](const std::optional<int64_t>& o) {
        return Std::sexp_of_option(Std::sexp_of_int, o);
    };
    // A present value is written as a one-element list and a missing one as (), with no blank
    // between the two lists.
    EXPECT_EQ(to_string_mach(Std::sexp_of_list(opt, v)), "((1)())");
    EXPECT_EQ(to_string_mach(Std::sexp_of_array(Std::sexp_of_int, std::vector<int64_t>{1, 2})),
              "(1 2)");
    auto cell = Std::ref_of_sexp(Std::char_of_sexp, A("c"));
    *cell = 'd';
    // The writer must show the cell's current content, not the c it was read from.
    EXPECT_EQ(Std::sexp_of_ref(Std::sexp_of_char, cell), A("d"));
    EXPECT_EQ(Std::sexp_of_exn(parenlib::Failure("x")), L({A("Failure"), A("x")}));
    EXPECT_EQ(catch_conv([] { Std::unit_of_sexp(A("a")); }).message,
              "unit_of_sexp: empty list needed");
}

}  // namespace
