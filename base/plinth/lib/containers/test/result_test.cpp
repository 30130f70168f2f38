/*
 * Checks a result type that holds either an Ok or an Error payload: its ordering, its s-expression
 * form, its transformers and builders, and the matchers used to test it. Most tests use the alias
 * r, with an int64_t on the Ok side and a string on the Error side, and compare whole results
 * against expected values built with Ok and Error. The s-expression functions receive the payload
 * converters as arguments, so the outer form and the payload can be varied separately. Tests share
 * no state and may run in any order.
 */
#include "base/plinth/lib/core/result.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/plinth/lib/containers/test/test_keys.hpp"
#include "base/plinth/lib/core/test/result_matchers.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/of_sexp_error.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth::Result {
namespace {

using parenlib::Sexp::atom;
using parenlib::Sexp::list;
using ::testing::ElementsAre;
using testing_matchers::IsError;
using testing_matchers::IsErrorWithText;
using testing_matchers::IsOk;
using testing_matchers::IsOkAndHolds;

using r = t<int64_t, std::string>;
using test::int_of_sexp;
using test::sexp_of_int;
using test::sexp_of_string;

// Payload reader for the Error side of r, passed to t_of_sexp beside int_of_sexp. The rows that
// reach it hold an atom there, so (Error x) gives the string x.
std::string string_of_sexp(const parenlib::Sexp::t& s) {
    return s.text();
}

// Compares instead of subtracting, because a - b can overflow int64_t and need not fit in an int.
// The result is exactly -1, 0 or 1, which lets callers test for equality with those values.
int three_way(int64_t a, int64_t b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

TEST(Result, CompareChecksIdentityThenCase) {
    int calls = 0;
    // Counts how often compare consults a payload comparator; the same lambda serves both sides,
    // so one counter covers Ok and Error.
    auto counting = [&calls](int64_t a, int64_t b) {
        ++calls;
        return three_way(a, b);
    };
    t<int64_t, int64_t> ok1 = Ok(1), err0 = Error(0), ok2 = Ok(2);
    // Each call passes one object twice. A result of 0 with the counter still at 0 shows that
    // identity settles it before the payloads are looked at.
    EXPECT_EQ(compare(counting, counting, ok1, ok1), 0);
    EXPECT_EQ(compare(counting, counting, err0, err0), 0);
    EXPECT_EQ(calls, 0);
    // Ok sorts before Error whatever they hold. The payloads 1 and 0 would give the opposite
    // order, so -1 here can't come from comparing them.
    EXPECT_EQ(compare(counting, counting, ok1, err0), -1);
    EXPECT_EQ(compare(counting, counting, err0, ok1), 1);
    EXPECT_EQ(calls, 0);
    // Two distinct Ok values do reach the comparator: three_way(1, 2) gives -1 and the counter
    // moves from 0 to 1.
    EXPECT_EQ(compare(counting, counting, ok1, ok2), -1);
    EXPECT_EQ(calls, 1);
}

// Pins the exact written text, with a capitalised tag followed by the payload. The first converter
// serves Ok and the second Error, so foo goes through sexp_of_string and 7 through sexp_of_int.
TEST(Result, SexpFormsAreStable) {
    t<std::string, int64_t> ok = Ok(std::string("foo")), err = Error(7);
    EXPECT_EQ(parenlib::Sexp::to_string_mach(sexp_of_t(sexp_of_string, sexp_of_int, ok)),
              "(Ok foo)");
    EXPECT_EQ(parenlib::Sexp::to_string_mach(sexp_of_t(sexp_of_string, sexp_of_int, err)),
              "(Error 7)");
}

// The first letter of a tag may be in either case, but that is the extent of the tolerance: the
// next test has OK refused.
TEST(Result, ReaderAcceptsBothSpellings) {
    struct row {
        parenlib::Sexp::t input;
        r expected;
    };
    const row rows[] = {
        {list({atom("Ok"), atom("3")}), Ok(3)},
        {list({atom("ok"), atom("3")}), Ok(3)},
        {list({atom("Error"), atom("x")}), Error(std::string("x"))},
        {list({atom("error"), atom("x")}), Error(std::string("x"))},
    };
    for (const row& c : rows) {
        // The rows share one assertion, so the trace is what tells which input failed.
        SCOPED_TRACE(parenlib::Sexp::to_string_mach(c.input));
        EXPECT_EQ((t_of_sexp<int64_t, std::string>(int_of_sexp, string_of_sexp, c.input)),
                  c.expected);
    }
}

TEST(Result, ReaderErrorsCarryTheWholeInput) {
    struct row {
        parenlib::Sexp::t input;
        std::string message;
    };
    const std::string p = "result.Stable.V1.t_of_sexp: ";
    // A bare atom that spells a known tag gets another message than an unknown one: Ok alone lacks
    // its payload, while foo is no tag at all. Exactly one payload is required, so both (Ok) and
    // (Ok 1 2) are refused, and the message repeats the tag as the input spelled it.
    const row rows[] = {
        {atom("Ok"), p + "sum tag must be a structured value"},
        {atom("error"), p + "sum tag must be a structured value"},
        {atom("foo"), p + "unexpected sum tag"},
        {list({atom("OK"), atom("3")}), p + "unexpected sum tag"},
        {list({}), p + "the empty list is an invalid sum"},
        {list({list({atom("Ok")}), atom("3")}), p + "a nested list is an invalid sum"},
        {list({atom("Ok")}), p + "sum tag \"Ok\" has incorrect number of arguments"},
        {list({atom("Ok"), atom("1"), atom("2")}),
         p + "sum tag \"Ok\" has incorrect number of arguments"},
        {list({atom("error")}), p + "sum tag \"error\" has incorrect number of arguments"},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(parenlib::Sexp::to_string_mach(c.input));
        try {
            (void)t_of_sexp<int64_t, std::string>(int_of_sexp, string_of_sexp, c.input);
            // The checks sit in the handler, so a call that returns normally would pass unnoticed
            // without this line.
            ADD_FAILURE() << "no error";
        } catch (const parenlib::Conv::Of_sexp_error& e) {
            EXPECT_TRUE(e.sexp().same_node(c.input));
            // Comparing the inner exception by its s-expression checks its kind and its message at
            // once.
            EXPECT_EQ(parenlib::Conv::sexp_of_exn(e.inner()),
                      list({atom("Failure"), atom(c.message)}));
        }
    }
}

TEST(Result, PayloadReaderErrorsPassThrough) {
    // The return type is spelled out because the body has no return statement and would otherwise
    // be deduced as void. The exception must come out as Not_found, not wrapped in Of_sexp_error
    // as the reader's own errors are.
    auto failing = [](const parenlib::Sexp::t&) -> int64_t { throw parenlib::Not_found(); };
    EXPECT_THROW((void)(t_of_sexp<int64_t, std::string>(failing, string_of_sexp,
                                                        list({atom("Ok"), atom("1")}))),
                 parenlib::Not_found);
}

TEST(Result, Readers) {
    r ok = Ok(4), err = Error(std::string("e"));
    EXPECT_TRUE(is_ok(ok));
    EXPECT_FALSE(is_error(ok));
    EXPECT_TRUE(is_error(err));
    // The qualifier is needed because the local variable ok hides the function of that name.
    EXPECT_EQ(Result::ok(ok), std::optional<int64_t>(4));
    EXPECT_EQ(Result::ok(err), std::nullopt);
    EXPECT_EQ(Result::error(err), std::optional<std::string>("e"));
    EXPECT_EQ(Result::error(ok), std::nullopt);
    // Fst and Snd tell the two sides apart by type. The extra parentheses keep the commas between
    // template arguments from splitting the macro's arguments.
    EXPECT_EQ(ok_fst(ok), (std::variant<Fst<int64_t>, Snd<std::string>>(Fst<int64_t>{4})));
    EXPECT_EQ(ok_fst(err), (std::variant<Fst<int64_t>, Snd<std::string>>(Snd<std::string>{"e"})));
}

TEST(Result, TransformersLeaveTheOtherSideAlone) {
    r ok = Ok(4), err = Error(std::string("e"));
    auto twice = [](int64_t x) { return x * 2; };
    auto shout = [](const std::string& s) { return s + "!"; };
    EXPECT_EQ(map(ok, twice), r(Ok(8)));
    EXPECT_EQ(map(err, twice), err);
    EXPECT_EQ(map_error(ok, shout), ok);
    EXPECT_EQ(map_error(err, shout), r(Error(std::string("e!"))));
    // Returns a result itself, so bind can turn Ok into Error: 4 becomes Ok(2), 3 becomes Error
    // "odd", and an Error that comes in goes out unchanged.
    auto half = [](int64_t x) -> r {
        if (x % 2 != 0) {
            return Error(std::string("odd"));
        }
        return Ok(x / 2);
    };
    EXPECT_EQ(Result::bind(ok, half), r(Ok(2)));
    EXPECT_EQ(Result::bind(r(Ok(3)), half), r(Error(std::string("odd"))));
    EXPECT_EQ(Result::bind(err, half), err);
    using namespace Monad_infix;
    // The parentheses matter: >>= is an assignment operator and binds more loosely than |, so
    // without them half | twice would be grouped first. Here 4 is halved to 2 and doubled back to
    // 4.
    EXPECT_EQ((ok >>= half) | twice, r(Ok(4)));
    // One vector collects from three calls: iter on Ok adds 4, iter on Error adds nothing, and
    // iter_error adds 1, the length of "e".
    std::vector<int64_t> seen;
    iter(ok, [&seen](int64_t x) { seen.push_back(x); });
    iter(err, [&seen](int64_t x) { seen.push_back(x); });
    iter_error(err, [&seen](const std::string& s) { seen.push_back(int64_t(s.size())); });
    EXPECT_THAT(seen, ElementsAre(4, 1));
    t<std::function<int64_t(int64_t)>, std::string> f = Ok(std::function<int64_t(int64_t)>(twice));
    t<std::function<int64_t(int64_t)>, std::string> no_f = Error(std::string("none"));
    EXPECT_EQ(Result::apply(f, 5), r(Ok(10)));
    EXPECT_EQ(Result::apply(no_f, 5), r(Error(std::string("none"))));
}

TEST(Result, Builders) {
    EXPECT_EQ((of_option(std::optional<int64_t>(1), std::string("none"))), r(Ok(1)));
    EXPECT_EQ((of_option(std::optional<int64_t>(), std::string("none"))),
              r(Error(std::string("none"))));
    // The value 5 is the error payload; it is dropped when the condition holds and returned when
    // it doesn't.
    EXPECT_THAT(ok_if_true(true, 5), IsOk());
    EXPECT_EQ(ok_if_true(false, 5).error_value(), 5);
    // try_with turns the exception into an Error, and ok_exn later throws it again with its type
    // intact, so a Failure put in comes out as a Failure.
    auto thrown = try_with([]() -> int64_t { throw parenlib::Failure("boom"); });
    ASSERT_THAT(thrown, IsError());
    EXPECT_THROW(ok_exn(thrown), parenlib::Failure);
    EXPECT_THAT(try_with([] { return int64_t{7}; }), IsOkAndHolds(7));
    EXPECT_EQ(ok_or_failwith(t<int64_t, std::string>(Ok(1))), 1);
    try {
        ok_or_failwith(t<int64_t, std::string>(Error(std::string("why"))));
        ADD_FAILURE() << "no failure";
    } catch (const parenlib::Failure& e) {
        EXPECT_EQ(e.message(), "why");
    }
}

TEST(Result, FailfFormatsTheError) {
    r failed = failf("%d items in %s", 3, "x");
    EXPECT_EQ(failed.error_value(), "3 items in x");
}

TEST(Result, CombinePassesTheFirstErrorFirst) {
    auto add = [](int64_t a, int64_t b) { return a + b; };
    auto cat = [](const std::string& a, const std::string& b) { return a + "," + b; };
    r a = Error(std::string("a")), b = Error(std::string("b"));
    // Only with two errors is cat called, with the left one first, giving "a,b". A single Error
    // comes back unchanged, and two Ok values are added, 1 + 2 = 3.
    EXPECT_EQ(combine(a, b, add, cat), r(Error(std::string("a,b"))));
    EXPECT_EQ(combine(r(Ok(1)), r(Ok(2)), add, cat), r(Ok(3)));
    EXPECT_EQ(combine(r(Ok(1)), b, add, cat), b);
    EXPECT_EQ(combine(a, r(Ok(2)), add, cat), a);
}

TEST(Result, AllStopsAtTheFirstError) {
    std::vector<r> good = {Ok(1), Ok(2), Ok(3)};
    EXPECT_EQ(all(good), (t<std::vector<int64_t>, std::string>(Ok(std::vector<int64_t>{1, 2, 3}))));
    // Holds two errors, yet the answer is just "x": all does not merge errors as combine does.
    std::vector<r> bad = {Ok(1), Error(std::string("x")), Error(std::string("y"))};
    EXPECT_EQ(all(bad).error_value(), "x");
    // With no elements there is nothing to fail, so the answer is Ok holding an empty vector.
    EXPECT_THAT(all(std::vector<r>{}), IsOkAndHolds(::testing::IsEmpty()));
    EXPECT_THAT(all_ignore(std::vector<t<unit, std::string>>{}), IsOk());
    // The outer Ok holds an inner Error, and join makes that inner Error the whole result.
    EXPECT_EQ(join(t<r, std::string>(Ok(r(Error(std::string("in")))))).error_value(), "in");
    EXPECT_THAT(ignore(r(Ok(1))), IsOk());
}

// A result that does not match says what it holds instead: above all, the error it carries.
TEST(Result, MatchersShowWhatTheyFound) {
    // Puts the verdict before the listener's text, so one string comparison checks both the match
    // and its explanation.
    auto explain = [](const auto& matcher, const auto& value) {
        ::testing::StringMatchResultListener listener;
        bool matched = ::testing::ExplainMatchResult(matcher, value, &listener);
        return (matched ? "match: " : "no match: ") + listener.str();
    };
    // The three failing values carry a string, an Or_error error and a caught exception. The
    // exception is shown in its s-expression form, (Failure boom).
    r why = Error(std::string("why"));
    Or_error::t<int64_t> because = Or_error::error_string("because");
    auto boom = try_with([]() -> int64_t { throw parenlib::Failure("boom"); });
    EXPECT_EQ(explain(IsOk(), why), "no match: which is an Error: why");
    EXPECT_EQ(explain(IsOkAndHolds(1), because), "no match: which is an Error: because");
    EXPECT_EQ(explain(IsOk(), boom), "no match: which is an Error: (Failure boom)");
    EXPECT_EQ(explain(IsError(), r(Ok(1))), "no match: which is Ok");
    EXPECT_EQ(explain(IsErrorWithText("why not"), why), "no match: whose text is \"why\"");
    // This matcher explains itself on success as well, unlike a plain mismatch report.
    EXPECT_EQ(explain(IsErrorWithText("why"), why), "match: whose text is \"why\"");
}

}  // namespace
}  // namespace plinth::Result
