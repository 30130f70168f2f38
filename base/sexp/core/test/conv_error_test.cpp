/*
 * Pins the exact message of each raiser in a table, and checks that the failure carries the very
 * node it was given. Every row holds a call that is run only in the loop, where a helper catches
 * the conversion failure and takes out its text and node. A separate test covers the signal for an
 * unmatched variant, which is an exception type of its own and is caught directly.
 */
#include "base/sexp/core/conv_error.hpp"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/test/conv_test_util.hpp"

namespace parenlib::Conv_error {
namespace {

using test::A;
using test::catch_conv;
using test::L;

TEST(ConvError, EveryRaiserHasItsExactText) {
    // One node serves all the rows; the calls capture it and the location by reference, so both
    // must outlive the loop.
    const Sexp::t s = L({A("a"), A("b")});
    struct row {
        const char* name;
        std::function<void()> raise;
        std::string message;
    };
    // The raisers add the suffix _of_sexp to this themselves. The row for
    // no_matching_variant_found passes the name with the suffix already on it, and it comes out
    // unchanged.
    const std::string loc = "common.Point.t";
    const row rows[] = {
        {"tuple_of_size_n_expected", [&] { tuple_of_size_n_expected(loc, 3, s); },
         "common.Point.t_of_sexp: tuple of size 3 expected"},
        {"stag_no_args", [&] { stag_no_args(loc, s); },
         "common.Point.t_of_sexp: sum tag does not take arguments"},
        {"stag_incorrect_n_args", [&] { stag_incorrect_n_args(loc, "a b\"", s); },
         "common.Point.t_of_sexp: sum tag \"a b\\\"\" has incorrect number of arguments"},
        {"stag_takes_args", [&] { stag_takes_args(loc, s); },
         "common.Point.t_of_sexp: sum tag must be a structured value"},
        {"nested_list_invalid_sum", [&] { nested_list_invalid_sum(loc, s); },
         "common.Point.t_of_sexp: a nested list is an invalid sum"},
        {"empty_list_invalid_sum", [&] { empty_list_invalid_sum(loc, s); },
         "common.Point.t_of_sexp: the empty list is an invalid sum"},
        {"unexpected_stag", [&] { unexpected_stag(loc, s); },
         "common.Point.t_of_sexp: unexpected sum tag"},
        {"record_only_pairs_expected", [&] { record_only_pairs_expected(loc, s); },
         "common.Point.t_of_sexp: record conversion: only pairs expected, their first element "
         "must be an atom"},
        {"record_superfluous_fields",
         [&] {
             // The names come out in the reverse of the order given, and the first argument
             // becomes the text before the colon.
             record_superfluous_fields("odd fields", loc, {"c", "b", "a"}, s);
         },
         "common.Point.t_of_sexp: odd fields: a b c"},
        {"record_duplicate_fields",
         [&] {
             record_duplicate_fields(loc, {"y", "x"}, s);
         },
         "common.Point.t_of_sexp: duplicate fields: x y"},
        {"record_extra_fields",
         [&] {
             // This pair tells reversing from sorting: w, z is printed as z w, where a sort would
             // leave w first.
             record_extra_fields(loc, {"w", "z"}, s);
         },
         "common.Point.t_of_sexp: extra fields: z w"},
        {"record_undefined_elements",
         [&] {
             // Only names paired with true count as undefined, so y is dropped. Unlike the field
             // lists above, these keep their order.
             record_undefined_elements(loc, s, {{true, "x"}, {false, "y"}, {true, "z"}});
         },
         "common.Point.t_of_sexp: the following record elements were undefined: x z"},
        {"record_list_instead_atom", [&] { record_list_instead_atom(loc, s); },
         "common.Point.t_of_sexp: list instead of atom for record expected"},
        {"record_poly_field_value", [&] { record_poly_field_value(loc, s); },
         "common.Point.t_of_sexp: cannot convert values of types resulting from polymorphic "
         "record fields"},
        {"no_matching_variant_found",
         [&] { no_matching_variant_found("common.Point.t_of_sexp", s); },
         "common.Point.t_of_sexp: no matching variant found"},
        {"ptag_no_args", [&] { ptag_no_args(loc, s); },
         "common.Point.t_of_sexp: polymorphic variant does not take arguments"},
        {"ptag_incorrect_n_args", [&] { ptag_incorrect_n_args(loc, "Tag", s); },
         "common.Point.t_of_sexp: polymorphic variant tag \"Tag\" has incorrect number of "
         "arguments"},
        {"ptag_takes_args", [&] { ptag_takes_args(loc, s); },
         "common.Point.t_of_sexp: polymorphic variant tag takes an argument"},
        {"nested_list_invalid_poly_var", [&] { nested_list_invalid_poly_var(loc, s); },
         "common.Point.t_of_sexp: a nested list is an invalid polymorphic variant"},
        {"empty_list_invalid_poly_var", [&] { empty_list_invalid_poly_var(loc, s); },
         "common.Point.t_of_sexp: the empty list is an invalid polymorphic variant"},
        {"silly_type", [&] { silly_type(loc, s); },
         "common.Point.t_of_sexp: trying to convert a silly type"},
        {"empty_type", [&] { empty_type(loc, s); },
         "common.Point.t_of_sexp: trying to convert an empty type"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        auto f = catch_conv(r.raise);
        // Stops the test here when nothing was raised, as the message and node would then be mere
        // defaults.
        ASSERT_TRUE(f.raised);
        EXPECT_EQ(f.message, r.message);
        // Compares identity, not content: an equal copy of the list would fail.
        EXPECT_TRUE(f.sexp.same_node(s));
    }
    // The helper that builds the list of names, called on its own: it skips the false entry and
    // joins the rest with a space.
    EXPECT_EQ(record_get_undefined_loop({{false, "a"}, {true, "b"}, {true, "c"}}), "b c");
}

// The handler names only the signal's own type, so a failure raised as Of_sexp_error would escape
// it and fail the test.
TEST(ConvError, NoVariantMatchIsASignalNotAConversionFailure) {
    const Sexp::t s = A("x");
    try {
        no_variant_match("m.t", s);
    } catch (const No_variant_match& e) {
        EXPECT_EQ(e.text(), "m.t_of_sexp");
        EXPECT_TRUE(e.sexp().same_node(s));
        // The printed form has the exception's name first, then the location with its suffix, then
        // the node.
        EXPECT_EQ(Sexp::to_string(Conv::sexp_of_exn(e)),
                  "(Conv_error.No_variant_match m.t_of_sexp x)");
        return;
    }
    // Reached only when the call returns without raising, since the handler leaves the test.
    ADD_FAILURE() << "no signal";
}

}  // namespace
}  // namespace parenlib::Conv_error
