/*
 * Pins down the text and binary forms of live queries and of the answers to them. The table tests
 * take a value through four checks: it prints to the expected s-expression, that expression reads
 * back to an equal value, it dumps to the expected bytes, and those bytes load back to an equal
 * value. Malformed input then goes to the readers, and the exact error text is compared, since
 * each layer names itself in its message. Failures of the query reader are caught together with
 * the expression they carry, while failures of the response readers are compared by message alone.
 */
#include "domain/control/live_query.hpp"

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/of_sexp_error.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"
#include "domain/control/live_query_bin.hpp"

namespace {

namespace Q = tolvar::Live_query;
namespace R = tolvar::Live_query::Sym_query_rics;
namespace S = tolvar::Live_query::Single_response;
namespace Rs = tolvar::Live_query::Response;
namespace F = tolvar::Live_query::Full_response;

parenlib::Sexp::t query_sx(const char* text) {
    return parenlib::Sexp::of_string(text);
}
tolvar::Symbol::Reuters::t query_ric(const char* text) {
    return tolvar::Symbol::Reuters::of_string(text);
}
// Items of action answers in these tests: ints.
parenlib::Sexp::t query_sexp_of_int(const int64_t& n) {
    return parenlib::Conv::sexp_of_int(n);
}
int64_t query_int_of_sexp(const parenlib::Sexp::t& s) {
    return parenlib::Conv::int_of_sexp(s);
}
using Resp = Rs::t<int64_t, int64_t>;
using Full = F::t<int64_t, int64_t>;
using Resp_bin = Rs::Bin_io<int64_t, int64_t>;
using Full_bin = F::Bin_io<int64_t, int64_t>;

// The bytes run outermost first: a tag for the query kind, then its fields in order. In the Exact
// row, 0x00 picks Sym_query, 0x01 picks Exact, and 1,'A' is a length-prefixed string. The embedded
// expression (q 1) follows as 1,2 for a list of two, then 0,1,'q' and 0,1,'1' for its atoms. An
// empty list is therefore 1,0, as in the Exact_list row. These numbers are the wire contract, so
// reordering the alternatives of a type would break the rows.
TEST(Live_query, QueryForms) {
    struct row {
        Q::t query;
        std::string sexp;
        bin_test::Bytes bytes;
    };
    const std::vector<row> rows = {
        {Q::Sym_query{R::All{}, query_sx("x")},
         "(Sym_query All x)",
         {0x00, 0x00, 0x00, 0x01, 0x78}},
        {Q::Sym_query{R::Exact{query_ric("A")}, query_sx("(q 1)")},
         "(Sym_query(Exact A)(q 1))",
         {0x00, 0x01, 1, 'A', 1, 2, 0, 1, 'q', 0, 1, '1'}},
        {Q::Sym_query{R::Exact_list{{query_ric("A"), query_ric("B")}}, query_sx("()")},
         "(Sym_query(Exact_list(A B))())",
         {0x00, 0x02, 2, 1, 'A', 1, 'B', 1, 0}},
        {Q::Arb_query{Q::Target::All_arbs{}, query_sx("y")},
         "(Arb_query All_arbs y)",
         {0x01, 0x00, 0x00, 0x01, 'y'}},
        {Q::System_query{query_sx("z")}, "(System_query z)", {0x02, 0x00, 0x01, 'z'}},
        {Q::Doit{Q::Control_message::Compact{}}, "(Doit Compact)", {0x03, 0x0E}},
        {Q::Alert_stream{}, "Alert_stream", {0x04}},
        {Q::Assert_pts_name{"ab"}, "(Assert_pts_name ab)", {0x05, 0x02, 0x61, 0x62}},
    };
    // The text and byte forms are checked in both directions against fixed literals. A round trip
    // alone would still pass if writer and reader changed together.
    for (const row& r : rows) {
        const parenlib::Sexp::t s = Q::sexp_of_t(r.query);
        EXPECT_EQ(parenlib::Sexp::to_string_mach(s), r.sexp);
        EXPECT_EQ(Q::t_of_sexp(s), r.query) << r.sexp;
        EXPECT_EQ(bin_test::dump<Q::Bin_io>(r.query), r.bytes) << r.sexp;
        EXPECT_EQ(bin_test::load<Q::Bin_io>(r.bytes), r.query) << r.sexp;
    }
    // A tag may also start with a lower-case letter on input, at the outer level and in nested
    // types alike, although printing uses the capitalised form.
    EXPECT_EQ(Q::t_of_sexp(query_sx("alert_stream")), Q::t{Q::Alert_stream{}});
    EXPECT_EQ(
        Q::t_of_sexp(query_sx("(sym_query (exact_list (A B)) (q 1))")),
        (Q::t{Q::Sym_query{R::Exact_list{{query_ric("A"), query_ric("B")}}, query_sx("(q 1)")}}));
    // Each input is a single tag byte one past the highest tag that its type uses in these tables,
    // for example 0x06 after Assert_pts_name at 0x05. The reported position is 1 because the tag
    // has already been consumed when it is refused.
    EXPECT_EQ(bin_test::read_failure<Q::Bin_io>({0x06}), "Sum_tag / live_query.t at 1");
    EXPECT_EQ(bin_test::read_failure<R::Bin_io>({0x03}),
              "Sum_tag / live_query.Sym_query_rics.t at 1");
    EXPECT_EQ(bin_test::read_failure<S::Bin_io<int64_t>>({0x03}),
              "Sum_tag / live_query.Single_response.t at 1");
    EXPECT_EQ(bin_test::read_failure<Resp_bin>({0x03}), "Sum_tag / live_query.Response.t at 1");
}

// The rewrapped failure of the query reader: its message and the node it carries.
struct query_failure {
    std::string message;
    parenlib::Sexp::t node;
};
// Returns the formatted message together with the expression attached to the exception. If the
// reader accepts the input, the placeholder text "no exception" comes back and the comparison in
// the caller fails with a readable difference. An exception of another type is not caught here and
// leaves the function.
query_failure query_fail(const parenlib::Sexp::t& s) {
    try {
        Q::t_of_sexp(s);
    } catch (const parenlib::Conv::Of_sexp_error& e) {
        // The caught error is thrown again inside the lambda because of_sexp_message takes an
        // action to run and formats what that action throws. The node is read straight from the
        // exception, so its identity can be compared and not only its text.
        return {plinth::test::of_sexp_message([&] { throw e; }), e.sexp()};
    }
    return {"no exception", {}};
}

TEST(Live_query, RewrappedQueryFailures) {
    const std::string loc = "live_query.t_of_sexp: ";
    struct row {
        std::string input;
        std::string message;
    };
    // The text after "in" names the innermost expression that failed, such as (Exact) or the empty
    // atom, not the whole query. The longer failure texts are printed with a line break and two
    // spaces after "(Failure", which is why some of the expected strings contain them.
    const std::vector<row> rows = {
        {"(Alert_stream)",
         "specific error: (Failure \"live_query.t_of_sexp: sum tag does not take arguments\"), in "
         "(Alert_stream)"},
        {"(Sym_query All)", "specific error: (Failure\n  \"live_query.t_of_sexp: sum tag "
                            "\\\"Sym_query\\\" has incorrect "
                            "number of arguments\"), in (Sym_query All)"},
        {"(Sym_query (Exact) x)",
         "specific error: (Failure\n  \"live_query.Sym_query_rics.t_of_sexp: sum tag \\\"Exact\\\" "
         "has "
         "incorrect number of arguments\"), in (Exact)"},
        {"(Sym_query (Exact \"\") x)",
         "specific error: (Failure \"Attempt to use empty identifier\"), in \"\""},
        {"(Sym_query (Exact_list A) x)",
         "specific error: (Failure \"list_of_sexp: list needed\"), in A"},
        {"Doit", "specific error: (Failure \"live_query.t_of_sexp: sum tag must be a structured "
                 "value\"), in Doit"},
    };
    for (const row& r : rows) {
        const parenlib::Sexp::t s = query_sx(r.input.c_str());
        const query_failure f = query_fail(s);
        EXPECT_EQ(f.message, r.message) << r.input;
        // Although the message points at the inner part, the node carried by the error is the
        // whole query. The check is for the very same node, so an equal copy would not pass.
        EXPECT_TRUE(f.node.same_node(s)) << r.input;
    }
    // Only the first 40 characters are compared, which ends the match right after "live_query.t".
    // This shows that a surplus argument is refused by the query's own reader, without fixing the
    // rest of the wording.
    EXPECT_EQ(query_fail(query_sx("(Sym_query All x y)")).message.substr(0, 40),
              "specific error: (Failure\n  \"live_query.t");
    // An empty list of identifiers is valid, unlike an empty identifier, which the table above
    // refuses.
    EXPECT_EQ(Q::t_of_sexp(query_sx("(Sym_query (Exact_list ()) x)")),
              (Q::t{Q::Sym_query{R::Exact_list{}, query_sx("x")}}));
}

TEST(Live_query, Responses) {
    const auto a1 = tolvar::Arb_id::of_string("a1");
    struct row {
        Resp response;
        std::string sexp;
        bin_test::Bytes bytes;
    };
    // The first row has items of the unit type: each prints as () and takes one zero byte, so
    // three of them give 0x03,0x00,0x00,0x00 before the atom X. The second row uses the id a1
    // twice, and both entries must survive in order, so the answers behave as a list of pairs and
    // not as a map. Its action items 1 and 2 take one byte each, and the trailing strings t1 and
    // t2 follow all the pairs.
    const std::vector<row> rows = {
        {Rs::Sym_response{
             {{query_ric("R"), S::Action_answer<std::monostate>{{{}, {}, {}}, query_sx("X")}}}},
         "(Sym_response((R(Action_answer(()()())X))))",
         {0x00, 1, 1, 'R', 0x01, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01, 'X'}},
        {Rs::Arb_response<int64_t>{{{a1, S::Answer{query_sx("ok")}},
                                    {a1, S::Action_answer<int64_t>{{1, 2}, query_sx("()")}}},
                                   {"t1", "t2"}},
         "(Arb_response((a1(Answer ok))(a1(Action_answer(1 2)())))(t1 t2))",
         {0x01, 2, 2, 'a', '1', 0x00, 0x00, 2, 'o', 'k', 2, 'a', '1',
          0x01, 2, 1, 2,   1,   0,    2,    2, 't', '1', 2, 't', '2'}},
        {Rs::System_response<int64_t>{S::Query_failed{"no"}},
         "(System_response(Query_failed no))",
         {0x02, 0x02, 0x02, 'n', 'o'}},
    };
    // The text conversions need one converter for each type parameter, while the binary form gets
    // its item types from Resp_bin. Both parameters are int64_t here, so the same converter is
    // passed twice.
    for (const row& r : rows) {
        const parenlib::Sexp::t s =
            Rs::sexp_of_t<int64_t, int64_t>(query_sexp_of_int, query_sexp_of_int, r.response);
        EXPECT_EQ(parenlib::Sexp::to_string_mach(s), r.sexp);
        EXPECT_EQ(Rs::t_of_sexp(query_int_of_sexp, query_int_of_sexp, s), r.response) << r.sexp;
        EXPECT_EQ(bin_test::dump<Resp_bin>(r.response), r.bytes) << r.sexp;
        EXPECT_EQ(bin_test::load<Resp_bin>(r.bytes), r.response) << r.sexp;
    }
    // Lower-case tags are accepted in responses too, both for the outer kind and for the single
    // response inside it.
    EXPECT_EQ(Rs::t_of_sexp(query_int_of_sexp, query_int_of_sexp,
                            query_sx("(system_response (action_answer (3) x))")),
              (Resp{Rs::System_response<int64_t>{S::Action_answer<int64_t>{{3}, query_sx("x")}}}));
}

// Here a message arrives as the reader that failed wrote it, without the "specific error" wrapper
// that the query reader adds. The prefix thus tells which layer refused: Response for the outer
// kind and its pairs, Single_response for the answer inside, and the basic converters for strings,
// units and identifiers.
TEST(Live_query, ResponseFailuresAreNotRewrapped) {
    auto resp = [](const char* text) {
        return plinth::test::of_sexp_message(
            [&] { Rs::t_of_sexp(query_int_of_sexp, query_int_of_sexp, query_sx(text)); });
    };
    const std::string rl = "live_query.Response.t_of_sexp: ";
    const std::string sl = "live_query.Single_response.t_of_sexp: ";
    EXPECT_EQ(resp("(System_response (Nope x))"), sl + "unexpected sum tag");
    EXPECT_EQ(resp("(System_response Answer)"), sl + "sum tag must be a structured value");
    EXPECT_EQ(resp("(System_response (Answer))"),
              sl + "sum tag \"Answer\" has incorrect number of arguments");
    // Each entry must be exactly an identifier and an answer, so a third element is refused as a
    // wrong tuple size before anything is said about its content.
    EXPECT_EQ(resp("(Sym_response ((R (Answer x) y)))"),
              "live_query.Response.t_of_sexp: tuple of size 2 expected");
    EXPECT_EQ(resp("(Arb_response ((\"\" (Answer x))) ())"), "Attempt to use empty identifier");
    EXPECT_EQ(resp("(Arb_response () ((t)))"), "string_of_sexp: atom needed");
    // Sym_response reads its action items as units, so the atom x is refused where () is required,
    // even though the converters passed in would read integers.
    EXPECT_EQ(resp("(Sym_response ((R (Action_answer (x) y))))"),
              "unit_of_sexp: empty list needed");
    // Arb_response takes two arguments, the answers and a list of strings, so leaving out the
    // second is an argument count error and not an empty default.
    EXPECT_EQ(resp("(Arb_response ())"),
              rl + "sum tag \"Arb_response\" has incorrect number of arguments");
    EXPECT_EQ(resp("Sym_response"), rl + "sum tag must be a structured value");
    EXPECT_EQ(resp("()"), rl + "the empty list is an invalid sum");
    EXPECT_EQ(resp("((Sym_response))"), rl + "a nested list is an invalid sum");
    EXPECT_EQ(resp("(System_response (Query_failed (x)))"), "string_of_sexp: atom needed");
}

TEST(Live_query, FullResponse) {
    const Full full{Rs::System_response<int64_t>{S::Query_failed{"no"}}, 1.5};
    const parenlib::Sexp::t s =
        F::sexp_of_t<int64_t, int64_t>(query_sexp_of_int, query_sexp_of_int, full);
    EXPECT_EQ(parenlib::Sexp::to_string_mach(s),
              "((fr_response(System_response(Query_failed no)))(fr_span 1.5s))");
    EXPECT_EQ(F::t_of_sexp(query_int_of_sexp, query_int_of_sexp, s), full);
    // The response comes first, then the span as an eight-byte little-endian double. 1.5 has the
    // bit pattern 0x3FF8000000000000, hence six zero bytes followed by 0xf8 and 0x3f.
    const bin_test::Bytes bytes = {0x02, 0x02, 0x02, 0x6e, 0x6f, 0, 0, 0, 0, 0, 0, 0xf8, 0x3f};
    EXPECT_EQ(bin_test::dump<Full_bin>(full), bytes);
    EXPECT_EQ(bin_test::load<Full_bin>(bytes), full);
    // The binary form keeps a span exactly; its text keeps six digits only.
    const Full tiny{Rs::System_response<int64_t>{S::Query_failed{"no"}},
                    std::numeric_limits<double>::min()};
    EXPECT_EQ(bin_test::load<Full_bin>(bin_test::dump<Full_bin>(tiny)), tiny);
    // The smallest normal double, about 2.22507e-308 seconds, prints in milliseconds, which raises
    // the exponent by three to e-305. Reading that text would not restore the same value, so only
    // the binary form is round-tripped for it.
    EXPECT_EQ(parenlib::Sexp::to_string_mach(
                  F::sexp_of_t<int64_t, int64_t>(query_sexp_of_int, query_sexp_of_int, tiny)),
              "((fr_response(System_response(Query_failed no)))(fr_span 2.22507e-305ms))");
    // Fields are matched by name, so they may come in either order, and a span may be given in
    // another unit: 250ms is stored as 0.25 seconds.
    EXPECT_EQ(
        F::t_of_sexp(query_int_of_sexp, query_int_of_sexp,
                     query_sx("((fr_span 250ms) (fr_response (System_response (Answer x))))")),
        (Full{Rs::System_response<int64_t>{S::Answer{query_sx("x")}}, 0.25}));
    auto full_fail = [](const char* text) {
        return plinth::test::of_sexp_message(
            [&] { F::t_of_sexp(query_int_of_sexp, query_int_of_sexp, query_sx(text)); });
    };
    const std::string fl = "live_query.Full_response.t_of_sexp: ";
    EXPECT_EQ(full_fail("((fr_response (System_response (Answer x))))"),
              fl + "the following record elements were undefined: fr_span");
    // An empty list is a record with no fields, so both names are reported in one message instead
    // of stopping at the first.
    EXPECT_EQ(full_fail("()"),
              fl + "the following record elements were undefined: fr_response fr_span");
    EXPECT_EQ(full_fail("((fr_span 1s) (fr_response (System_response (Answer x))) (fr_span 2s))"),
              fl + "duplicate fields: fr_span");
    EXPECT_EQ(full_fail("((fr_span 1s) (fr_response (System_response (Answer x))) (other 1))"),
              fl + "extra fields: other");
    EXPECT_EQ(full_fail("x"), fl + "list instead of atom for record expected");
    // fr_response is absent here as well, but the malformed element x is reported first: the shape
    // of the list is checked before missing fields are counted.
    EXPECT_EQ(full_fail("((fr_span 1s) x)"),
              fl + "record conversion: only pairs expected, their first element must be an atom");
    // The first bad value in input order fails first, before the record's own checks.
    EXPECT_EQ(full_fail("((fr_response (Nope)) (other 1))"),
              "live_query.Response.t_of_sexp: unexpected sum tag");
    // Both values are bad here, since (1s) is a list where a span is due, and the earlier one
    // decides the message.
    EXPECT_EQ(full_fail("((fr_response (Nope)) (fr_span (1s)))"),
              "live_query.Response.t_of_sexp: unexpected sum tag");
}

}  // namespace
