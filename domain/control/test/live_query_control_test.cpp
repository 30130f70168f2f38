/*
 * Checks every control command in its two forms, s-expression and bytes, and the reader's
 * refusals. The first test runs a table through writing, reading and size computation, comparing
 * each result with literal expected output, so a reordered constructor or a changed argument
 * layout shows up as a byte mismatch. The second covers lower-case-first names and the exact error
 * texts, including those raised by the readers of nested arguments such as targets and collector
 * settings.
 */
#include "domain/control/live_query_control.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"
#include "domain/control/live_query_control_bin.hpp"

namespace {

namespace C = tolvar::Live_query::Control_message;
namespace L = tolvar::Live_query::Increasable_limit;
using tolvar::Live_query::Gc_target::t;

TEST(Live_query_control, AllCommands) {
    // One counterparty name is shared by the rows that need one; its binary form is the length 2
    // and then the two characters.
    const auto f1 = tolvar::Friend_name::of_string("f1");
    struct row {
        C::t command;
        std::string sexp;
        bin_test::Bytes bytes;
    };
    // Rows follow the index byte, 0x00 to 0x11, and Increase_limit appears twice to cover a limit
    // without and with a legal entity. Arguments follow the index with no separator: in 0x11 0x02
    // 2 e 1 2 u 1 the 0x02 is the limit's index, then come two length-prefixed strings.
    // Configure_arb embeds a whole s-expression, where 1 starts a list followed by its item count
    // and 0 starts an atom followed by its length, so (any (nested x)) begins 1 2 0 3 a n y.
    const std::vector<row> rows = {
        {C::Deactivate_system{}, "Deactivate_system", {0x00}},
        {C::Permanent_deactivate_system{}, "Permanent_deactivate_system", {0x01}},
        {C::Activate_system{}, "Activate_system", {0x02}},
        {C::Deactivate_arbs{tolvar::Live_query::Target::System{}},
         "(Deactivate_arbs System)",
         {0x03, 0x0A}},
        {C::Activate_arbs{tolvar::Live_query::Target::All_arbs{}},
         "(Activate_arbs All_arbs)",
         {0x04, 0x00}},
        {C::Kill_arbs{tolvar::Live_query::Target::Everyone{}},
         "(Kill_arbs Everyone)",
         {0x05, 0x09}},
        {C::Create_arbs{tolvar::Live_query::Target::Ric_extension{"N"}},
         "(Create_arbs(Ric_extension N))",
         {0x06, 0x04, 1, 'N'}},
        {C::Configure_arb{tolvar::Arb_id::of_string("a1"),
                          parenlib::Sexp::of_string("(any (nested x))")},
         "(Configure_arb a1(any(nested x)))",
         {0x07, 2, 'a', '1', 1,   2,   0,   3,   'a', 'n', 'y', 1,
          2,    0, 6,   'n', 'e', 's', 't', 'e', 'd', 0,   1,   'x'}},
        {C::Shutdown{}, "Shutdown", {0x08}},
        {C::Deactivate_cpty{f1}, "(Deactivate_cpty f1)", {0x09, 2, 'f', '1'}},
        {C::Activate_cpty{f1}, "(Activate_cpty f1)", {0x0A, 2, 'f', '1'}},
        {C::Clear_not_out{7, "why"}, "(Clear_not_out 7 why)", {0x0B, 7, 3, 'w', 'h', 'y'}},
        {C::Clear_not_outs_for_cpty{f1, ""},
         "(Clear_not_outs_for_cpty f1\"\")",
         {0x0C, 2, 'f', '1', 0}},
        {C::Gc_set{t::Space_overhead, 120}, "(Gc_set Space_overhead 120)", {0x0D, 0x02, 0x78}},
        {C::Compact{}, "Compact", {0x0E}},
        {C::Restart_qf{}, "Restart_qf", {0x0F}},
        {C::Restart_news{}, "Restart_news", {0x10}},
        {C::Increase_limit{L::max_loss, tolvar::Username::of_string("ab")},
         "(Increase_limit Max_loss ab)",
         {0x11, 0x04, 0x02, 0x61, 0x62}},
        {C::Increase_limit{
             L::max_filled_dollars_by_legal_entity(tolvar::Legal_entity::of_string("e1")),
             tolvar::Username::of_string("u1")},
         "(Increase_limit(Max_filled_dollars_by_legal_entity e1)u1)",
         {0x11, 0x02, 2, 'e', '1', 2, 'u', '1'}},
    };
    // The tree is read back directly, so the printed text is checked only as output. The size
    // function is compared with the literal byte count because it must agree with what the writer
    // produces.
    for (const row& r : rows) {
        const parenlib::Sexp::t s = C::sexp_of_t(r.command);
        EXPECT_EQ(parenlib::Sexp::to_string_mach(s), r.sexp);
        EXPECT_EQ(C::t_of_sexp(s), r.command) << r.sexp;
        EXPECT_EQ(bin_test::dump<C::Bin_io>(r.command), r.bytes) << r.sexp;
        EXPECT_EQ(bin_test::load<C::Bin_io>(r.bytes), r.command) << r.sexp;
        EXPECT_EQ(C::Bin_io::bin_size_t(r.command), static_cast<int64_t>(r.bytes.size()));
    }
    // The last command has index 0x11, so 0x12 is the first byte that must be refused.
    EXPECT_EQ(bin_test::read_failure<C::Bin_io>({0x12}),
              "Sum_tag / live_query.Control_message.t at 1");
    EXPECT_EQ(bin_test::read_failure<C::Bin_io>({0xFF}),
              "Sum_tag / live_query.Control_message.t at 1");
}

TEST(Live_query_control, Spellings) {
    EXPECT_EQ(C::t_of_sexp(parenlib::Sexp::atom("shutdown")), C::t{C::Shutdown{}});
    EXPECT_EQ(C::t_of_sexp(parenlib::Sexp::atom("compact")), C::t{C::Compact{}});
    // Both the command and its nested collector setting may start with a lower-case letter.
    EXPECT_EQ(C::t_of_sexp(parenlib::Sexp::of_string("(gc_set space_overhead 120)")),
              C::t{(C::Gc_set{t::Space_overhead, 120})});
    struct row {
        std::string input;
        std::string message;
    };
    const std::string loc = "live_query.Control_message.t_of_sexp: ";
    // Rows whose message begins with the common prefix fail in the command reader itself; the rows
    // near the end have a valid command and fail in an argument. (Gc_set (Space_overhead 120)) is
    // a wrong count because the two arguments must stand side by side, not in a list of their own.
    // The count message repeats the tag as typed, so deactivate_cpty stays in lower case.
    const std::vector<row> rows = {
        {"(shutdown)", loc + "sum tag does not take arguments"},
        {"(Shutdown now)", loc + "sum tag does not take arguments"},
        {"kill_arbs", loc + "sum tag must be a structured value"},
        {"Kill_arbs", loc + "sum tag must be a structured value"},
        {"(Gc_set Space_overhead)", loc + "sum tag \"Gc_set\" has incorrect number of arguments"},
        {"(Gc_set (Space_overhead 120))",
         loc + "sum tag \"Gc_set\" has incorrect number of arguments"},
        {"(Gc_set Space_overhead 120 7)",
         loc + "sum tag \"Gc_set\" has incorrect number of arguments"},
        {"(Deactivate_cpty)",
         loc + "sum tag \"Deactivate_cpty\" has incorrect number of arguments"},
        {"(deactivate_cpty f1 f2)",
         loc + "sum tag \"deactivate_cpty\" has incorrect number of arguments"},
        {"((Shutdown))", loc + "a nested list is an invalid sum"},
        {"()", loc + "the empty list is an invalid sum"},
        {"SHUTDOWN", loc + "unexpected sum tag"},
        {"(Deactivate_cpty \"\")", "Attempt to use empty identifier"},
        {"(Gc_set Space_overhead x)", "int_of_sexp: (Failure int_of_string)"},
        {"(Clear_not_out (7) t)", "int_of_sexp: atom needed"},
        {"(Clear_not_out 7 (t))", "string_of_sexp: atom needed"},
        {"(Gc_set Speed 1)", "live_query.Gc_target.t_of_sexp: unexpected sum tag"},
        {"(Kill_arbs Arb)", "live_query.Target.t_of_sexp: sum tag must be a structured value"},
    };
    for (const row& r : rows) {
        // Text is parsed inside the callback, so each row must be well-formed s-expression syntax
        // for the expected conversion error to be the one raised.
        EXPECT_EQ(plinth::test::of_sexp_message(
                      [&] { C::t_of_sexp(parenlib::Sexp::of_string(r.input)); }),
                  r.message)
            << r.input;
    }
}

}  // namespace
