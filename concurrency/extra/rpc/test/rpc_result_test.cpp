/*
 * Pins the text of RPC errors in both directions, the conversion of results and bytes, the
 * rejection of duplicate implementations, and the guards that turn raised exceptions into results.
 * The expectations are largely whole rendered strings, so a change in s-expression spacing or
 * quoting fails here just like a change of meaning. The last test uses the kernel fixture, since
 * its deferred results need queued jobs to be run.
 */
#include "concurrency/extra/rpc/rpc_result.hpp"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/result_matchers.hpp"
#include "base/sexp/core/reader.hpp"
#include "concurrency/extra/rpc/rpc_implementation.hpp"
#include "concurrency/extra/rpc/test/rpc_test_util.hpp"
#include "concurrency/kernel/core/test/kernel_test_util.hpp"

namespace nimbic::Rpc {
namespace {

using plinth::testing_matchers::IsError;

namespace E = Rpc_error;
using parenlib::Sexp::atom;

TEST(RpcError, TextForms) {
    struct text_case {
        E::t error;
        std::string text;
    };
    const std::vector<text_case> cases = {
        {E::Connection_closed{}, "Connection_closed"},
        {E::Unknown_query_id{7}, "(Unknown_query_id 7)"},
        {E::Unimplemented_rpc{"echo", E::Version{1}}, "(Unimplemented_rpc echo(Version 1))"},
        {E::Bin_io_exn{atom("a b")}, "(Bin_io_exn\"a b\")"},
        {E::Write_error{parenlib::Sexp::list({})}, "(Write_error())"},
        {E::Uncaught_exn{atom("boom")}, "(Uncaught_exn boom)"},
    };
    // Rows are checked both ways: the value prints as the text, and the text reads back as an
    // equal value. A space is printed only between two bare atoms, so a quoted atom or a list
    // follows its tag directly.
    for (const auto& c : cases) {
        EXPECT_EQ(E::to_string(c.error), c.text);
        EXPECT_EQ(E::of_string(c.text), c.error) << c.text;
    }
    // The reader also takes a tag with a lower-case first letter. These spellings can't be rows
    // above, because printing gives the capitalised tag.
    EXPECT_EQ(E::of_string("connection_closed"), E::t(E::Connection_closed{}));
    EXPECT_EQ(E::of_string("(unimplemented_rpc x (Version 2))"),
              E::t(E::Unimplemented_rpc{"x", E::Version{2}}));
    EXPECT_EQ(test::exn_text(std::make_exception_ptr(E::Rpc(E::Connection_closed{}))),
              "(rpc.Rpc_error.Rpc Connection_closed)");
}

TEST(RpcError, ReaderRejections) {
    // The last row differs from the lower-case tag accepted in the test above: the outer tag may
    // start either way, but the inner Version must match exactly.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"(Connection_closed)",
         "rpc.Protocol.Rpc_error.t_of_sexp: sum tag does not take arguments"},
        {"Bin_io_exn", "rpc.Protocol.Rpc_error.t_of_sexp: sum tag must be a structured value"},
        {"(Unimplemented_rpc x)",
         "rpc.Protocol.Rpc_error.t_of_sexp: sum tag \\\"Unimplemented_rpc\\\" "
         "has incorrect number of arguments"},
        {"(Nope 1)", "rpc.Protocol.Rpc_error.t_of_sexp: unexpected sum tag"},
        {"()", "rpc.Protocol.Rpc_error.t_of_sexp: the empty list is an invalid sum"},
        {"((a) 1)", "rpc.Protocol.Rpc_error.t_of_sexp: a nested list is an invalid sum"},
        {"(Unimplemented_rpc x (version 1))",
         "rpc.Protocol.Rpc_error.t_of_sexp: no matching variant found"},
    };
    for (const auto& [text, message] : cases) {
        try {
            E::t_of_sexp(parenlib::Sexp::of_string(text));
            ADD_FAILURE() << text;
        } catch (const parenlib::Conv::Of_sexp_error& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos)
                << text << ": " << e.what();
        }
    }
}

TEST(RpcResult, OrErrorAndBuffers) {
    EXPECT_EQ(
        Rpc_result::or_error(Rpc_result::t<int64_t>(plinth::Result::Ok(int64_t{5}))).ok_value(), 5);
    EXPECT_EQ(test::error_text(Rpc_result::or_error(Rpc_result::t<int64_t>(plinth::Result::Error(
                                                        E::t(E::Connection_closed{}))))
                                   .error_value()),
              "(rpc Connection_closed)");
    const auto& str = wirepack::Type_class::bin_string;
    Bigstring b = to_bigstring(str, std::string("hi"));
    EXPECT_EQ(test::hex(b), "02 68 69");
    // Reading stops after the string's own three bytes, so the trailing FF FF is not an error.
    EXPECT_EQ(of_bigstring(str, test::bytes("02 68 69 FF FF"), "here").ok_value(), "hi");
    // With no bytes there is not even a length to read. The failure is returned as Bin_io_exn
    // carrying the given location, not thrown.
    Rpc_result::t<std::string> empty = of_bigstring(str, Bigstring(0), "here");
    ASSERT_THAT(empty, IsError());
    EXPECT_EQ(E::to_string(empty.error_value()),
              "(Bin_io_exn((location here)(exn Common.Buffer_short)))");
    EXPECT_EQ(
        parenlib::Sexp::to_string_mach(sexp_of_located_error(
            {"server-side rpc computation", std::make_exception_ptr(parenlib::Failure("boom"))})),
        "((location\"server-side rpc computation\")(exn(Failure boom)))");
}

TEST(RpcImplementations, DuplicatesInSortedOrder) {
    using Impl = Implementation::t<plinth::unit>;
    auto impl = [](const char* name, int64_t v) {
        return Impl{name, v, Implementation::Plain<plinth::unit>{}};
    };
    // A duplicate is a repeated pair of name and version, so a 1 and a 2 can stand together.
    EXPECT_TRUE((Implementations::create<plinth::unit>({impl("a", 1), impl("a", 2), impl("b", 1)},
                                                       Implementations::Raise{})
                     .is_ok()));
    // Here a 1 occurs three times and b 1 twice, with b first. The error names each pair once,
    // sorted, giving a 1 and then b 1.
    std::vector<Impl> dups = {impl("b", 1), impl("a", 1), impl("a", 1), impl("a", 1), impl("b", 1)};
    auto r = Implementations::create<plinth::unit>(dups, Implementations::Raise{});
    ASSERT_THAT(r, IsError());
    EXPECT_EQ(r.error_value().descriptions,
              (std::vector<Implementation::Description::t>{{"a", 1}, {"b", 1}}));
    EXPECT_EQ(test::raised_text([&] {
                  Implementations::create_exn<plinth::unit>(dups, Implementations::Ignore{});
              }),
              "(rpc.Implementations.Duplicate_implementations(((name a)(version 1))((name "
              "b)(version 1))))");
    EXPECT_EQ(
        Implementation::Description::t_of_sexp(parenlib::Sexp::of_string("((version 2)(name x))")),
        (Implementation::Description::t{"x", 2}));
}

class RpcResultDeferred : public nimbic::test::kernel {};

TEST_F(RpcResultDeferred, GuardsAndDeferredResults) {
    using R = Rpc_result::t<int64_t>;
    // An error the function itself returns passes through unchanged; the exception in the next
    // call becomes Uncaught_exn with the location added.
    Deferred::t<R> own = Rpc_result::try_with("loc", [] {
        return Deferred::return_(R(plinth::Result::Error(E::t(E::Connection_closed{}))));
    });
    // The return type is written out because a lambda that only throws would be deduced to return
    // void.
    Deferred::t<R> raised =
        Rpc_result::try_with("loc", []() -> Deferred::t<R> { throw parenlib::Failure("boom"); });
    auto never = Deferred::never<int64_t>();
    Deferred::t<plinth::Result::t<int64_t, E::t>> pending =
        defer_result(plinth::Result::t<Deferred::t<int64_t>, E::t>(plinth::Result::Ok(never)));
    Deferred::t<plinth::Result::t<int64_t, E::t>> failed =
        defer_result(plinth::Result::t<Deferred::t<int64_t>, E::t>(
            plinth::Result::Error(E::t(E::Connection_closed{}))));
    // This has to come before drain(): an outer Error has nothing to wait for, so the result must
    // be there at once.
    EXPECT_TRUE(Deferred::is_determined(failed));
    drain();
    EXPECT_EQ(Deferred::peek(own)->error_value(), E::t(E::Connection_closed{}));
    EXPECT_EQ(E::to_string(Deferred::peek(raised)->error_value()),
              "(Uncaught_exn((location loc)(exn(Failure boom))))");
    // Even with the jobs run, an Ok around a deferred that is never filled stays undetermined.
    EXPECT_FALSE(Deferred::is_determined(pending));
}

}  // namespace
}  // namespace nimbic::Rpc
