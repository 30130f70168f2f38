/*
 * Checks that Of_stringable builds S-expression conversions out of a type's of_string and
 * to_string: a value becomes one atom holding its text, and a list is refused.
 */
#include "base/plinth/lib/sexpable.hpp"

#include <gtest/gtest.h>

#include "base/sexp/exn_converter.hpp"
#include "base/sexp/printer.hpp"

namespace plinth::Sexpable {
namespace {

using parenlib::Sexp::atom;
using parenlib::Sexp::list;

// Names with blanks; "x" is refused.
struct name {
    using t = std::string;
    static t of_string(std::string_view s) {
        if (s == "x") {
            throw parenlib::Invalid_argument("name");
        }
        return std::string(s);
    }
    static std::string to_string(const t& v) { return v; }
};
using name_sexp = Of_stringable<name>;
static_assert(S<name_sexp>);

TEST(Sexpable, OfStringableUsesTheTextAsAnAtom) {
    // The printed form has quotes because the text contains a blank; the atom itself holds just a
    // b.
    EXPECT_EQ(parenlib::Sexp::to_string_mach(name_sexp::sexp_of_t("a b")), "\"a b\"");
    EXPECT_EQ(name_sexp::t_of_sexp(atom("a b")), "a b");
    // The exception thrown by of_string must come out with its own type.
    EXPECT_THROW(name_sexp::t_of_sexp(atom("x")), parenlib::Invalid_argument);
    parenlib::Sexp::t input = list({atom("a")});
    try {
        name_sexp::t_of_sexp(input);
        ADD_FAILURE() << "no error";
    } catch (const parenlib::Conv::Of_sexp_error& e) {
        // The error must carry the very node that was passed in, not merely an equal one.
        EXPECT_TRUE(e.sexp().same_node(input));
        EXPECT_EQ(
            parenlib::Conv::sexp_of_exn(e.inner()),
            list({atom("Failure"),
                  atom("Sexpable.Of_stringable.t_of_sexp expected an atom, but got a list")}));
    }
}

}  // namespace
}  // namespace plinth::Sexpable
