/*
 * Checks how a handler is built from a list of implementations and how it answers requests. Small
 * builders wrap the shared definitions as implementations over an integer context, `handler_of`
 * turns them into a handler, and `handler_run` sends one request and flattens the outcome to a
 * string the tests compare. The cases cover rejected combinations of names and versions, the plain
 * and binary request forms, the built-in RPCs, and failures at different stages. The last test
 * swaps the context type and derives the integer context from a string.
 */
#include "domain/rpc/live_rpc_handler.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/result_matchers.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"
#include "domain/rpc/live_rpc_impl.hpp"
#include "domain/rpc/test/live_rpc_fixture.hpp"

namespace {

using parenlib::Sexp::atom;
using plinth::testing_matchers::IsErrorWithText;
using plinth::testing_matchers::IsOk;
using tolvar::test::Int_pairs;
using tolvar::test::Int_triples;
using tolvar::test::Ints;
namespace Live_rpc = tolvar::Live_rpc;
namespace Handler = tolvar::Live_rpc::Handler;
namespace Impl = tolvar::Live_rpc::Impl;

// The context is an offset added to every sum, to show it reaches the function unchanged.
using Handler_ctx = int64_t;
using Handler_impl = Live_rpc::impl<Handler_ctx>;

parenlib::Sexp::t handler_sexp(std::string_view text) {
    return parenlib::Sexp::of_string(text);
}

// Adding the same offset to sums that are already sorted keeps them in ascending order, so no
// second sort is needed.
template <typename Tuples>
Ints handler_sums(const Handler_ctx& offset, const Tuples& tuples) {
    Ints sums = tolvar::test::live_rpc_sums(tuples);
    for (int64_t& s : sums) {
        s += offset;
    }
    return sums;
}

Handler_impl handler_pairs(Live_rpc::version v, bool drop_outer_parens) {
    return Impl::create<Handler_ctx>(tolvar::test::live_rpc_pairs(v, drop_outer_parens),
                                     handler_sums<Int_pairs>);
}
Handler_impl handler_triples() {
    return Impl::create<Handler_ctx>(tolvar::test::live_rpc_triples(), handler_sums<Int_triples>);
}

// An RPC named by `name` that answers its version.
Handler_impl handler_named(std::string_view name, std::optional<int64_t> version) {
    // The first branch is converted to `version` explicitly because `Num` and `Unversioned` are
    // different types and the conditional needs one common type.
    const Live_rpc::version v =
        version ? Live_rpc::version(Live_rpc::Num{*version}) : Live_rpc::Unversioned{};
    // Takes unit and carries no examples and an empty help text, so the name and version are what
    // tell these implementations apart. An unversioned one answers -1.
    return Impl::create<Handler_ctx>(
        Live_rpc::create<std::monostate, int64_t>(handler_sexp(name), v, true,
                                                  tolvar::test::live_rpc_bundle<std::monostate>(),
                                                  tolvar::test::live_rpc_bundle<int64_t>(), "", {}),
        [version](const Handler_ctx&, const std::monostate&) { return version.value_or(-1); });
}

// Throws instead of using a fatal gtest assertion, since those work only in functions returning
// void. The exception fails the calling test and keeps it from going on without a handler.
Handler::t<Handler_ctx> handler_of(const std::vector<Handler_impl>& impls) {
    auto h = Handler::create(impls);
    if (h.is_error()) {
        throw parenlib::Failure(plinth::Error::to_string_hum(h.error_value()));
    }
    return h.ok_value();
}

// "Unknown", or the reply in machine form; a status that does not match the reply is shown.
std::string handler_run(const Handler::t<Handler_ctx>& h, const parenlib::Sexp::t& request,
                        Handler_ctx context = 0) {
    const Handler::exec_result r = Handler::exec(h, context, request);
    if (std::holds_alternative<Handler::Unknown>(r)) {
        return "Unknown";
    }
    const auto& answer = std::get<Handler::Answer>(r);
    // Reading the reply back also checks its shape: one that is not a valid `Ok` or `Error` form
    // throws here.
    const Live_rpc::Response::t reply = Live_rpc::Response::t_of_sexp(answer.reply);
    const auto* error = std::get_if<Live_rpc::Response::Error>(&reply);
    // An error reply must come with an error status of the same text, and any other reply with an
    // ok status.
    const bool consistent =
        error ? answer.status.is_error() &&
                    plinth::Error::to_string_hum(answer.status.error_value()) == error->message
              : answer.status.is_ok();
    // The suffix makes a mismatch fail the caller's string comparison, so tests need no separate
    // check of the status.
    return plinth::test::mach(answer.reply) + (consistent ? "" : " with a mismatched status");
}

TEST(LiveRpcHandler, Creation) {
    struct row {
        std::string label;
        std::vector<Handler_impl> impls;
        std::string expected;  // "ok", or the error's text
    };
    // One value used twice in a row's list shows that registering the very same implementation
    // again counts as a duplicate.
    const Handler_impl unversioned = handler_named("(foo bar)", std::nullopt);
    // The rows also fix which problem is named when there are several. With versions 3, 1, 3, 1
    // both are repeated and the smaller, 1, is reported; mixing versioned and unversioned wins
    // over a repeated version; and among several bad names the smallest is named, with atoms
    // ordered before lists. A built-in name is refused with or without a version, but the list
    // `(rpcs)` is a different name from the atom `rpcs` and is accepted.
    const std::vector<row> rows = {
        {"empty", {}, "ok"},
        {"versions 1 and 3", {handler_pairs(Live_rpc::Num{1}, true), handler_triples()}, "ok"},
        {"repeated version",
         {handler_named("(foo bar)", 1), handler_named("(foo bar)", 3),
          handler_named("(foo bar)", 3)},
         "Multiple RPCs with same version number: ((foo bar)3)"},
        {"smallest repeated version",
         {handler_named("x", 3), handler_named("x", 1), handler_named("x", 3),
          handler_named("x", 1)},
         "Multiple RPCs with same version number: (x 1)"},
        {"mixed",
         {handler_named("(foo bar)", 1), unversioned},
         "combined versioned and unversioned RPCs: (foo bar)"},
        {"mixed before repeated",
         {handler_named("x", 1), handler_named("x", 1), handler_named("x", std::nullopt)},
         "combined versioned and unversioned RPCs: x"},
        {"two unversioned, one value",
         {unversioned, unversioned},
         "Can't have multiple unversioned RPCs: (foo bar)"},
        {"rpcs",
         {handler_named("rpcs", std::nullopt)},
         "Attempt to define RPC that conflicts with help RPC: rpcs"},
        {"rpc-help",
         {handler_named("rpc-help", std::nullopt)},
         "Attempt to define RPC that conflicts with help RPC: rpc-help"},
        {"both built-ins",
         {handler_named("rpcs", std::nullopt), handler_named("rpc-help", 2)},
         "Attempt to define RPC that conflicts with help RPC: rpc-help"},
        {"versioned rpcs",
         {handler_named("rpcs", 1)},
         "Attempt to define RPC that conflicts with help RPC: rpcs"},
        {"(rpcs)", {handler_named("(rpcs)", std::nullopt)}, "ok"},
        {"smaller name first",
         {handler_named("b", std::nullopt), handler_named("b", std::nullopt), handler_named("a", 1),
          handler_named("a", std::nullopt)},
         "combined versioned and unversioned RPCs: a"},
        {"atom before list",
         {handler_named("(a)", std::nullopt), handler_named("(a)", std::nullopt),
          handler_named("zzz", std::nullopt), handler_named("zzz", std::nullopt)},
         "Can't have multiple unversioned RPCs: zzz"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        const auto h = Handler::create(r.impls);
        EXPECT_EQ(h.is_ok() ? "ok" : plinth::Error::to_string_hum(h.error_value()), r.expected);
    }
}

TEST(LiveRpcHandler, Dispatch) {
    // Both implementations share the name `(foo bar)`, as version 1 on pairs and version 3 on
    // triples, so the version alone decides which one gets a request.
    const auto h = handler_of({handler_pairs(Live_rpc::Num{1}, true), handler_triples()});
    const auto pairs_rpc = tolvar::test::live_rpc_pairs(Live_rpc::Num{1}, true);
    const Int_pairs pairs = {{3, 4}, {0, 0}, {0, 3}};
    // Changes only the version in the request header; the payload stays the encoding of pairs.
    // This lets the rows below send pair bytes to the triples version, or to a version that is not
    // registered.
    const auto bin_request = [&](int64_t version) {
        auto rpc = pairs_rpc;
        rpc.rpc_version = Live_rpc::Num{version};
        return plinth::Or_error::ok_exn(Live_rpc::bin_encode_input(rpc, pairs));
    };
    // Binary requests are answered with a binary payload inside `Ok`, so the expected reply is
    // built with the output's own encoder.
    const auto bin_reply = [&](const Ints& out) {
        return plinth::test::mach(
            parenlib::Sexp::list({atom("Ok"), Live_rpc::to_bin_sexp(pairs_rpc.output, out)}));
    };
    struct row {
        parenlib::Sexp::t request;
        std::string expected;
    };
    // A plain request carries no version and goes to the highest one, here 3, which is why the
    // first row sends triples: 3+3+1, 0+1+2 and 0+0+0 give 7, 3, 0, sorted to 0, 3, 7. The pair
    // bytes sent to version 3 are a count of 3 and six integers, enough for two triples, so
    // reading the third runs out at position 7. A bad version is reported even for an unknown
    // name, so it is parsed before the lookup. A `%%bin%%` header with an extra item, or followed
    // by two payloads, is not read as a binary request and ends as an unknown name.
    const std::vector<row> rows = {
        {handler_sexp("((foo bar) (3 3 1) (0 1 2) (0 0 0))"), "(Ok(0 3 7))"},
        {bin_request(1), bin_reply({0, 3, 7})},
        {bin_request(3),
         R"x((Error"(Parenlib.Conv.Of_sexp_error(Wirepack.Common.Read_exc Common.Buffer_short 7)\"\\003\\003\\004\\000\\000\\000\\003\")"))x"},
        {bin_request(2), "Unknown"},
        {handler_sexp("((fnoogle bar) (3 3 1))"), "Unknown"},
        {handler_sexp("(foo)"), "Unknown"},
        {handler_sexp("()"), R"x((Error"Malformed rpc: ()"))x"},
        {handler_sexp("foo"), R"x((Error"Malformed rpc: foo"))x"},
        {handler_sexp("((%%bin%% (foo bar) two) x)"),
         R"x((Error"failed to parse version as int: two"))x"},
        {handler_sexp("((%%bin%% (fnoogle) (1)) x)"),
         R"x((Error"failed to parse version as int: (1)"))x"},
        {handler_sexp("((%%bin%% (foo bar) 1 x) y)"), "Unknown"},
        {handler_sexp("((%%bin%% (foo bar) 1) x y)"), "Unknown"},
        {handler_sexp("(((%%bin%%) (foo bar) 1) x)"), "Unknown"},
        {handler_sexp("((%%bin%% (foo bar) 1) (3 4))"),
         R"x((Error"(Parenlib.Conv.Of_sexp_error(Failure\"found list; expected atom\")(3 4))"))x"},
        {handler_sexp("((foo bar) x)"),
         R"x((Error"(Parenlib.Conv.Of_sexp_error(Failure\"triple_of_sexp: list needed\")x)"))x"},
        {handler_sexp("(rpcs)"), "(Ok(rpc-help rpcs(foo bar)))"},
        {handler_sexp("(rpcs x)"),
         R"x((Error"(Parenlib.Conv.Of_sexp_error(Failure\"unit_of_sexp: empty list needed\")(x))"))x"},
        {handler_sexp("(rpc-help)"),
         R"x((Error"malformed RPC request (0 arguments, but drop_outer_parens is false)"))x"},
        {handler_sexp("(rpc-help a b)"),
         R"x((Error"malformed RPC request (2 arguments, but drop_outer_parens is false)"))x"},
        {handler_sexp("(rpc-help (fnoogle bar))"), R"x((Ok"Unknown RPC: (fnoogle bar)"))x"},
    };
    for (const row& r : rows) {
        // The request is streamed into the message because the rows have no labels.
        EXPECT_EQ(handler_run(h, r.request), r.expected) << plinth::test::mach(r.request);
    }
    // The triple sums to 7 and the context adds 100, which shows that the context given to `exec`
    // reaches the function.
    EXPECT_EQ(handler_run(h, handler_sexp("((foo bar) (3 3 1))"), 100), "(Ok(107))");
}

TEST(LiveRpcHandler, OneArgumentWithoutDroppedParens) {
    const auto h = handler_of({handler_pairs(Live_rpc::Num{2}, false)});
    // With `drop_outer_parens` false the whole list is the single argument after the name. Passing
    // the pairs as separate items, as the next request does, counts as two arguments and is
    // refused before decoding.
    EXPECT_EQ(handler_run(h, handler_sexp("((foo bar) ((3 4) (1 2) (0 0)))")), "(Ok(0 3 7))");
    EXPECT_EQ(handler_run(h, handler_sexp("((foo bar) (3 4) (1 2))")),
              R"x((Error"malformed RPC request (2 arguments, but drop_outer_parens is false)"))x");
}

TEST(LiveRpcHandler, EmptyHandlerAnswersBuiltIns) {
    const auto h = handler_of({});
    // The built-ins are part of the handler's table even when no implementation was given, but
    // `live_help` leaves them out.
    EXPECT_EQ(handler_run(h, handler_sexp("(rpcs)")), "(Ok(rpc-help rpcs))");
    EXPECT_TRUE(Handler::live_help(h).empty());
}

TEST(LiveRpcHandler, LiveHelpListsGivenImplementations) {
    const auto h = handler_of({handler_triples(), handler_named("x", std::nullopt),
                               handler_pairs(Live_rpc::Num{1}, true)});
    using pair = std::pair<std::string, std::string>;
    // The entries keep the order in which the implementations were given, and a name with two
    // versions appears twice, unlike in the sorted reply to `(rpcs)`.
    EXPECT_EQ(Handler::live_help(h),
              (std::vector<pair>{
                  {"(foo bar)", tolvar::test::live_rpc_triples().help},
                  {"x", ""},
                  {"(foo bar)", tolvar::test::live_rpc_pairs(Live_rpc::Num{1}, true).help}}));
}

// Decoding and running are guarded one by one; the output's writer is not, and the handler
// serves the next request whatever happened.
TEST(LiveRpcHandler, FailuresLeaveHandlerUsable) {
    // Each definition is a local copy with a name of its own and one stage broken, so a request's
    // name picks the stage that fails.
    auto decode_raises = tolvar::test::live_rpc_pairs(Live_rpc::Num{1}, true);
    decode_raises.rpc_name = atom("decode");
    decode_raises.input.t_of_sexp = [](const parenlib::Sexp::t&) -> Int_pairs {
        throw parenlib::Failure("cannot decode");
    };
    auto write_raises = tolvar::test::live_rpc_pairs(Live_rpc::Num{1}, true);
    write_raises.rpc_name = atom("write");
    // Both writers are replaced because a plain request is answered through `sexp_of_t` and a
    // binary one through the binary writer, which asks for the size first.
    write_raises.output.sexp_of_t = [](const Ints&) -> parenlib::Sexp::t {
        throw parenlib::Failure("cannot write");
    };
    write_raises.output.bin.writer.size = [](const Ints&) -> int64_t {
        throw parenlib::Failure("cannot size");
    };
    auto runs = tolvar::test::live_rpc_pairs(Live_rpc::Num{1}, true);
    runs.rpc_name = atom("run");
    // Declared before the handler that captures it by reference, so it outlives the handler. It
    // counts how often the function behind `write` was run.
    int64_t ran = 0;
    const auto h = handler_of({
        Impl::create<Handler_ctx>(decode_raises, handler_sums<Int_pairs>),
        Impl::create<Handler_ctx>(write_raises,
                                  [&ran](const Handler_ctx& c, const Int_pairs& p) {
                                      ++ran;
                                      return handler_sums(c, p);
                                  }),
        Impl::create<Handler_ctx>(runs,
                                  [](const Handler_ctx&, const Int_pairs&) -> Ints {
                                      throw parenlib::Failure("cannot run");
                                  }),
        Impl::create_err<Handler_ctx>(tolvar::test::live_rpc_triples(),
                                      [](const Handler_ctx&, const Int_triples&) {
                                          // Here the failure is returned, not thrown, so its text
                                          // reaches the reply as it stands, `(Error refused)`,
                                          // without the `Failure` wrapping that thrown errors
                                          // show.
                                          return plinth::Or_error::t<Ints>(
                                              plinth::Or_error::error_string("refused"));
                                      }),
    });
    // Called after each failure. The list of names is the same whether or not earlier requests
    // failed: atoms in ascending order, then the list `(foo bar)`.
    const auto still_usable = [&] {
        EXPECT_EQ(handler_run(h, handler_sexp("(rpcs)")),
                  "(Ok(decode rpc-help rpcs run write(foo bar)))");
    };
    EXPECT_EQ(handler_run(h, handler_sexp("(decode (1 2))")),
              R"x((Error"(Failure\"cannot decode\")"))x");
    still_usable();
    EXPECT_EQ(handler_run(h, handler_sexp("(run (1 2))")), R"x((Error"(Failure\"cannot run\")"))x");
    still_usable();
    EXPECT_EQ(handler_run(h, handler_sexp("((foo bar) (1 2 3))")), R"x((Error refused))x");
    still_usable();
    // A failing output writer is not turned into an `Error` reply; the exception leaves `exec` and
    // the caller has to deal with it.
    EXPECT_EQ(plinth::test::raised([&] { Handler::exec(h, 0, handler_sexp("(write (1 2))")); }),
              "(Failure\"cannot write\")");
    still_usable();
    // Encoding a request uses only the input's converters, so the broken output does not get in
    // the way here.
    const auto bin = Live_rpc::bin_encode_input(write_raises, Int_pairs{{1, 2}});
    ASSERT_THAT(bin, IsOk());
    EXPECT_EQ(plinth::test::raised([&] { Handler::exec(h, 0, bin.ok_value()); }),
              "(Failure\"cannot size\")");
    // One run for the plain request and one for the binary request: the function had finished both
    // times before writing its result failed.
    EXPECT_EQ(ran, 2);
    still_usable();
}

TEST(LiveRpcHandler, LiftGetsTheContextFirst) {
    // Turns an implementation over an integer context into one over a string. The lambda computes
    // the integer from the string for each call and may return an error instead.
    const Live_rpc::impl<std::string> lifted =
        Impl::lift<std::string>(handler_pairs(Live_rpc::Num{1}, true),
                                [](const std::string& d) -> plinth::Or_error::t<Handler_ctx> {
                                    if (d.empty()) {
                                        return plinth::Or_error::error_string("no context");
                                    }
                                    if (d == "raise") {
                                        throw parenlib::Failure("context raised");
                                    }
                                    // The context is the string's length, so "abc" adds 3 to the
                                    // pair sum 1+2 and the answer below is 6.
                                    return plinth::Result::Ok(static_cast<Handler_ctx>(d.size()));
                                });
    const auto h = Handler::create<std::string>({lifted});
    ASSERT_THAT(h, IsOk());
    const auto run = [&](const std::string& d) {
        const auto r = Handler::exec(h.ok_value(), d, handler_sexp("((foo bar) (1 2))"));
        // Throws if the handler answered `Unknown`, so a wrong name in the request cannot pass
        // unnoticed.
        return plinth::test::mach(std::get<Handler::Answer>(r).reply);
    };
    EXPECT_EQ(run("abc"), "(Ok(6))");
    // An error returned while deriving the context becomes the reply, whereas an exception thrown
    // there passes through `exec` to the caller, as the next check shows.
    EXPECT_EQ(run(""), R"x((Error"no context"))x");
    EXPECT_EQ(plinth::test::raised([&] { run("raise"); }), "(Failure\"context raised\")");
    // Lifting changes only the context type; the name and help stay with the implementation.
    EXPECT_EQ(lifted.live_help.first, "(foo bar)");
}

}  // namespace
