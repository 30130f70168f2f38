/*
 * Exercises descriptions that say which parts of a nested value to work on: `_` stands for the
 * value reached, and list, string, option, ok and error step one level further in. Generic::on
 * pairs a value with a description; the pair can be counted, listed, folded or walked, while a
 * function given as a third argument, through `|` or through map rebuilds the same shape with the
 * parts replaced. Parts a description does not match, such as an empty option or the other side of
 * a result, are skipped.
 */
#include "base/plinth/extended/lib/containers/generic.hpp"

#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace Generic = plinth_extended::Generic;
using Generic::_;
using plinth::Result::Error;
using plinth::Result::Ok;

using generic_nested = std::vector<std::vector<int64_t>>;
using generic_result = plinth::Result::t<int64_t, std::string>;

// The 3 occurs twice, in neighbouring lists, so that dropping duplicates or swapping lists would
// change the results below.
const generic_nested generic_sample = {{1}, {2, 3}, {3, 4}};

TEST(Generic, LengthsAndMapsFollowTheDescription) {
    const auto size = [](const auto& l) { return static_cast<int64_t>(l.size()); };
    // The function gets each inner list, giving one size per list; with `_` alone, below, it gets
    // the outer list once and returns 3.
    EXPECT_EQ(Generic::on(generic_sample, Generic::list(_), size), (std::vector<int64_t>{1, 2, 2}));
    EXPECT_EQ(Generic::on(generic_sample, _, size), 3);
    EXPECT_EQ(
        Generic::on(generic_sample, Generic::list(Generic::list(_))) |
            [](int64_t x) { return x * 10; },
        (generic_nested{{10}, {20, 30}, {30, 40}}));

    EXPECT_EQ(Generic::length(Generic::on(generic_sample, Generic::list(Generic::list(_)))), 5);
    EXPECT_EQ(Generic::length(Generic::on(generic_sample, Generic::list(_))), 3);
    // A bare `_` is one focus, however many elements the value holds.
    EXPECT_EQ(Generic::length(Generic::on(std::vector<int64_t>{1, 2, 3, 4}, _)), 1);
}

TEST(Generic, FociComeDepthFirstInListOrder) {
    const auto fv = Generic::on(generic_sample, Generic::list(Generic::list(_)));
    EXPECT_EQ(Generic::to_list(fv), (std::vector<int64_t>{1, 2, 3, 3, 4}));
    // Appending digits depends on the order of the calls, so the string shows left-to-right
    // folding.
    EXPECT_EQ(Generic::fold(fv, std::string(),
                            [](std::string acc, int64_t x) { return acc + std::to_string(x); }),
              "12334");
    std::vector<int64_t> seen;
    Generic::iter(fv, [&](int64_t x) { seen.push_back(x); });
    EXPECT_EQ(seen, Generic::to_list(fv));
}

TEST(Generic, StringsOptionsAndResults) {
    const std::vector<std::string> words = {"asdf", "a"};
    // The functions see single characters, yet the result is again a list of words; toupper
    // returns int, hence the cast.
    EXPECT_EQ(Generic::map(Generic::on(words, Generic::list(Generic::string)),
                           [](char c) { return static_cast<char>(std::toupper(c)); }),
              (std::vector<std::string>{"ASDF", "A"}));

    const std::vector<generic_result> results = {Error(std::string("foo")), Ok(int64_t{1}),
                                                 Error(std::string("banana"))};
    EXPECT_EQ(Generic::length(Generic::on(results, Generic::list(Generic::error(_)))), 2);
    EXPECT_EQ(Generic::length(Generic::on(results, Generic::list(Generic::ok(_)))), 1);
    const std::vector<std::vector<generic_result>> nested = {
        {Error(std::string("foo"))}, {Ok(int64_t{2}), Error(std::string("banana"))}};
    // Ok(2) adds nothing to the list, and the errors of the two inner lists are joined in order.
    EXPECT_EQ(
        Generic::to_list(Generic::on(nested, Generic::list(Generic::list(Generic::error(_))))),
        (std::vector<std::string>{"foo", "banana"}));

    const std::vector<std::optional<int64_t>> options = {3, std::nullopt, 4};
    EXPECT_EQ(Generic::to_list(Generic::on(options, Generic::list(Generic::option(_)))),
              (std::vector<int64_t>{3, 4}));
}

TEST(Generic, ErrorMapLeavesASuccessAlone) {
    const generic_result success = Ok(int64_t{7});
    int64_t calls = 0;
    // With no error to focus on, the function must not run at all, which the counter shows.
    const auto mapped = Generic::on(success, Generic::error(_), [&](const std::string& e) {
        ++calls;
        return e + "!";
    });
    EXPECT_EQ(mapped, success);
    EXPECT_EQ(calls, 0);
}

TEST(Generic, CallerExceptionEndsTheTraversal) {
    std::vector<int64_t> seen;
    EXPECT_THROW(Generic::iter(Generic::on(generic_sample, Generic::list(Generic::list(_))),
                               [&](int64_t x) {
                                   // The foci are 1, 2, 3, 3, 4, so the throw comes at the third
                                   // and neither the second 3 nor the 4 is reached.
                                   if (x == 3) {
                                       throw std::runtime_error("stop");
                                   }
                                   seen.push_back(x);
                               }),
                 std::runtime_error);
    EXPECT_EQ(seen, (std::vector<int64_t>{1, 2}));
}

}  // namespace
