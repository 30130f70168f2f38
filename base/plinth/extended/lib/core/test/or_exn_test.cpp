/*
 * Runs functions that return or throw and checks the resulting values, whose error side is a
 * `std::exception_ptr`. Errors are mostly compared as pointers, so a passing check means the very
 * same exception object was carried along, not just one with an equal message; the rendered text
 * is matched where the exception is made inside the call. The later tests chain such results, or
 * raise the carried error again and capture it with `raised_exception`.
 */
#include "base/plinth/extended/lib/core/or_exn.hpp"

#include <functional>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/plinth/extended/lib/core/test/raised_exception.hpp"
#include "base/plinth/lib/core/test/result_matchers.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"

namespace {

namespace Or_exn = plinth_extended::Or_exn;
using plinth::Result::Error;
using plinth::Result::Ok;
using plinth::testing_matchers::IsErrorWithText;
using plinth::testing_matchers::IsOkAndHolds;

using or_exn_int = Or_exn::t<int64_t>;

TEST(OrExnTest, IsTheExceptionResultOfExtendedResult) {
    // `is_same_v` asks for one identical type, so a wrapper that merely converts to the other
    // would stop the build here.
    static_assert(
        std::is_same_v<or_exn_int, plinth_extended::Extended_result::Exn_result::t<int64_t>>);
    static_assert(std::is_same_v<or_exn_int, plinth::Result::t<int64_t, std::exception_ptr>>);
    // A value made here goes through the other modules' operations unchanged.
    or_exn_int made = Or_exn::try_with([](int64_t x) { return x + 1; }, int64_t{1});
    EXPECT_EQ(plinth_extended::Extended_result::Exn_result::ok(made), 2);
    // The 2 made above becomes 2 * 10 = 20.
    auto mapped = plinth_extended::Extended_result::Exn_result::monad::map(
        made, [](int64_t x) { return x * 10; });
    EXPECT_THAT(mapped, IsOkAndHolds(20));
    or_exn_int failed = Or_exn::failwith("gone");
    // The identity function hands back the same pointer, so the rebuilt error has to equal the
    // original.
    EXPECT_EQ(plinth::Result::map_error(failed, [](const std::exception_ptr& e) { return e; }),
              failed);
}

TEST(OrExnTest, TryWithCatchesEveryKind) {
    EXPECT_THAT(Or_exn::try_with([](int64_t x) { return x + 1; }, int64_t{1}), IsOkAndHolds(2));
    struct case_ {
        const char* name;
        std::function<int64_t(int64_t)> f;
        std::string text;  // the rendered exception; empty to only check that it is kept
    };
    // The thrown int does not derive from `std::exception`, so a handler for that base class alone
    // would let it escape. Rows with an empty text only check that an error came back.
    std::vector<case_> cases = {
        {"not found", [](int64_t) -> int64_t { throw parenlib::Not_found(); }, "Not_found"},
        {"an int", [](int64_t) -> int64_t { throw 7; }, ""},
        {"no memory", [](int64_t) -> int64_t { throw std::bad_alloc(); }, ""},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        or_exn_int r = Or_exn::try_with(c.f, int64_t{0});
        ASSERT_TRUE(r.is_error());
        if (!c.text.empty()) {
            EXPECT_THAT(r, IsErrorWithText(c.text));
        }
    }
    // Raising the stored error again shows that the int kept both its type and its value.
    // `rethrow_exception` never returns, so the test cannot slip past the handler unnoticed.
    or_exn_int an_int = Or_exn::try_with([](int64_t) -> int64_t { throw 7; }, int64_t{0});
    try {
        std::rethrow_exception(an_int.error_value());
    } catch (int x) {
        EXPECT_EQ(x, 7);
    }
}

TEST(OrExnTest, TryWithBind) {
    std::exception_ptr e = std::make_exception_ptr(parenlib::Not_found());
    // The function already returns a result, so its error comes back as it is, with the same
    // pointer and no second layer.
    or_exn_int returned =
        Or_exn::try_with_bind([&](int64_t) -> or_exn_int { return Error(e); }, int64_t{0});
    ASSERT_TRUE(returned.is_error());
    EXPECT_EQ(returned.error_value(), e);
    EXPECT_THAT(Or_exn::try_with_bind([](int64_t x) -> or_exn_int { return Ok(x); }, int64_t{5}),
                IsOkAndHolds(5));
    // A throw inside the function ends up in the same flat result as a returned error. The message
    // is one word and renders without quotes; a message with a space in it renders quoted.
    or_exn_int raised = Or_exn::try_with_bind(
        [](int64_t) -> or_exn_int { throw parenlib::Failure("inside"); }, int64_t{0});
    EXPECT_THAT(raised, IsErrorWithText("(Failure inside)"));
}

TEST(OrExnTest, FailwithBuildsWithoutRaising) {
    or_exn_int r = Or_exn::failwith("any message");
    EXPECT_THAT(r, IsErrorWithText("(Failure \"any message\")"));
}

// The four operators, in the order `>>|?`, `>>=?`, `>>|!`, `>>=!`, on `Ok` and on `Error`.
TEST(OrExnTest, Operators) {
    // Two different exceptions let the checks below tell an error that was passed in from one that
    // the function returned.
    std::exception_ptr carried = std::make_exception_ptr(parenlib::Not_found());
    std::exception_ptr returned_by_f = std::make_exception_ptr(parenlib::Exit());
    or_exn_int three = Ok(int64_t{3});
    or_exn_int error = Error(carried);
    // Shared by the three lambdas, so the totals below show whether a function ran at all.
    int64_t calls = 0;
    auto doubling = [&](int64_t x) {
        ++calls;
        return x * 2;
    };
    auto four = [&](int64_t) -> or_exn_int {
        ++calls;
        return Ok(int64_t{4});
    };
    auto fails = [&](int64_t) -> or_exn_int {
        ++calls;
        return Error(returned_by_f);
    };

    EXPECT_THAT(Or_exn::Infix::map(three, doubling), IsOkAndHolds(6));
    EXPECT_EQ(Or_exn::Infix::map(error, doubling), error);
    EXPECT_THAT(Or_exn::Infix::bind(three, four), IsOkAndHolds(4));
    EXPECT_EQ(Or_exn::Infix::bind(error, four), error);
    // Only the two calls on `three` ran their function; the two on `error` skipped it.
    EXPECT_EQ(calls, 2);

    EXPECT_EQ(Or_exn::Infix::map_exn(three, doubling), 6);
    // `raised_exception` gives null when the call returns, so equality with `carried` proves both
    // that it raised and what it raised.
    EXPECT_EQ(
        plinth_extended::test::raised_exception([&] { Or_exn::Infix::map_exn(error, doubling); }),
        carried);
    EXPECT_EQ(calls, 3);

    EXPECT_EQ(Or_exn::Infix::bind_exn(three, four), 4);
    // Here the function does run, and the error it returns is raised in place of a value.
    EXPECT_EQ(
        plinth_extended::test::raised_exception([&] { Or_exn::Infix::bind_exn(three, fails); }),
        returned_by_f);
    // One call each to `four` and `fails` takes the count from 3 to 5.
    EXPECT_EQ(calls, 5);
    EXPECT_EQ(
        plinth_extended::test::raised_exception([&] { Or_exn::Infix::bind_exn(error, four); }),
        carried);
    EXPECT_EQ(calls, 5);

    // Exceptions of the function are not caught.
    EXPECT_EQ(plinth::test::raised<parenlib::Failure>([&] {
                  // Unlike `try_with`, `map` lets a throw from its function reach the caller
                  // instead of turning it into an error.
                  Or_exn::Infix::map(three,
                                     [](int64_t) -> int64_t { throw parenlib::Failure("f"); });
              }),
              "f");
}

TEST(OrExnTest, MonadOperations) {
    using namespace Or_exn::Monad_infix;
    or_exn_int three = Or_exn::return_(int64_t{3});
    auto plus_one = [](int64_t x) -> or_exn_int { return Ok(x + 1); };
    // The parentheses are needed because `|` binds tighter than `>>=` in C++. The steps are 3,
    // then 3 + 1 = 4, then 4 * 10 = 40.
    EXPECT_THAT((three >>= plus_one) | [](int64_t x) { return x * 10; }, IsOkAndHolds(40));
    Or_exn::t<or_exn_int> nested = Ok(three);
    EXPECT_THAT(Or_exn::join(nested), IsOkAndHolds(3));
    EXPECT_TRUE(Or_exn::ignore(three).is_ok());
    std::exception_ptr first = std::make_exception_ptr(parenlib::Not_found());
    // With two different errors in the list, the check below shows that the earlier one is
    // reported.
    std::vector<or_exn_int> with_errors = {three, Error(first),
                                           Error(std::make_exception_ptr(parenlib::Exit()))};
    EXPECT_EQ(Or_exn::all(with_errors).error_value(), first);
    EXPECT_THAT(Or_exn::all(std::vector<or_exn_int>{three, Ok(int64_t{4})}),
                IsOkAndHolds(std::vector<int64_t>{3, 4}));
    EXPECT_EQ(Or_exn::all_ignore({Ok(plinth::unit{}), Error(first)}).error_value(), first);
}

}  // namespace
