/*
 * Pins how a feedos symbol of three fields (branch, mic, sym) is read and written as '@'-separated
 * text, as a record and as bytes, and how it is keyed and ordered. The first test drives the two
 * text readers through one table, where feedos_outcome turns both acceptance and refusal into a
 * string that can be compared. The second takes fixed values through the S-expression, set and
 * binary forms and then checks the order.
 */
#include "domain/symbol/source/feedos.hpp"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/reader.hpp"
#include "domain/symbol/source/feedos_bin.hpp"

namespace {

namespace Feedos = tolvar::Symbol::Feedos;
namespace Key = tolvar::Symbol::Normalization::Key;

// The full text read back and written, or the Invalid_argument's message.
std::string feedos_outcome(const std::function<Feedos::t()>& read) {
    // The lambda throws on both paths. A refusal leaves read() before the new exception is built,
    // and a success is thrown as "ok " plus the written text, so one string comparison covers
    // both.
    return plinth::test::message_of<parenlib::Invalid_argument>(
        [&] { throw parenlib::Invalid_argument("ok " + Feedos::to_string(read())); });
}

TEST(SymbolFeedos, TextFormsAndKeys) {
    struct feedos_case {
        std::string text;
        std::string full;  // of_string's outcome
        std::string api;   // of_api_symbol's outcome without a branch
    };
    // Both messages end with the refused text, so for the empty text they stop right after the
    // colon and space.
    const std::string full_err = "Tolvar.Symbol.Feedos.of_string: illegal: ";
    const std::string api_err = "Tolvar.Symbol.Feedos.of_api_symbol: illegal: ";
    // of_string wants exactly two '@' and of_api_symbol exactly one, so no row is accepted by
    // both. Empty fields are allowed, as in "@@". When no branch is given, the api reader fills in
    // "?", so "m@s" becomes "?@m@s".
    const std::vector<feedos_case> cases = {
        {"b@m@s", "ok b@m@s", api_err + "b@m@s"},
        {"@@", "ok @@", api_err + "@@"},
        {"m@s", full_err + "m@s", "ok ?@m@s"},
        {"@", full_err + "@", "ok ?@@"},
        {"", full_err, api_err},
        {"ms", full_err + "ms", api_err + "ms"},
        {"b@m@s@x", full_err + "b@m@s@x", api_err + "b@m@s@x"},
    };
    for (const feedos_case& c : cases) {
        EXPECT_EQ(feedos_outcome([&] { return Feedos::of_string(c.text); }), c.full) << c.text;
        EXPECT_EQ(feedos_outcome([&] { return Feedos::of_api_symbol(c.text); }), c.api) << c.text;
    }
    // A branch passed as the second argument takes the place of the "?".
    EXPECT_EQ(Feedos::of_api_symbol("m@s", "b"), (Feedos::t{"b", "m", "s"}));
    const Feedos::t x = Feedos::of_string("b@m@s");
    // The api form drops the branch, so it cannot give back the full symbol by itself.
    EXPECT_EQ(Feedos::to_api_symbol(x), "m@s");
    EXPECT_EQ(Key::to_string(Feedos::normalize_key(x)), "feedos:m@s");
    // The branch is no part of the key.
    EXPECT_EQ(Feedos::normalize_key(Feedos::t{"other", "m", "s"}), Feedos::normalize_key(x));
    EXPECT_EQ(Feedos::get_location(x).text(), "b@m");
    // The struct itself accepts the leading blank. The refusal comes when branch and mic are
    // joined to " b@m" and that text is read as an identifier.
    EXPECT_EQ(plinth::test::message_of<parenlib::Invalid_argument>([] {
                  Feedos::get_location(Feedos::t{" b", "m", "s"});
              }),
              "' b@m' is not a valid identifier because it has whitespace on the edge");
    // A field holding '@' writes a text that does not read back.
    EXPECT_EQ(feedos_outcome([] {
                  // Nothing is escaped on writing: sym "s@t" gives "b@m@s@t", whose three
                  // separators of_string refuses.
                  return Feedos::of_string(Feedos::to_string(Feedos::t{"b", "m", "s@t"}));
              }),
              full_err + "b@m@s@t");
}

TEST(SymbolFeedos, SexpBinaryAndOrder) {
    const Feedos::t x{"b", "m", "s"};
    const parenlib::Sexp::t record = parenlib::Sexp::of_string("((branch b) (mic m) (sym s))");
    // Writing gives the record form, while reading takes either the record or a single atom
    // holding the full text.
    EXPECT_EQ(Feedos::sexp_of_t(x), record);
    EXPECT_EQ(Feedos::t_of_sexp(record), x);
    EXPECT_EQ(Feedos::t_of_sexp(parenlib::Sexp::atom("b@m@s")), x);
    EXPECT_EQ(plinth::test::of_sexp_message(
                  [] { Feedos::t_of_sexp(parenlib::Sexp::of_string("((branch b) (mic m))")); }),
              "symbol.Feedos.T.t_of_sexp: the following record elements were undefined: sym");
    // A bad atom fails with of_string's own Invalid_argument, not with the conversion error that
    // the incomplete record above gives.
    EXPECT_EQ(plinth::test::message_of<parenlib::Invalid_argument>(
                  [] { Feedos::t_of_sexp(parenlib::Sexp::atom("b@m")); }),
              "Tolvar.Symbol.Feedos.of_string: illegal: b@m");
    // Sets read their elements in the record form only.
    Feedos::Comparable::Set::t set = Feedos::Comparable::Set::of_list(std::vector<Feedos::t>{x});
    const parenlib::Sexp::t written = Feedos::Comparable::Set::sexp_of_t(set);
    EXPECT_EQ(plinth::test::mach(written), "(((branch b)(mic m)(sym s)))");
    EXPECT_EQ(Feedos::Comparable::Set::sexp_of_t(Feedos::Comparable::Set::t_of_sexp(written)),
              written);
    // The same atom that t_of_sexp accepted above is refused as a set element.
    EXPECT_EQ(plinth::test::of_sexp_message(
                  [] { Feedos::Comparable::Set::t_of_sexp(parenlib::Sexp::of_string("(b@m@s)")); }),
              "symbol.Feedos.T.t_of_sexp: list instead of atom for record expected");

    // Each field is a length byte and then its characters, in the order branch, mic, sym; "st" is
    // therefore 0x02, 's', 't'.
    const bin_test::Bytes bytes = {0x01, 'b', 0x01, 'm', 0x02, 's', 't'};
    EXPECT_EQ(bin_test::dump<Feedos::Bin_io>(Feedos::t{"b", "m", "st"}), bytes);
    EXPECT_EQ(bin_test::load<Feedos::Bin_io>(bytes), (Feedos::t{"b", "m", "st"}));
    EXPECT_EQ(bin_test::load<Feedos::Bin_io>({0x00, 0x00, 0x00}), (Feedos::t{"", "", ""}));

    // The first differing field decides: "a" against "b" settles it, although the later fields
    // would say the opposite.
    EXPECT_LT(Feedos::compare({"a", "z", "z"}, {"b", "a", "a"}), 0);
    EXPECT_LT(Feedos::compare({"a", "m", "s"}, {"a", "m", "st"}), 0);
    // Characters compare as unsigned bytes. As a signed char, 0xff would be -1 and sort below 's'.
    EXPECT_GT(Feedos::compare({"a", "m", "\xff"}, {"a", "m", "s"}), 0);
}

}  // namespace
