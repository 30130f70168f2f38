/*
 * Checks the rules shared by the identifier types: which texts they refuse, and how they convert
 * to text, s-expressions and bytes. The types have the same forms but are distinct to the
 * compiler, so several tests use one type to write or compare and another to read. The placeholder
 * given to default-made records is also passed through its text forms.
 */
#include "domain/market/identifier.hpp"

#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/reader.hpp"
#include "domain/market/account.hpp"
#include "domain/market/arb_group.hpp"
#include "domain/market/arb_id.hpp"
#include "domain/market/friend_name.hpp"
#include "domain/market/identifier_bin.hpp"
#include "domain/market/identifier_field.hpp"
#include "domain/market/legal_entity.hpp"
#include "domain/market/mic.hpp"
#include "domain/market/username.hpp"

namespace {

// Held at compile time, so that an account cannot be passed where a username is expected, even by
// an implicit conversion.
static_assert(!std::is_same_v<tolvar::Account::t, tolvar::Username::t>);
static_assert(!std::is_convertible_v<tolvar::Account::t, tolvar::Username::t>);
static_assert(!std::is_same_v<tolvar::Mic::t, tolvar::Arb_id::t>);

TEST(Identifier, Checks) {
    struct id_case {
        std::string text;
        std::string outcome;
    };
    // Whitespace is refused only at the edges, so "A B" is accepted, and a lone space counts as an
    // edge.
    const std::vector<id_case> cases = {
        {"", "Attempt to use empty identifier"},
        {" X", "' X' is not a valid identifier because it has whitespace on the edge"},
        {"X ", "'X ' is not a valid identifier because it has whitespace on the edge"},
        {" ", "' ' is not a valid identifier because it has whitespace on the edge"},
        {"A|B", "Identifier contains a pipe '|'"},
        {"A B", "ok"},
    };
    // Each text is tried through of_string and again through the s-expression reader. The
    // exception types differ but the message must be the same.
    for (const id_case& c : cases) {
        std::string outcome = "ok";
        try {
            tolvar::Account::of_string(c.text);
        } catch (const parenlib::Invalid_argument& e) {
            outcome = e.message();
        }
        EXPECT_EQ(outcome, c.outcome) << c.text;
        std::string read = "ok";
        try {
            tolvar::Legal_entity::t_of_sexp(parenlib::Sexp::atom(c.text));
        } catch (const parenlib::Conv::Of_sexp_error&) {
            // Read a second time because the helper runs the failing call itself to extract its
            // message.
            read = plinth::test::of_sexp_message(
                [&] { tolvar::Legal_entity::t_of_sexp(parenlib::Sexp::atom(c.text)); });
        }
        EXPECT_EQ(read, c.outcome) << c.text;
    }
}

// Records made by default hold the placeholder; their forms must read back.
TEST(Identifier, FieldPlaceholderReadsBack) {
    // The argument serves only to deduce the identifier type; its value is not used.
    const auto reads_back = [](auto unit) {
        using Unit = decltype(unit);
        const auto p = tolvar::Identifier_field::placeholder<Unit>();
        EXPECT_EQ(Unit::t_of_sexp(Unit::sexp_of_t(p)), p);
        EXPECT_EQ(Unit::of_string(Unit::to_string(p)), p);
    };
    reads_back(tolvar::Account{});
    reads_back(tolvar::Arb_group{});
    reads_back(tolvar::Arb_id{});
    reads_back(tolvar::Friend_name{});
    reads_back(tolvar::Legal_entity{});
    reads_back(tolvar::Username{});
}

TEST(Identifier, FormsAndOrder) {
    const tolvar::Account::t a = tolvar::Account::t_of_sexp(parenlib::Sexp::of_string("88888888"));
    EXPECT_EQ(tolvar::Account::to_string(a), "88888888");
    // The dummy is held lazily, so force() is needed to obtain the value to compare.
    EXPECT_EQ(a, tolvar::Account::dummy().force());
    // The quotes keep the trailing space inside the atom. Without them the parser would drop it as
    // a separator and the check would have nothing to refuse.
    EXPECT_EQ(plinth::test::of_sexp_message(
                  [] { tolvar::Account::t_of_sexp(parenlib::Sexp::of_string("\"88888888 \"")); }),
              "'88888888 ' is not a valid identifier because it has whitespace on the edge");
    const tolvar::Username::t u = tolvar::Username::of_string("88888888");
    // The two identifiers are of different types, so they are compared through their text.
    EXPECT_EQ(tolvar::Account::to_string(a), tolvar::Username::to_string(u));
    EXPECT_LT(tolvar::Mic::compare(tolvar::Mic::of_string("XLON"), tolvar::Mic::of_string("XNYS")),
              0);
    // The hash is that of the plain string identifier with the same text, so the wrapper type adds
    // nothing to it.
    EXPECT_EQ(tolvar::Mic::hash(tolvar::Mic::of_string("XLON")),
              plinth::String_id::hash(plinth::String_id::of_string("XLON")));
    // The length 4 comes first, then the four characters. Nothing in the bytes names the kind of
    // identifier, so what a Mic wrote can be loaded below as a Friend_name.
    const bin_test::Bytes bytes = {0x04, 'X', 'L', 'O', 'N'};
    EXPECT_EQ(bin_test::dump<tolvar::Mic::Bin_io>(tolvar::Mic::of_string("XLON")), bytes);
    EXPECT_EQ(bin_test::load<tolvar::Friend_name::Stable::V1::Bin_io>(bytes),
              tolvar::Friend_name::of_string("XLON"));
    EXPECT_EQ(tolvar::Arb_group::Stable::V1::sexp_of_t(tolvar::Arb_group::of_string("g")),
              parenlib::Sexp::atom("g"));
}

}  // namespace
