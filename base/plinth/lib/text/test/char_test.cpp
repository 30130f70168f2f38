/*
 * Pins the byte-level behaviour of `Char`: conversion from integers, ASCII classification, escaped
 * spellings, Latin-1 case mapping, ordering and the S-expression form. The tests share no state.
 * Failures are compared by exact message text through `message_of` and `of_sexp_message`, so
 * rewording an error breaks them.
 */
#include "base/plinth/lib/text/char.hpp"

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/test_util.hpp"

namespace plinth {
namespace {

using test::message_of;
using test::of_sexp_message;
namespace Sexp = parenlib::Sexp;

TEST(Char, OfIntAcceptsExactlyTheByteRange) {
    EXPECT_EQ(Char::of_int(-1), std::nullopt);
    EXPECT_EQ(Char::of_int(256), std::nullopt);
    EXPECT_EQ(Char::of_int(0), Char::min_char);
    EXPECT_EQ(Char::to_int(*Char::of_int(255)), 255);
    EXPECT_EQ(message_of<parenlib::Failure>([] { Char::of_int_exn(256); }),
              "Char.of_int_exn got integer out of range: 256");
    EXPECT_EQ(message_of<parenlib::Failure>([] { Char::of_int_exn(-1); }),
              "Char.of_int_exn got integer out of range: -1");
}

TEST(Char, DigitsAndTheirFailure) {
    EXPECT_EQ(Char::get_digit('7'), 7);
    EXPECT_EQ(Char::get_digit('a'), std::nullopt);
    EXPECT_EQ(Char::get_digit_exn('0'), 0);
    EXPECT_EQ(message_of<parenlib::Failure>([] { Char::get_digit_exn('\n'); }),
              "Char.get_digit_exn '\\n': not a digit");
    EXPECT_EQ(message_of<parenlib::Failure>([] { Char::get_digit_exn('a'); }),
              "Char.get_digit_exn 'a': not a digit");
}

TEST(Char, PredicatesAreAsciiOnly) {
    for (int i = 0; i < 256; ++i) {
        SCOPED_TRACE(i);
        const char c = Char::unsafe_of_int(i);
        EXPECT_EQ(Char::is_print(c), i >= 32 && i <= 126);
        // Codes 11 and 12 are not whitespace here, although the C library's `isspace` accepts
        // them.
        EXPECT_EQ(Char::is_whitespace(c), i == 32 || i == 10 || i == 9 || i == 13);
        EXPECT_EQ(Char::is_digit(c), i >= 48 && i <= 57);
        // Codes 128 to 255 fall outside every range in this loop, so Latin-1 letters must not
        // count as letters or as printable.
        EXPECT_EQ(Char::is_alpha(c), (i >= 65 && i <= 90) || (i >= 97 && i <= 122));
        EXPECT_EQ(Char::is_alphanum(c), Char::is_alpha(c) || Char::is_digit(c));
    }
    EXPECT_FALSE(Char::is_alphanum('_'));
}

TEST(Char, EscapedForms) {
    struct row {
        int code;
        std::string expected;
    };
    // A byte with no short form becomes a backslash and three decimal digits, not octal: 11 gives
    // \011, where octal would give \013. The single quote is escaped and the double quote is not.
    const row rows[] = {{0, "\\000"},   {'\'', "\\'"}, {11, "\\011"},  {'\\', "\\\\"}, {8, "\\b"},
                        {9, "\\t"},     {10, "\\n"},   {13, "\\r"},    {'a', "a"},     {'"', "\""},
                        {127, "\\127"}, {7, "\\007"},  {255, "\\255"}, {' ', " "}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.code);
        EXPECT_EQ(Char::escaped(Char::unsafe_of_int(r.code)), r.expected);
    }
}

TEST(Char, CaseMappingCoversLatin1) {
    struct row {
        int from;
        int lower;
        int upper;
    };
    // Latin-1 letters shift by 32 as ASCII ones do, so 196 pairs with 228. 215 and 247 are the
    // multiplication and division signs inside the letter ranges, and 223 and 255 have no
    // upper-case partner in Latin-1, so all four map to themselves.
    const row rows[] = {{'A', 'a', 'A'}, {'a', 'a', 'A'}, {196, 228, 196}, {228, 228, 196},
                        {215, 215, 215}, {223, 223, 223}, {255, 255, 255}, {247, 247, 247},
                        {192, 224, 192}, {'0', '0', '0'}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.from);
        EXPECT_EQ(Char::to_int(Char::lowercase(Char::unsafe_of_int(r.from))), r.lower);
        EXPECT_EQ(Char::to_int(Char::uppercase(Char::unsafe_of_int(r.from))), r.upper);
    }
    // The predicate does not follow the mapping: 192 has the lower-case form 224 and still is not
    // reported as upper case.
    EXPECT_FALSE(Char::is_uppercase(Char::unsafe_of_int(192)));
}

TEST(Char, CompareIsTheCodeDifference) {
    EXPECT_EQ(Char::compare('a', 'c'), -2);
    EXPECT_EQ(Char::compare('c', 'a'), 2);
    // Where char is signed, a byte above 127 is negative and would sort below 'a'; the order must
    // be that of the unsigned codes.
    EXPECT_GT(Char::compare(Char::max_char, 'a'), 0);
    EXPECT_EQ(Char::hash('A'), 65);
    EXPECT_EQ(Char::min('b', 'a'), 'a');
    EXPECT_EQ(Char::max(Char::max_char, 'a'), Char::max_char);
}

TEST(Char, SexpForms) {
    EXPECT_EQ(Char::sexp_of_t('x'), Sexp::atom("x"));
    EXPECT_EQ(Char::t_of_sexp(Sexp::atom("x")), 'x');
    const std::string one_only = "char_of_sexp: atom string must contain one character only";
    EXPECT_EQ(of_sexp_message([] { Char::t_of_sexp(Sexp::atom("ab")); }), one_only);
    EXPECT_EQ(of_sexp_message([] { Char::t_of_sexp(Sexp::atom("")); }), one_only);
    EXPECT_EQ(of_sexp_message([] { Char::t_of_sexp(Sexp::list({})); }),
              "char_of_sexp: atom needed");
}

}  // namespace
}  // namespace plinth
