/*
 * Checks a list with a cursor in it by printing the sequence around the cursor as text and
 * comparing strings. Both sides are kept nearest to the cursor first, so the left one is reversed
 * for printing, and a move that yields no zipper prints as "none". The tests cover operations in
 * the middle of a sequence, the order in which whole sides are handed over, and the ends, where
 * there is nothing to drop or step over.
 */
#include "base/plinth/extended/lib/containers/list_zipper.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/sexp/core/format.hpp"

namespace {

namespace List_zipper = plinth_extended::List_zipper;
using Zipper_ints = List_zipper::t<int64_t>;

// The sequence with "|" at the cursor, as "1 2 3 | 4 5".
std::string zipper_text(const Zipper_ints& z) {
    std::string out;
    // Reversing puts the elements before the cursor back in reading order; without it "1 2 3 | 4
    // 5" would print as "3 2 1 | 4 5".
    for (int64_t x : z.l.reversed().to_vector()) {
        out += parenlib::format("%d ", x);
    }
    out += "|";
    for (int64_t x : z.r.to_vector()) {
        out += parenlib::format(" %d", x);
    }
    return out;
}
std::string zipper_text(const std::optional<Zipper_ints>& z) {
    return z ? zipper_text(*z) : "none";
}

TEST(ListZipperTest, DropsMovesAndInserts) {
    Zipper_ints z = List_zipper::create<int64_t>({1, 2, 3}, {4, 5});
    EXPECT_EQ(zipper_text(z), "1 2 3 | 4 5");
    auto before = List_zipper::drop_before(z);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->first, 3);
    EXPECT_EQ(zipper_text(before->second), "1 2 | 4 5");
    auto after = List_zipper::drop_after(z);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->first, 4);
    EXPECT_EQ(zipper_text(after->second), "1 2 3 | 5");
    auto all_before = List_zipper::drop_all_before(z);
    ASSERT_TRUE(all_before);
    // Dropped elements come out nearest first, so 3 leads here. On the right side that is also the
    // reading order.
    EXPECT_EQ(all_before->first.to_vector(), (std::vector<int64_t>{3, 2, 1}));
    EXPECT_EQ(zipper_text(all_before->second), "| 4 5");
    auto all_after = List_zipper::drop_all_after(z);
    ASSERT_TRUE(all_after);
    EXPECT_EQ(all_after->first.to_vector(), (std::vector<int64_t>{4, 5}));
    EXPECT_EQ(zipper_text(all_after->second), "1 2 3 |");
    EXPECT_EQ(zipper_text(List_zipper::previous(z)), "1 2 | 3 4 5");
    EXPECT_EQ(zipper_text(List_zipper::next(z)), "1 2 3 4 | 5");
    EXPECT_EQ(zipper_text(List_zipper::insert_before(z, 9)), "1 2 3 9 | 4 5");
    EXPECT_EQ(zipper_text(List_zipper::insert_after(z, 9)), "1 2 3 | 9 4 5");
    // The argument is never changed.
    EXPECT_EQ(zipper_text(z), "1 2 3 | 4 5");
}

TEST(ListZipperTest, ReplaceTakesListsNearestFirst) {
    Zipper_ints z = List_zipper::create<int64_t>({1, 2, 3}, {4, 5});
    auto seven_eight = List_zipper::list<int64_t>::of_vector({7, 8});
    // 7 heads the list and so lands next to the cursor, which reads as "8 7" on the left and "7 8"
    // on the right.
    EXPECT_EQ(zipper_text(List_zipper::replace_left(z, seven_eight)), "8 7 | 4 5");
    EXPECT_EQ(zipper_text(List_zipper::replace_right(z, seven_eight)), "1 2 3 | 7 8");
    // Unlike replace_left, create takes its left side in reading order.
    EXPECT_EQ(zipper_text(List_zipper::create<int64_t>({7, 8}, {4, 5})), "7 8 | 4 5");
}

TEST(ListZipperTest, EndsGiveNone) {
    Zipper_ints empty = List_zipper::create<int64_t>({}, {});
    EXPECT_FALSE(List_zipper::drop_before(empty));
    EXPECT_FALSE(List_zipper::drop_after(empty));
    EXPECT_FALSE(List_zipper::drop_all_before(empty));
    EXPECT_FALSE(List_zipper::drop_all_after(empty));
    EXPECT_FALSE(List_zipper::previous(empty));
    EXPECT_FALSE(List_zipper::next(empty));
    Zipper_ints front = List_zipper::create<int64_t>({}, {1});
    EXPECT_FALSE(List_zipper::previous(front));
    EXPECT_EQ(zipper_text(List_zipper::next(front)), "1 |");
    // The first step moves the single element to the left, so the second finds nothing to step
    // over.
    EXPECT_FALSE(List_zipper::next(*List_zipper::next(front)));
}

}  // namespace
