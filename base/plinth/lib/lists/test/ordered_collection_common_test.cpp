/*
 * Checks how an optional position and length are resolved against a collection's length, and how
 * slice turns negative indexes into a position and a length. The resolving function comes in two
 * forms, one returning a Result and one raising, and the same table drives both.
 */
#include "base/plinth/lib/lists/ordered_collection_common.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/sexp/core/exception.hpp"

namespace plinth {
namespace {

namespace O = Ordered_collection_common;

TEST(OrderedCollectionCommon, GetPosLenExnChecksInOrder) {
    struct row {
        int64_t length;
        O::pos_len args;
        std::pair<int64_t, int64_t> ok;
        const char* error;  // null: ok
    };
    // A missing position counts as 0 and a missing length as the rest, so position 10 of 10 gives
    // an empty range. With both arguments negative, the position is the one reported.
    const row rows[] = {
        {10, {}, {0, 10}, nullptr},
        {10, {.pos = 10}, {10, 0}, nullptr},
        {10, {.pos = 11}, {}, "Start position after the end: 11 > 10"},
        {10, {.pos = -1}, {}, "Negative position: -1 < 0"},
        {10, {.pos = 3, .len = 7}, {3, 7}, nullptr},
        {10, {.pos = 3, .len = 8}, {}, "pos + len past end: 3 + 8 > 10"},
        {10, {.len = -1}, {}, "Negative length: -1"},
        {10, {.pos = -1, .len = -1}, {}, "Negative position: -1 < 0"},
        {0, {}, {0, 0}, nullptr},
        {0, {.pos = 0, .len = 0}, {0, 0}, nullptr},
        {0, {.pos = 1}, {}, "Start position after the end: 1 > 0"},
    };
    for (const row& r : rows) {
        // -99 appears in the trace where an argument was left out.
        SCOPED_TRACE(testing::Message()
                     << "length " << r.length << " pos " << r.args.pos.value_or(-99) << " len "
                     << r.args.len.value_or(-99));
        const auto result = O::get_pos_len(r.length, r.args);
        if (r.error == nullptr) {
            EXPECT_EQ(O::get_pos_len_exn(r.length, r.args), r.ok);
            EXPECT_EQ(result,
                      (Result::t<std::pair<int64_t, int64_t>, std::string>(Result::Ok(r.ok))));
        } else {
            EXPECT_EQ(result, (Result::t<std::pair<int64_t, int64_t>, std::string>(
                                  Result::Error(std::string(r.error)))));
            try {
                O::get_pos_len_exn(r.length, r.args);
                // Records the failure without leaving the test, so the remaining rows still run.
                ADD_FAILURE() << "no exception";
            } catch (const parenlib::Invalid_argument& e) {
                EXPECT_EQ(e.message(), r.error);
            }
        }
    }
}

TEST(OrderedCollectionCommon, SliceCountsNegativeIndexesFromTheEnd) {
    const std::string s = "abcde";
    auto length_of = [](const std::string& x) { return static_cast<int64_t>(x.size()); };
    auto sub = [](const std::string& x, int64_t pos, int64_t len) {
        return x.substr(static_cast<size_t>(pos), static_cast<size_t>(len));
    };
    // A stop of 0 means the end of the string. For (1, -1) the stop becomes 4, which gives 3
    // characters from position 1.
    EXPECT_EQ(O::slice(length_of, sub, s, 0, 0), "abcde");
    EXPECT_EQ(O::slice(length_of, sub, s, -2, 0), "de");
    EXPECT_EQ(O::slice(length_of, sub, s, 1, -1), "bcd");
    EXPECT_EQ(O::normalize(length_of, s, -1), 4);
    // An index past the end is passed through unchanged; normalize does no range check.
    EXPECT_EQ(O::normalize(length_of, s, 7), 7);
    // A length beyond the integers reaches `sub` as a negative one, which it refuses.
    auto args = [](const std::string&, int64_t pos, int64_t len) { return std::pair(pos, len); };
    // The start becomes INT64_MIN + 5 and the stop 5, so the length would be 2^63, one more than
    // an int64_t holds. In the next line it would fall below INT64_MIN.
    EXPECT_EQ(O::slice(length_of, args, s, INT64_MIN, 0), std::pair(INT64_MIN + 5, int64_t{-1}));
    EXPECT_EQ(O::slice(length_of, args, s, 10, INT64_MIN), std::pair(int64_t{10}, int64_t{-1}));
}

}  // namespace
}  // namespace plinth
