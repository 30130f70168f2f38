/*
 * Tests two adapters that run in opposite directions: one builds S-expression converters from a
 * type's string functions, the other builds string functions from a type's S-expression
 * converters. Each is applied to a small local type, checked at compile time, then run on good
 * input and on input that must fail. The failure checks look inside the exception, at its node,
 * inner error or message, because callers see those.
 */
#include "base/plinth/lib/core/sexpable.hpp"

#include <gtest/gtest.h>

#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth::Sexpable {
namespace {

using parenlib::Sexp::atom;
using parenlib::Sexp::list;

// Names with blanks; "x" is refused.
struct name {
    using t = std::string;
    // Refusing one value lets the test below see what becomes of an exception thrown by the type's
    // own parser.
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
    EXPECT_EQ(parenlib::Sexp::to_string_mach(name_sexp::sexp_of_t("a b")), "\"a b\"");
    EXPECT_EQ(name_sexp::t_of_sexp(atom("a b")), "a b");
    // The parser's exception is expected to come out as thrown, not wrapped in Of_sexp_error.
    EXPECT_THROW(name_sexp::t_of_sexp(atom("x")), parenlib::Invalid_argument);
    parenlib::Sexp::t input = list({atom("a")});
    try {
        name_sexp::t_of_sexp(input);
        ADD_FAILURE() << "no error";
    } catch (const parenlib::Conv::Of_sexp_error& e) {
        // Identity is checked, not equality: the error must carry the caller's own node, so that
        // it can be located within a larger input.
        EXPECT_TRUE(e.sexp().same_node(input));
        EXPECT_EQ(
            parenlib::Conv::sexp_of_exn(e.inner()),
            list({atom("Failure"),
                  atom("Sexpable.Of_stringable.t_of_sexp expected an atom, but got a list")}));
    }
}

// Pairs of integers, as (a b).
struct int_pair {
    using t = std::pair<int64_t, int64_t>;
    static t t_of_sexp(const parenlib::Sexp::t& s) {
        return parenlib::Conv::pair_of_sexp(parenlib::Conv::int_of_sexp,
                                            parenlib::Conv::int_of_sexp, s);
    }
    static parenlib::Sexp::t sexp_of_t(const t& v) {
        return parenlib::Conv::sexp_of_pair(parenlib::Conv::sexp_of_int,
                                            parenlib::Conv::sexp_of_int, v);
    }
};
using pair_text = To_stringable<int_pair>;
static_assert(Stringable::S<pair_text>);

// Only a Failure is turned into text; an exception of another type leaves this function and fails
// the test.
std::string failure_text(std::string_view text) {
    try {
        pair_text::of_string(text);
    } catch (const parenlib::Failure& e) {
        return e.message();
    }
    return "no failure";
}

TEST(Sexpable, ToStringableUsesTheMachineForm) {
    EXPECT_EQ(pair_text::to_string({1, -2}), "(1 -2)");
    EXPECT_EQ(pair_text::of_string("(3 4)"), (int_pair::t{3, 4}));
    struct row {
        const char* text;
        std::function<void()> cause;
    };
    // Three stages can fail: the text is no S-expression, the list has the wrong length, or an
    // atom stands where a list is needed. Each `cause` runs the failing stage directly, so the
    // expected message is built from the real exception, not copied here.
    const row rows[] = {
        {"(a", [] { parenlib::Sexp::of_string("(a"); }},
        {"(1 2 3)", [] { int_pair::t_of_sexp(parenlib::Sexp::of_string("(1 2 3)")); }},
        {"x", [] { int_pair::t_of_sexp(parenlib::Sexp::of_string("x")); }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        std::exception_ptr cause;
        try {
            r.cause();
        } catch (...) {
            cause = std::current_exception();
        }
        // A cause that raised nothing leaves the pointer null, and the rendering below needs an
        // exception.
        ASSERT_TRUE(cause);
        EXPECT_EQ(failure_text(r.text),
                  std::string("of_string failed on ") + r.text + " with " +
                      parenlib::Sexp::to_string_hum(parenlib::Conv::sexp_of_exn(cause)));
    }
}

}  // namespace
}  // namespace plinth::Sexpable
