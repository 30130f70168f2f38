/*
 * Pins the exact text of help pages, first rendered straight from RPC definitions and then asked
 * for through a running handler's `rpc-help`. The expected pages are shared by both routes, so a
 * page must come out the same either way. Further cases check how an example's input is turned
 * into a request line and which white space is trimmed.
 */
#include "domain/rpc/live_rpc_help.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/reader.hpp"
#include "domain/rpc/live_rpc_handler.hpp"
#include "domain/rpc/live_rpc_impl.hpp"
#include "domain/rpc/test/live_rpc_fixture.hpp"

namespace {

using parenlib::Sexp::atom;
using tolvar::test::Int_pairs;
using tolvar::test::Int_triples;
using tolvar::test::Ints;
namespace Live_rpc = tolvar::Live_rpc;
namespace Handler = tolvar::Live_rpc::Handler;

// The page ends right after the last example, without the blank lines that follow an example when
// it is rendered alone.
const std::string help_rpcs_page = "rpcs : Returns a list of supported RPCs\n"
                                   "\n"
                                   "Examples:\n"
                                   "Input:\n"
                                   "\n"
                                   "(rpcs)\n"
                                   "\n"
                                   "Output:\n"
                                   "\n"
                                   "(help restart-arb)";
// With no examples to show, the heading is the end of the page.
const std::string help_rpc_help_page =
    "rpc-help : Returns a help page describing a particular RPC\n"
    "\n"
    "Examples:";
// The definition drops the outer parentheses, so an input of two triples is shown as two items
// after the name and not as one list. The line of equals signs stands between examples, not after
// the last.
const std::string help_triples_page =
    "(foo bar) : Takes a list of integer triples, and returns a list of sums of the\n"
    "pair elements, sorted in ascending order.\n"
    "\n"
    "Examples:\n"
    "Input:\n"
    "\n"
    "((foo bar) (1 2 3))\n"
    "\n"
    "Output:\n"
    "\n"
    "(6)\n"
    "\n"
    "==============================\n"
    "\n"
    "Input:\n"
    "\n"
    "((foo bar) (0 0 1) (1 1 1))\n"
    "\n"
    "Output:\n"
    "\n"
    "(1 3)";

TEST(LiveRpcHelp, Pages) {
    EXPECT_EQ(Live_rpc::help_string(Live_rpc::rpcs()), help_rpcs_page);
    EXPECT_EQ(Live_rpc::help_string(Live_rpc::rpc_help()), help_rpc_help_page);
    EXPECT_EQ(Live_rpc::help_string(tolvar::test::live_rpc_triples()), help_triples_page);
}

TEST(LiveRpcHelp, ExampleRequests) {
    struct row {
        std::string label;
        bool drop_outer_parens;
        std::string input;
        std::string request;
    };
    // Dropping the parentheses splices the list's items in after the name. An atom has none to
    // drop, so the page shows a marker in place of the argument instead of failing.
    const std::vector<row> rows = {
        {"list, dropped", true, "(a (b c) d)", "(name a (b c) d)"},
        {"atom, dropped", true, "x", "(name \"<BUG: MALFORMED RPC>\")"},
        {"list, kept", false, "(a (b c) d)", "(name (a (b c) d))"},
        {"atom, kept", false, "x", "(name x)"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        // The converters are borrowed from `rpc_help`, whose input is a bare S-expression and
        // whose output is a string, so inputs pass through unchanged.
        const auto rpc = Live_rpc::create<parenlib::Sexp::t, std::string>(
            atom("name"), Live_rpc::Unversioned{}, r.drop_outer_parens, Live_rpc::rpc_help().input,
            Live_rpc::rpc_help().output, "", {});
        // A single example keeps its trailing blank line; trimming happens only when a whole page
        // is put together.
        EXPECT_EQ(Live_rpc::example_to_string(rpc, {parenlib::Sexp::of_string(r.input), "out"}),
                  "Input:\n\n" + r.request + "\n\nOutput:\n\nout\n\n");
    }
}

TEST(LiveRpcHelp, OnlyOuterWhiteSpaceIsStripped) {
    const auto rpc = Live_rpc::create<parenlib::Sexp::t, std::string>(
        atom("name"), Live_rpc::Unversioned{}, false, Live_rpc::rpc_help().input,
        Live_rpc::rpc_help().output, "\n  help \n", {});
    // The help text's own leading and trailing line breaks survive because they lie inside the
    // page: one ends the help, two more separate it from the heading. Only what would follow
    // `Examples:` is gone.
    EXPECT_EQ(Live_rpc::help_string(rpc), "name : \n  help \n\n\nExamples:");
}

// The built-ins read the handler's final table: every name once, pages of the highest
// version, and a page that cannot be rendered reported inside the answer.
TEST(LiveRpcHelp, BuiltInsOfAHandler) {
    // Rendering a page writes out the example outputs, so a writer that throws is enough to make
    // this page fail, without the RPC ever being run.
    auto unwritable = tolvar::test::live_rpc_pairs(Live_rpc::Num{1}, true);
    unwritable.rpc_name = atom("unwritable");
    unwritable.output.sexp_of_t = [](const Ints&) -> parenlib::Sexp::t {
        throw parenlib::Failure("no form");
    };
    const auto pairs = [](const int64_t&, const Int_pairs& p) {
        return tolvar::test::live_rpc_sums(p);
    };
    const auto h = Handler::create<int64_t>({
        Live_rpc::Impl::create<int64_t>(tolvar::test::live_rpc_pairs(Live_rpc::Num{1}, true),
                                        pairs),
        Live_rpc::Impl::create<int64_t>(
            tolvar::test::live_rpc_triples(),
            [](const int64_t&, const Int_triples& t) { return tolvar::test::live_rpc_sums(t); }),
        Live_rpc::Impl::create<int64_t>(unwritable, pairs),
    });
    ASSERT_TRUE(h.is_ok());
    // `std::get` throws unless the reply is `Ok`, so each page below, including the error texts,
    // is known to arrive as a successful answer.
    const auto page = [&](std::string_view name) {
        const auto r = Handler::exec(
            h.ok_value(), 0,
            parenlib::Sexp::list({atom("rpc-help"), parenlib::Sexp::of_string(name)}));
        const auto reply = Live_rpc::Response::t_of_sexp(std::get<Handler::Answer>(r).reply);
        return std::get<Live_rpc::Response::Ok>(reply).payload.text();
    };
    EXPECT_EQ(page("rpcs"), help_rpcs_page);
    EXPECT_EQ(page("rpc-help"), help_rpc_help_page);
    // Versions 1 and 3 are both registered under this name; the triples page shows that version 3
    // was chosen.
    EXPECT_EQ(page("(foo bar)"), help_triples_page);
    EXPECT_EQ(page("(fnoogle bar)"), "Unknown RPC: (fnoogle bar)");
    // The failure is caught while the page is built and becomes the answer's text, so the caller
    // still gets an `Ok` reply.
    EXPECT_EQ(page("unwritable"), "Error while building help: (Failure \"no form\")");
    // `(foo bar)` is registered twice but listed once.
    const auto names = Handler::exec(h.ok_value(), 0, parenlib::Sexp::of_string("(rpcs)"));
    EXPECT_EQ(plinth::test::mach(std::get<Handler::Answer>(names).reply),
              "(Ok(rpc-help rpcs unwritable(foo bar)))");
}

}  // namespace
