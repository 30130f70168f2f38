/*
 * Drives a cursor that walks round a fixed array, by plain steps and by searches, and checks its
 * text and binary forms. The cursor holds the index of the element returned last, and both next
 * and find_next start from the one after it. A new cursor stands on the last element, so the first
 * step gives the first. The text form drops this position and the binary form keeps it, which is
 * why the two are read back with different expectations.
 */
#include "domain/estimate/round_robin.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/bin_test_util.hpp"
#include "base/plinth/lib/core/test/result_matchers.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/sexp/core/conv.hpp"
#include "base/sexp/core/exception.hpp"
#include "base/sexp/core/reader.hpp"
#include "domain/estimate/round_robin_bin.hpp"

namespace {

using plinth::testing_matchers::IsErrorWithText;
namespace Round_robin = tolvar::Round_robin;
using cursor = Round_robin::t<std::string>;

// Each step: a `next`, or a `find_next` with a predicate true of the listed elements.
struct round_robin_step {
    // False means a next, for which accepted is ignored.
    bool find;
    std::vector<std::string> accepted;
    std::optional<std::string> result;
};

// Runs the steps on one cursor, so each result depends on where the step before left it.
void round_robin_walk(cursor& r, const std::vector<round_robin_step>& steps) {
    for (size_t i = 0; i < steps.size(); ++i) {
        const round_robin_step& s = steps[i];
        SCOPED_TRACE(testing::Message() << "step " << i);
        if (!s.find) {
            // Wrapped in an optional so that both kinds of step compare with the same field.
            EXPECT_EQ(std::optional<std::string>(Round_robin::next(r)), s.result);
            continue;
        }
        EXPECT_EQ(Round_robin::find_next(r,
                                         [&](const std::string& x) {
                                             for (const std::string& a : s.accepted) {
                                                 if (a == x) {
                                                     return true;
                                                 }
                                             }
                                             return false;
                                         }),
                  s.result);
    }
}

TEST(RoundRobin, WalksAndSearches) {
    struct walk {
        std::string name;
        std::vector<std::string> elements;
        std::vector<round_robin_step> steps;
    };
    // With the cursor on b, a search for b tries c and a first and comes to b last. A search
    // without a match tries each element once and leaves the cursor on b, so the following next
    // gives c. In the last walk a new cursor stands on c: the search for b or c passes a and stops
    // on b, and the next search starts at c.
    const std::vector<walk> walks = {
        {"next goes round",
         {"a", "b", "c"},
         {{false, {}, "a"},
          {false, {}, "b"},
          {false, {}, "c"},
          {false, {}, "a"},
          {false, {}, "b"}}},
        {"one element",
         {"a"},
         {{false, {}, "a"},
          {false, {}, "a"},
          {true, {"a"}, "a"},
          {true, {}, std::nullopt},
          {false, {}, "a"}}},
        {"the current element is tried last",
         {"a", "b", "c"},
         {{false, {}, "a"}, {false, {}, "b"}, {true, {"b"}, "b"}, {false, {}, "c"}}},
        {"a failed search goes once round",
         {"a", "b", "c"},
         {{false, {}, "a"}, {false, {}, "b"}, {true, {}, std::nullopt}, {false, {}, "c"}}},
        {"a search stops on the first match",
         {"a", "b", "c"},
         {{true, {"b", "c"}, "b"}, {true, {"a", "c"}, "c"}, {false, {}, "a"}}},
    };
    for (const walk& w : walks) {
        SCOPED_TRACE(w.name);
        cursor r = Round_robin::create(w.elements).ok_value();
        round_robin_walk(r, w.steps);
    }
}

TEST(RoundRobin, CreateRefusesAnEmptyArrayAndCopiesItsArgument) {
    EXPECT_THAT(Round_robin::create(std::vector<int64_t>{}),
                IsErrorWithText("Elements array is empty"));
    std::vector<std::string> mine = {"a", "b"};
    cursor r = Round_robin::create(mine).ok_value();
    // The cursor has its own copy, so this write must not show up in the walk.
    mine[0] = "z";
    EXPECT_EQ(Round_robin::next(r), "a");
    // elements gives access to the cursor's own array, so a write here does change what next
    // returns.
    Round_robin::elements(r)[1] = "y";
    EXPECT_EQ(Round_robin::next(r), "y");
}

TEST(RoundRobin, SexpHoldsTheElementsOnly) {
    auto r = Round_robin::create(std::vector<int64_t>{1, 2, 3}).ok_value();
    const auto write = [&] {
        return plinth::test::mach(Round_robin::sexp_of_t(parenlib::Conv::sexp_of_int, r));
    };
    EXPECT_EQ(write(), "(1 2 3)");
    // Two steps move the position, but the text stays the same because it holds the elements only.
    Round_robin::next(r);
    Round_robin::next(r);
    EXPECT_EQ(write(), "(1 2 3)");
    auto back =
        Round_robin::t_of_sexp(parenlib::Conv::int_of_sexp, parenlib::Sexp::of_string("(1 2 3)"));
    // A cursor read from text starts afresh at the first element, wherever the written one stood.
    EXPECT_EQ(Round_robin::next(back), 1);
    // Reading from text applies the same check for an empty array as create. Input that is not a
    // list fails earlier, in the array reader, with a different error.
    EXPECT_EQ(plinth::test::message_of<parenlib::Failure>([] {
                  Round_robin::t_of_sexp(parenlib::Conv::int_of_sexp,
                                         parenlib::Sexp::of_string("()"));
              }),
              "Elements array is empty");
    EXPECT_EQ(plinth::test::of_sexp_message([] {
                  Round_robin::t_of_sexp(parenlib::Conv::int_of_sexp,
                                         parenlib::Sexp::of_string("a"));
              }),
              "array_of_sexp: list needed");
}

TEST(RoundRobin, BinaryFormKeepsThePosition) {
    using Bin = Round_robin::Bin_io<int64_t>;
    auto r = Round_robin::create(std::vector<int64_t>{1, 2, 3}).ok_value();
    // The bytes are the length, the elements and the index. A new cursor of three has index 2, and
    // after one step the index wraps to 0.
    EXPECT_EQ(bin_test::dump<Bin>(r), (bin_test::Bytes{0x03, 0x01, 0x02, 0x03, 0x02}));
    Round_robin::next(r);
    const bin_test::Bytes bytes = bin_test::dump<Bin>(r);
    EXPECT_EQ(bytes, (bin_test::Bytes{0x03, 0x01, 0x02, 0x03, 0x00}));
    auto back = bin_test::load<Bin>(bytes);
    // Both cursors stand at index 0, so both give 2. If the position had been lost, the one read
    // back would give 1.
    EXPECT_EQ(Round_robin::next(back), Round_robin::next(r));
    // Read unchecked: an index out of range comes back into range on the next advance.
    auto far = bin_test::load<Bin>({0x02, 0x07, 0x08, 0x05});
    EXPECT_EQ(Round_robin::next(far), 7);
    // Only the binary reader makes an empty cursor.
    auto empty = bin_test::load<Bin>({0x00, 0x00});
    // With no elements there is nothing to try, so the search ends without taking a modulus. next
    // has no such way out: it computes (0 + 1) % 0 and raises.
    EXPECT_EQ(Round_robin::find_next(empty, [](int64_t) { return true; }), std::nullopt);
    EXPECT_EQ(empty.idx, 0);
    EXPECT_EQ(
        plinth::test::message_of<parenlib::Invalid_argument>([&] { Round_robin::next(empty); }),
        "1 % 0 in plinth_int: modulus should be positive");
    // The length promises three elements but the input ends after one.
    EXPECT_EQ(bin_test::read_failure<Bin>({0x03, 0x01}), "other");
    const unsigned char byte = 0;
    // Hides the alias of the same name for the rest of this test.
    const unsigned char* cursor = &byte;
    // The type is not a variant, so this entry point raises instead of reading the byte.
    EXPECT_EQ(plinth::test::raised([&] { Bin::bin_read_t__(&cursor, &byte + 1, 0); }),
              "(Wirepack.Common.Read_error\"Variant_wrong_type / round_robin.t\")");
}

}  // namespace
