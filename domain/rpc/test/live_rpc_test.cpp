/*
 * Checks the definition side of RPCs without a handler: encoding requests in the plain and binary
 * forms, decoding replies, and converting and ordering the keys that hold a name and an optional
 * version. Results that may fail are flattened to strings, so values and error texts are compared
 * in the same way. The last part builds a definition from a descriptive struct and compares it
 * with one created directly.
 */
#include "domain/rpc/live_rpc.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/result_matchers.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/printer.hpp"
#include "base/sexp/core/reader.hpp"
#include "domain/rpc/test/live_rpc_fixture.hpp"

namespace {

using parenlib::Sexp::atom;
using plinth::testing_matchers::IsErrorWithText;
using plinth::testing_matchers::IsOkAndHolds;
using tolvar::test::Int_pairs;
using tolvar::test::Ints;
namespace Live_rpc = tolvar::Live_rpc;
namespace Key = tolvar::Live_rpc::Handler::Key;

parenlib::Sexp::t live_rpc_sexp(std::string_view text) {
    return parenlib::Sexp::of_string(text);
}

// Puts success and failure into one string; the "error: " prefix keeps an error from passing for a
// printed S-expression.
std::string live_rpc_mach(const plinth::Or_error::t<parenlib::Sexp::t>& r) {
    return r.is_ok() ? plinth::test::mach(r.ok_value())
                     : "error: " + plinth::Error::to_string_hum(r.error_value());
}

TEST(LiveRpc, SexpRequests) {
    const Int_pairs pairs = {{3, 3}, {0, 1}};
    // Unit is written as the empty list, so dropping the parentheses leaves only the name,
    // `(rpcs)`, while keeping them leaves an empty argument, `(rpcs())`.
    const auto unit_rpc = [](bool drop) {
        return Live_rpc::create<std::monostate, Ints>(
            atom("rpcs"), Live_rpc::Unversioned{}, drop,
            tolvar::test::live_rpc_bundle<std::monostate>(), tolvar::test::live_rpc_bundle<Ints>(),
            "", {});
    };
    // A string is written as an atom, which has no outer parentheses to drop. The mistake lies in
    // the definition but shows only when a value is encoded.
    const auto atom_rpc = Live_rpc::create<std::string, Ints>(
        atom("name"), Live_rpc::Num{1}, true, tolvar::test::live_rpc_bundle<std::string>(),
        tolvar::test::live_rpc_bundle<Ints>(), "", {});
    // An input writer that throws must come back as an error value from the encoder, not as an
    // exception.
    auto raising = tolvar::test::live_rpc_pairs(Live_rpc::Num{1}, true);
    raising.input.sexp_of_t = [](const Int_pairs&) -> parenlib::Sexp::t {
        throw parenlib::Failure("no form");
    };
    EXPECT_EQ(live_rpc_mach(Live_rpc::sexp_encode_input(
                  tolvar::test::live_rpc_pairs(Live_rpc::Num{1}, true), pairs)),
              "((foo bar)(3 3)(0 1))");
    EXPECT_EQ(live_rpc_mach(Live_rpc::sexp_encode_input(
                  tolvar::test::live_rpc_pairs(Live_rpc::Num{1}, false), pairs)),
              "((foo bar)((3 3)(0 1)))");
    EXPECT_EQ(live_rpc_mach(Live_rpc::sexp_encode_input(unit_rpc(true), {})), "(rpcs)");
    EXPECT_EQ(live_rpc_mach(Live_rpc::sexp_encode_input(unit_rpc(false), {})), "(rpcs())");
    EXPECT_EQ(live_rpc_mach(Live_rpc::sexp_encode_input(atom_rpc, "x")),
              "error: Bad RPC spec: drop_outer_parens specified, but sexp representation is an "
              "Atom: x");
    EXPECT_EQ(live_rpc_mach(Live_rpc::sexp_encode_input(raising, pairs)),
              "error: (Failure\"no form\")");
}

TEST(LiveRpc, BinRequestsCarryRawBytes) {
    // The zeros are chosen so that the encoded payload contains NUL bytes.
    const Int_pairs pairs = {{3, 0}, {0, 0}, {0, 3}};
    const auto rpc = tolvar::test::live_rpc_pairs(Live_rpc::Num{1}, true);
    const auto request = Live_rpc::bin_encode_input(rpc, pairs);
    ASSERT_TRUE(request.is_ok());
    // A binary request has exactly two items: a header with the marker, name and version, then the
    // payload as one atom.
    const auto& items = request.ok_value().items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(plinth::test::mach(items[0]), "(%%bin%%(foo bar)1)");
    // Count 3, then each pair's two integers: NUL bytes are kept as they are.
    EXPECT_EQ(items[1], atom(std::string("\x03\x03\x00\x00\x00\x00\x03", 7)));
    // Reading the payload back gives the same pairs, so the NUL bytes did not cut it short.
    EXPECT_EQ(Live_rpc::of_bin_sexp(rpc.input, items[1]), pairs);

    // Version numbers are signed, and a negative one is written into the header like any other.
    const auto negative =
        Live_rpc::bin_encode_input(tolvar::test::live_rpc_pairs(Live_rpc::Num{-2}, true), pairs);
    ASSERT_TRUE(negative.is_ok());
    EXPECT_EQ(plinth::test::mach(negative.ok_value().items()[0]), "(%%bin%%(foo bar)-2)");
    // The binary header needs a version, so the unversioned built-ins can be asked for only in the
    // plain form.
    EXPECT_EQ(live_rpc_mach(Live_rpc::bin_encode_input(Live_rpc::rpcs(), {})),
              "error: bin_encode not supported on unversioned RPCs: rpcs");
    EXPECT_EQ(live_rpc_mach(Live_rpc::bin_encode_input(Live_rpc::rpc_help(), atom("rpcs"))),
              "error: bin_encode not supported on unversioned RPCs: rpc-help");
}

TEST(LiveRpc, DecodeReplies) {
    const auto rpc = tolvar::test::live_rpc_pairs(Live_rpc::Num{1}, true);
    struct row {
        std::string reply;
        std::string expected;  // the values joined by blanks, or "error: <text>"
    };
    // An empty list of values would show as an empty string, distinct from any error because of
    // the prefix.
    const auto shown = [](const plinth::Or_error::t<Ints>& r) {
        if (r.is_error()) {
            return "error: " + plinth::Error::to_string_hum(r.error_value());
        }
        std::string out;
        for (int64_t x : r.ok_value()) {
            out += (out.empty() ? "" : " ") + std::to_string(x);
        }
        return out;
    };
    // The tag is accepted with a small first letter too. An `Error` reply gives its message as it
    // stands, while a malformed reply or a payload of the wrong type gives a conversion error that
    // quotes the offending part: `(Ok a)` quotes only `a`, but `(Ok)` is quoted whole.
    const std::vector<row> sexp_rows = {
        {"(Ok (1 2))", "1 2"},
        {"(ok (1 2))", "1 2"},
        {"(Error oops)", "error: oops"},
        {"(Ok)",
         R"x(error: (Parenlib.Conv.Of_sexp_error(Failure"live_rpc.Response.t_of_sexp: sum tag \"Ok\" has incorrect number of arguments")(Ok)))x"},
        {"(Error)",
         R"x(error: (Parenlib.Conv.Of_sexp_error(Failure"live_rpc.Response.t_of_sexp: sum tag \"Error\" has incorrect number of arguments")(Error)))x"},
        {"Ok",
         R"x(error: (Parenlib.Conv.Of_sexp_error(Failure"live_rpc.Response.t_of_sexp: sum tag must be a structured value")Ok))x"},
        {"(Maybe 1)",
         R"x(error: (Parenlib.Conv.Of_sexp_error(Failure"live_rpc.Response.t_of_sexp: unexpected sum tag")(Maybe 1)))x"},
        {"()",
         R"x(error: (Parenlib.Conv.Of_sexp_error(Failure"live_rpc.Response.t_of_sexp: the empty list is an invalid sum")()))x"},
        {"(Error (a b))",
         R"x(error: (Parenlib.Conv.Of_sexp_error(Failure"string_of_sexp: atom needed")(a b)))x"},
        {"(Ok a)",
         R"x(error: (Parenlib.Conv.Of_sexp_error(Failure"list_of_sexp: list needed")a))x"},
    };
    for (const row& r : sexp_rows) {
        EXPECT_EQ(shown(Live_rpc::sexp_decode_output(rpc, live_rpc_sexp(r.reply))), r.expected)
            << r.reply;
    }
    // The bytes are the count 3 followed by 0, 3 and 7. The length 4 is spelled out because the
    // embedded NUL would otherwise end the string after its first byte.
    const parenlib::Sexp::t encoded = Live_rpc::to_bin_sexp(rpc.output, Ints{0, 3, 7});
    EXPECT_EQ(encoded, atom(std::string("\x03\x00\x03\x07", 4)));
    EXPECT_EQ(shown(Live_rpc::bin_decode_output(rpc, parenlib::Sexp::list({atom("Ok"), encoded}))),
              "0 3 7");
    // One extra byte makes the payload invalid even though the first four bytes decode to a
    // complete list; the decoder insists on using up the whole atom.
    EXPECT_EQ(
        shown(Live_rpc::bin_decode_output(
            rpc, parenlib::Sexp::list({atom("Ok"), atom(encoded.text() + '\0')}))),
        R"x(error: (Parenlib.Conv.Of_sexp_error(Assert_failure binable0 40 2)"\003\000\003\007\000"))x");
    // A binary payload must be an atom, so a list is refused before any bytes are read.
    EXPECT_EQ(shown(Live_rpc::bin_decode_output(rpc, live_rpc_sexp("(Ok (a b))"))),
              R"x(error: (Parenlib.Conv.Of_sexp_error(Failure"found list; expected atom")(a b)))x");
    // Error replies have the same plain form for both kinds of request, so no binary decoding
    // takes place.
    EXPECT_EQ(shown(Live_rpc::bin_decode_output(rpc, live_rpc_sexp("(Error oops)"))),
              "error: oops");
}

Key::T::t live_rpc_key(std::string_view name, std::optional<int64_t> version) {
    const Key::Sexp::t n{live_rpc_sexp(name)};
    if (version) {
        return Key::T::Versioned{n, *version};
    }
    return Key::T::Unversioned{n};
}

TEST(LiveRpc, KeyOrder) {
    struct row {
        Key::T::t smaller, larger;
    };
    // Versioned keys come before unversioned ones whatever their names, so "zzz" at 9 precedes an
    // unversioned "a". Among versioned keys the name is compared first and then the version, as a
    // number: 2 comes before 10. Names put atoms before lists at every depth shown, and a list
    // that is a prefix of another comes first.
    const std::vector<row> rows = {
        {live_rpc_key("a", 5), live_rpc_key("a", std::nullopt)},
        {live_rpc_key("zzz", 9), live_rpc_key("a", std::nullopt)},
        {live_rpc_key("a", 2), live_rpc_key("a", 10)},
        {live_rpc_key("a", 10), live_rpc_key("b", 2)},
        {live_rpc_key("zzz", std::nullopt), live_rpc_key("(a)", std::nullopt)},
        {live_rpc_key("(a)", std::nullopt), live_rpc_key("(a b)", std::nullopt)},
        {live_rpc_key("()", std::nullopt), live_rpc_key("(a)", std::nullopt)},
        {live_rpc_key("ab", std::nullopt), live_rpc_key("b", std::nullopt)},
        {live_rpc_key("(zzz)", 1), live_rpc_key("((a))", 1)},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(plinth::test::mach(Key::T::sexp_of_t(r.smaller)));
        // The results are compared with exactly -1, 1 and 0, not only by sign, and both directions
        // are checked so that the order is antisymmetric.
        EXPECT_EQ(Key::T::compare(r.smaller, r.larger), -1);
        EXPECT_EQ(Key::T::compare(r.larger, r.smaller), 1);
        EXPECT_EQ(Key::T::compare(r.larger, r.larger), 0);
    }
}

TEST(LiveRpc, KeyForms) {
    const Key::T::t key = live_rpc_key("(foo (bar) ())", 3);
    // Each part of the name is tagged as `Atom` or `List`, so the empty list appears as
    // `(List())`.
    const std::string form = "(Versioned(List((Atom foo)(List((Atom bar)))(List())))3)";
    EXPECT_EQ(plinth::test::mach(Key::T::sexp_of_t(key)), form);
    EXPECT_EQ(Key::T::t_of_sexp(live_rpc_sexp(form)), key);
    // Tags of the key and of the name inside it may also start with a small letter when read.
    EXPECT_EQ(Key::T::t_of_sexp(live_rpc_sexp("(versioned (atom foo) 3)")), live_rpc_key("foo", 3));
    EXPECT_EQ(Key::T::t_of_sexp(live_rpc_sexp("(unversioned (list ((Atom a) (list ()))))")),
              live_rpc_key("(a ())", std::nullopt));
    struct row {
        std::string input, message;
    };
    // The errors come from different levels: the tag of the key, the tag of a name at the top or
    // inside a list, and the list of a name's parts. `(Versioned Atom 3)` has a known tag but no
    // value with it, so it gets a message of its own.
    const std::vector<row> rows = {
        {"(Versioned foo 3)", "live_rpc.Handler.Key.Sexp.t_of_sexp: unexpected sum tag"},
        {"(Versioned Atom 3)",
         "live_rpc.Handler.Key.Sexp.t_of_sexp: sum tag must be a structured value"},
        {"(Unversioned (List ((Atom a) (Neither b))))",
         "live_rpc.Handler.Key.Sexp.t_of_sexp: unexpected sum tag"},
        {"(Unversioned (List a))", "list_of_sexp: list needed"},
        {"(Sometimes (Atom a))", "live_rpc.Handler.Key.T.t_of_sexp: unexpected sum tag"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(plinth::test::of_sexp_message([&] { Key::T::t_of_sexp(live_rpc_sexp(r.input)); }),
                  r.message)
            << r.input;
    }
    // Deep names are spelled and read without recursion.
    parenlib::Sexp::t deep = atom("x");
    // A hundred thousand nested lists would be likely to exhaust the stack if each level took a
    // call.
    for (int i = 0; i < 100000; ++i) {
        deep = parenlib::Sexp::list({deep});
    }
    const Key::Sexp::t name{deep};
    // The round trip covers writing, reading and comparing the deep name.
    EXPECT_EQ(Key::Sexp::t_of_sexp(Key::Sexp::sexp_of_t(name)), name);
}

TEST(LiveRpc, ResponseForms) {
    const Live_rpc::Response::t ok = Live_rpc::Response::Ok{live_rpc_sexp("(0 3 7)")};
    const Live_rpc::Response::t error = Live_rpc::Response::Error{"went wrong"};
    EXPECT_EQ(plinth::test::mach(Live_rpc::Response::sexp_of_t(ok)), "(Ok(0 3 7))");
    EXPECT_EQ(plinth::test::mach(Live_rpc::Response::sexp_of_t(error)), "(Error\"went wrong\")");
    // Reading accepts the small first letter, although writing uses the capital one.
    EXPECT_EQ(Live_rpc::Response::t_of_sexp(live_rpc_sexp("(error x)")),
              Live_rpc::Response::t(Live_rpc::Response::Error{"x"}));
    // `Ok` gives up its payload unchanged, and `Error` becomes an error carrying its message.
    EXPECT_THAT(Live_rpc::Response::to_or_error(ok), IsOkAndHolds(live_rpc_sexp("(0 3 7)")));
    EXPECT_THAT(Live_rpc::Response::to_or_error(error), IsErrorWithText("went wrong"));
}

// The definition an author describes, built by `Create`.
struct Live_rpc_described {
    using input = Int_pairs;
    using output = Ints;
    // A function and not a constant like the two members below, since the name is parsed at run
    // time.
    static parenlib::Sexp::t rpc_name() { return tolvar::test::live_rpc_foo_bar(); }
    static constexpr Live_rpc::version rpc_version = Live_rpc::Num{1};
    static constexpr bool drop_outer_parens = true;
    static std::string help() {
        return "Takes a list of integer pairs, and returns a list of sums";
    }
    static std::vector<std::pair<input, output>> examples() {
        // The values match the examples of `live_rpc_pairs`; the comparison in
        // `CreateFromDescription` depends on the two staying equal.
        return {{{{1, 2}, {3, 4}}, {3, 7}}, {{{0, 0}}, {0}}};
    }
};

// A description without help, and one whose name is a string rather than an S-expression.
struct Live_rpc_without_help {
    using input = Int_pairs;
    using output = Ints;
    static parenlib::Sexp::t rpc_name() { return tolvar::test::live_rpc_foo_bar(); }
    static constexpr Live_rpc::version rpc_version = Live_rpc::Unversioned{};
    static constexpr bool drop_outer_parens = false;
    // An empty list of examples is still declared, which leaves the absent `help` as the
    // difference being tested.
    static std::vector<std::pair<input, output>> examples() { return {}; }
};
struct Live_rpc_named_by_string : Live_rpc_described {
    // Hides the inherited name; the other members come from a description that satisfies the
    // concept, so the return type alone is at fault.
    static std::string rpc_name() { return "foo"; }
};
// These are checked at compile time: if the concept became looser or stricter on these points, the
// test file would stop building.
static_assert(Live_rpc::S<Live_rpc_described>);
static_assert(!Live_rpc::S<Live_rpc_without_help>);
static_assert(!Live_rpc::S<Live_rpc_named_by_string>);

TEST(LiveRpc, CreateFromDescription) {
    // The description names only the input and output types, so their converters have to be found
    // by `Create` itself.
    const auto made = Live_rpc::Create<Live_rpc_described>::rpc();
    const auto direct = tolvar::test::live_rpc_pairs(Live_rpc::Num{1}, true);
    const Int_pairs pairs = {{3, 3}, {0, 1}};
    EXPECT_EQ(made.rpc_name, direct.rpc_name);
    EXPECT_EQ(made.rpc_version, direct.rpc_version);
    EXPECT_EQ(made.help, direct.help);
    EXPECT_EQ(made.examples, direct.examples);
    // Converters are functions and cannot be compared for equality, so they are compared by what
    // they produce: the same pairs must give the same request in the plain form and in the binary
    // form.
    EXPECT_EQ(live_rpc_mach(Live_rpc::sexp_encode_input(made, pairs)),
              live_rpc_mach(Live_rpc::sexp_encode_input(direct, pairs)));
    EXPECT_EQ(live_rpc_mach(Live_rpc::bin_encode_input(made, pairs)),
              live_rpc_mach(Live_rpc::bin_encode_input(direct, pairs)));
}

}  // namespace
