/*
 * Exercises the result helpers: mapping a fallible function over a list, combining results with
 * the roles of Ok and Error swapped, and results whose error is an exception pointer. Values go in
 * as literal Ok or Error results and are read back through matchers or the ok_value and
 * error_value accessors.
 */
#include "base/plinth/extended/lib/core/extended_result.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/result_matchers.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/printer.hpp"

namespace {

using plinth::testing_matchers::IsError;
using plinth::testing_matchers::IsErrorWithText;
using plinth::testing_matchers::IsOk;
using plinth::testing_matchers::IsOkAndHolds;

using namespace plinth_extended;
using plinth::Result::Error;
using plinth::Result::Ok;
using R = plinth::Result::t<int64_t, std::string>;

TEST(ExtendedResultTest, MapMonadRunsEveryElementFirst) {
    std::vector<int64_t> seen;
    auto f = [&](int64_t x) -> R {
        seen.push_back(x);
        if (x == 2) {
            return Error(std::string("two"));
        }
        return Ok(x * 10);
    };
    auto r = Extended_result::Ok_monad::map_monad(std::vector<int64_t>{1, 2, 3}, f);
    // The failure at 2 does not stop the run: 3 is still passed to f, so its side effects happen
    // for later elements too. Stopping early would leave seen as {1, 2}.
    EXPECT_EQ(seen, (std::vector<int64_t>{1, 2, 3}));
    EXPECT_THAT(r, IsErrorWithText("two"));
    auto all = Extended_result::Ok_monad::map_monad(std::vector<int64_t>{1, 3}, f);
    EXPECT_EQ(all.ok_value(), (std::vector<int64_t>{10, 30}));
    auto empty = Extended_result::Ok_monad::map_monad(std::vector<int64_t>{}, f);
    EXPECT_TRUE(empty.ok_value().empty());
    auto ignored = Extended_result::Ok_monad::map_monad_ignore(
        std::vector<int64_t>{},
        [](int64_t) -> plinth::Result::t<plinth::unit, std::string> { return Ok(plinth::unit{}); });
    EXPECT_THAT(ignored, IsOk());
}

TEST(ExtendedResultTest, ErrorMonad) {
    using E = plinth::Result::t<int64_t, std::string>;
    // With no Ok in the list, the result is an error holding both messages in input order.
    std::vector<E> two_errors = {Error(std::string("a")), Error(std::string("b"))};
    auto r = Extended_result::Error_monad::all(two_errors);
    ASSERT_THAT(r, IsError());
    EXPECT_EQ(r.error_value(), (std::vector<std::string>{"a", "b"}));
    // One Ok is enough: its 7 becomes the result and the errors on both sides are dropped.
    std::vector<E> with_ok = {Error(std::string("a")), Ok(int64_t{7}), Error(std::string("b"))};
    auto first_ok = Extended_result::Error_monad::all(with_ok);
    EXPECT_THAT(first_ok, IsOkAndHolds(7));
}

TEST(ExtendedResultTest, ExnResult) {
    using Extended_result::Exn_result::t;
    t<int64_t> one = Ok(int64_t{1});
    EXPECT_EQ(parenlib::Sexp::to_string_mach(Extended_result::Exn_result::sexp_of_t(
                  [](int64_t x) { return parenlib::Conv::sexp_of_int(x); }, one)),
              "(Ok 1)");
    EXPECT_EQ(Extended_result::Exn_result::ok(one), 1);
    t<int64_t> failed = Error(std::make_exception_ptr(parenlib::Failure("boom")));
    // Unwrapping a failed result rethrows the held exception with its own type, so callers can
    // catch Failure.
    EXPECT_THROW(Extended_result::Exn_result::ok(failed), parenlib::Failure);
    auto doubled = Extended_result::Exn_result::monad::bind(
        one, [](int64_t x) -> t<int64_t> { return Ok(x * 2); });
    EXPECT_EQ(doubled.ok_value(), 2);
}

TEST(ExtendedResultTest, ExnResultMonadAtTheModuleLevel) {
    namespace Er = Extended_result::Exn_result;
    using Er::t;
    // Exception pointers compare equal when they refer to the same exception object, so one shared
    // boom lets the later checks prove that the error is passed on and not rebuilt.
    const std::exception_ptr boom = std::make_exception_ptr(parenlib::Failure("boom"));
    auto twice = [](int64_t x) -> t<int64_t> { return Ok(x * 2); };
    const t<int64_t> one = Er::return_(int64_t{1});
    const t<int64_t> failed = Error(boom);
    EXPECT_EQ(Er::bind(one, twice).ok_value(), 2);
    EXPECT_EQ(Er::bind(failed, twice).error_value(), boom);
    EXPECT_EQ(Er::map(one, [](int64_t x) { return x + 1; }).ok_value(), 2);
    EXPECT_EQ(Er::join(t<t<int64_t>>(Ok(one))).ok_value(), 1);
    EXPECT_TRUE(Er::ignore(one).is_ok());
    EXPECT_EQ(Er::all(std::vector<t<int64_t>>{one, failed, one}).error_value(), boom);
    EXPECT_TRUE(Er::all_ignore({Er::ignore(one), Er::ignore(one)}).is_ok());
    {
        using Er::operator>>=;
        using Er::operator|;
        // The inner parentheses are required: >>= binds more loosely than |, so without them twice
        // and the lambda would be grouped first. The value goes from 1 to 2 to 3.
        EXPECT_EQ(((one >>= twice) | [](int64_t x) { return x + 1; }).ok_value(), 3);
    }
    {
        using namespace Er::Monad_infix;
        EXPECT_EQ((failed >>= twice).error_value(), boom);
    }
}

}  // namespace
