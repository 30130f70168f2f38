/*
 * Pins down the text, S-expression, order and hash behaviour of booleans. The plain string reader
 * is the stricter of the two: it takes only the lower-case words, while the S-expression reader
 * also takes a capital first letter.
 */
#include "base/plinth/lib/numbers/bool.hpp"

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"

namespace plinth {
namespace {

using test::message_of;
using test::of_sexp_message;
namespace Sexp = parenlib::Sexp;

TEST(Bool, OfStringIsExact) {
    EXPECT_EQ(Bool::of_string("true"), true);
    EXPECT_EQ(Bool::of_string("false"), false);
    // A leading blank, a digit and the empty string are refused too: nothing is trimmed or
    // interpreted, and the message ends with the input as given.
    for (const char* s : {"True", "TRUE", " true", "1", "", "yes"}) {
        SCOPED_TRACE(s);
        EXPECT_EQ(message_of<parenlib::Invalid_argument>([&] { Bool::of_string(s); }),
                  std::string("Bool.of_string: expected true or false but got ") + s);
    }
}

TEST(Bool, SexpAcceptsCapitalisedAtoms) {
    EXPECT_EQ(Bool::t_of_sexp(Sexp::atom("True")), true);
    EXPECT_EQ(Bool::t_of_sexp(Sexp::atom("False")), false);
    // Reading "True" and writing it back gives "true", so the capital is not kept.
    EXPECT_EQ(Bool::sexp_of_t(Bool::t_of_sexp(Sexp::atom("True"))), Sexp::atom("true"));
    EXPECT_EQ(Bool::to_string(false), "false");
    // Full capitals fail in both readers.
    EXPECT_EQ(of_sexp_message([] { Bool::t_of_sexp(Sexp::atom("TRUE")); }),
              "bool_of_sexp: unknown string");
    EXPECT_EQ(of_sexp_message([] { Bool::t_of_sexp(Sexp::list({})); }),
              "bool_of_sexp: atom needed");
}

TEST(Bool, OrderAndHash) {
    EXPECT_EQ(Bool::compare(false, true), -1);
    EXPECT_EQ(Bool::compare(true, false), 1);
    EXPECT_EQ(Bool::compare(true, true), 0);
    EXPECT_EQ(Bool::min(true, false), false);
    EXPECT_EQ(Bool::max(false, true), true);
    EXPECT_TRUE(Bool::between(true, false, true));
    EXPECT_EQ(Bool::hash(false), 0);
    EXPECT_EQ(Bool::hash(true), 1);
}

}  // namespace
}  // namespace plinth
