/*
 * Checks how errors are built, combined, caught and raised again when a result is either a value
 * or an error. Matchers compare the value or the human-readable text, mach gives the exact
 * s-expression, and comparing get_cell results tells whether an error passed through unchanged or
 * was rebuilt. One test switches backtrace recording on and must switch it off again, as the
 * setting outlives the call that makes it.
 */
#include "base/plinth/lib/core/or_error.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/plinth/lib/containers/test/test_keys.hpp"
#include "base/plinth/lib/core/test/result_matchers.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth::Or_error {
namespace {

using parenlib::Sexp::atom;
using parenlib::Sexp::list;
using test::int_of_sexp;
using test::mach;
using test::sexp_of_int;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing_matchers::IsError;
using testing_matchers::IsErrorWithText;
using testing_matchers::IsOk;
using testing_matchers::IsOkAndHolds;

TEST(Error, FailwithsRaisesTheInfoConvertedLater) {
    // Declared outside the try block because the converter captures it by reference and runs only
    // in the handler, after that block has been left.
    int conversions = 0;
    try {
        Error::failwiths("m", int64_t{13}, [&conversions](int64_t n) {
            ++conversions;
            return sexp_of_int(n);
        });
    } catch (const Info::Exn& e) {
        // This check must come before the error is printed: the raise carries 13 unconverted, and
        // asking for the text on the next line is what runs the converter.
        EXPECT_EQ(conversions, 0);
        EXPECT_EQ(Error::to_string_hum(e.info()), "m: 13");
        EXPECT_EQ(mach(Error::sexp_of_t(e.info())), "(m 13)");
        EXPECT_EQ(mach(parenlib::Conv::sexp_of_exn(e)), "(m 13)");
        // Returning here leaves the failure below to be reached only when nothing was raised.
        return;
    }
    ADD_FAILURE() << "nothing raised";
}

TEST(OrError, CombineErrors) {
    // Sizes 0 to 10 check that the values come back in input order; size 0 also shows that an
    // empty input is Ok with an empty list.
    for (int n = 0; n <= 10; ++n) {
        SCOPED_TRACE(n);
        std::vector<t<int64_t>> oks;
        std::vector<int64_t> expected;
        for (int i = 0; i < n; ++i) {
            oks.push_back(Result::Ok(int64_t{i}));
            expected.push_back(i);
        }
        EXPECT_THAT(combine_errors(oks), IsOkAndHolds(expected));
    }
    // An error with an empty text still counts as an error, both alone and beside an Ok.
    EXPECT_THAT(combine_errors(std::vector<t<int64_t>>{error_string("")}), IsErrorWithText(""));
    EXPECT_THAT(combine_errors(std::vector<t<int64_t>>{Result::Ok(int64_t{1}), error_string("")}),
                IsErrorWithText(""));
    EXPECT_THAT(combine_errors_unit({Result::ok_unit, Result::ok_unit}), IsOk());
    EXPECT_THAT(combine_errors_unit({}), IsOk());
    // Each Ok is skipped and both errors are kept in input order, giving the same text as
    // Error::of_list would, "a; b".
    auto mixed = combine_errors_unit(
        {Result::ok_unit, error_string("a"), Result::ok_unit, error_string("b")});
    EXPECT_THAT(mixed, IsErrorWithText(Error::to_string_hum(
                           Error::of_list({Error::of_string("a"), Error::of_string("b")}))));
    EXPECT_THAT(mixed, IsErrorWithText("a; b"));
    EXPECT_EQ(mach(Error::sexp_of_t(mixed.error_value())), "(a b)");
}

TEST(OrError, TryWithCatchesEverything) {
    EXPECT_THAT(try_with([] { return int64_t{3}; }), IsOkAndHolds(3));
    // An ordinary exception is described by its s-expression, so the text is "(Failure x)" and not
    // just "x".
    EXPECT_THAT(try_with([]() -> int64_t { throw parenlib::Failure("x"); }),
                IsErrorWithText("(Failure x)"));
    Error::t e = Error::of_string("carried");
    auto caught = try_with([&e]() -> int64_t { Error::raise(e); });
    ASSERT_THAT(caught, IsError());
    // An error raised with Error::raise is recovered as the same cell, not wrapped in a new error.
    EXPECT_EQ(caught.error_value().get_cell(), e.get_cell());
    // The callback returns a result itself, so an error can arrive in two ways, returned or
    // thrown; both end up in a single, unnested result.
    auto joined = try_with_join([]() -> t<int64_t> { return error_string("inner"); });
    EXPECT_THAT(joined, IsErrorWithText("inner"));
    EXPECT_THAT(try_with_join([]() -> t<int64_t> { throw parenlib::Not_found(); }),
                IsErrorWithText("Not_found"));
}

TEST(OrError, TryWithBacktraceAppendsTheRecordedText) {
    parenlib::set_record_backtraces(true);
    Error::t e = Error::of_string("e");
    auto caught = try_with({.backtrace = true}, [&e]() -> int64_t { Error::raise(e); });
    // Recording is switched off before the first assertion, because a failed ASSERT leaves the
    // test at once and would otherwise keep it on for the tests that follow.
    parenlib::set_record_backtraces(false);
    ASSERT_THAT(caught, IsError());
    std::string text = Error::to_string_hum(caught.error_value());
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test; the rest of the trace is left unchecked and is printed on failure.
    EXPECT_EQ(text.rfind("e\nBacktrace:\nsp ", 0), 0u) << text;
    // Without recording, an exception carries no text.
    auto plain = try_with({.backtrace = true}, []() -> int64_t { throw parenlib::Exit(); });
    // The heading is added whenever a backtrace is asked for, even though nothing follows it here.
    EXPECT_THAT(plain, IsErrorWithText("Exit\nBacktrace:\n"));
}

TEST(OrError, OkExnRaisesTheErrorItself) {
    EXPECT_EQ(ok_exn(t<int64_t>(Result::Ok(int64_t{5}))), 5);
    Error::t e = Error::of_string("e");
    try {
        ok_exn(t<int64_t>(Result::Error(e)));
        ADD_FAILURE() << "nothing raised";
    } catch (const Info::Exn& x) {
        // The caller gets the very error stored in the result, which equal text alone would not
        // prove.
        EXPECT_EQ(x.info().get_cell(), e.get_cell());
    }
}

TEST(OrError, Builders) {
    // The builder's result names no success type, so the conversion to t<int64_t> supplies one for
    // the matcher; the next line reads the error through its value member instead.
    EXPECT_THAT(t<int64_t>(unimplemented("foo")), IsErrorWithText("unimplemented: foo"));
    EXPECT_EQ(mach(Error::sexp_of_t(unimplemented("foo").value)), "(unimplemented foo)");
    EXPECT_THAT(t<int64_t>(error("m", int64_t{2}, sexp_of_int)), IsErrorWithText("m: 2"));
    EXPECT_THAT(t<int64_t>(of_exn(std::make_exception_ptr(parenlib::Failure("f")))),
                IsErrorWithText("(Failure f)"));
    // Here the error side is an exception pointer. of_exn_result converts that side to an error
    // and lets an Ok through with its value.
    Result::t<int64_t, std::exception_ptr> thrown =
        Result::Error(std::make_exception_ptr(parenlib::Not_found()));
    EXPECT_THAT(of_exn_result(thrown), IsErrorWithText("Not_found"));
    EXPECT_THAT(of_exn_result(Result::t<int64_t, std::exception_ptr>(Result::Ok(int64_t{1}))),
                IsOkAndHolds(1));
}

TEST(OrError, MonadLetsErrorsThrough) {
    t<int64_t> err = error_string("e");
    auto plus = [](int64_t x) -> t<int64_t> { return Result::Ok(x + 1); };
    EXPECT_THAT(Or_error::bind(t<int64_t>(Result::Ok(int64_t{1})), plus), IsOkAndHolds(2));
    // plus never gets to add anything here: bind hands the existing error on, and map below does
    // the same.
    EXPECT_THAT(Or_error::bind(err, plus), IsErrorWithText("e"));
    EXPECT_THAT(map(err, [](int64_t x) { return x; }), IsErrorWithText("e"));
    EXPECT_THAT(all(std::vector<t<int64_t>>{}), IsOkAndHolds(IsEmpty()));
    EXPECT_THAT(all(std::vector<t<int64_t>>{Result::Ok(int64_t{1}), Result::Ok(int64_t{2})}),
                IsOkAndHolds(ElementsAre(1, 2)));
}

TEST(OrError, SexpForm) {
    t<int64_t> err = error("m", int64_t{1}, sexp_of_int);
    EXPECT_EQ(mach(sexp_of_t(sexp_of_int, err)), "(Error(m 1))");
    EXPECT_EQ(mach(sexp_of_t(sexp_of_int, t<int64_t>(Result::Ok(int64_t{4})))), "(Ok 4)");
    // Reading does not split the payload into message and value again: (m 1) stays whole and
    // prints as "(m 1)", while the error built above from "m" and 1 would print as "m: 1".
    auto back =
        t_of_sexp<int64_t>(int_of_sexp, list({atom("Error"), list({atom("m"), atom("1")})}));
    EXPECT_THAT(back, IsErrorWithText("(m 1)"));
    EXPECT_THAT(t_of_sexp<int64_t>(int_of_sexp, list({atom("Ok"), atom("4")})), IsOkAndHolds(4));
}

}  // namespace
}  // namespace plinth::Or_error
