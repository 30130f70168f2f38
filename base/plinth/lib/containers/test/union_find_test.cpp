/*
 * Checks how classes of handles merge, which value a merged class keeps and how long its records
 * live. The tests build string handles with create, join them with union_, then read the outcome
 * through get, same_class or the root record itself. Ranks are inspected because they decide whose
 * value survives.
 */
#include "base/plinth/lib/containers/union_find.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace plinth {
namespace {

using uf = Union_find::t<std::string>;

TEST(UnionFind, UnionOfNewHandlesKeepsTheFirstArgumentsValue) {
    uf a = Union_find::create<std::string>("a");
    uf b = Union_find::create<std::string>("b");
    Union_find::union_(a, b);
    EXPECT_EQ(Union_find::get(a), "a");
    EXPECT_EQ(Union_find::get(b), "a");
    EXPECT_EQ(a.root()->rank, 1);
    EXPECT_EQ(a.root(), a.raw());
    EXPECT_TRUE(Union_find::same_class(a, b));
    EXPECT_TRUE(Union_find::same_class(b, a));
}

TEST(UnionFind, HigherRankWinsAndRanksStay) {
    uf a = Union_find::create<std::string>("a");
    uf b = Union_find::create<std::string>("b");
    uf c = Union_find::create<std::string>("c");
    Union_find::union_(b, c);  // b's class has rank 1
    // The ranks are 0 for a and 1 for b's root, so union_ swaps the roots and the second
    // argument's value wins. Rank grows only on a tie, so it stays 1.
    Union_find::union_(a, b);
    for (const uf* h : {&a, &b, &c}) {
        EXPECT_EQ(Union_find::get(*h), "b");
    }
    EXPECT_EQ(b.root()->rank, 1);
}

TEST(UnionFind, UnionWithinOneClassChangesNothing) {
    uf a = Union_find::create<std::string>("a");
    uf b = Union_find::create<std::string>("b");
    Union_find::union_(a, a);
    EXPECT_EQ(a.root()->rank, 0);
    Union_find::union_(a, b);
    Union_find::union_(b, a);
    EXPECT_EQ(a.root()->rank, 1);
    EXPECT_TRUE(Union_find::same_class(a, a));
}

TEST(UnionFind, SetIsSeenByEveryMember) {
    std::vector<uf> hs;
    for (int i = 0; i < 100; ++i) {
        hs.push_back(Union_find::create(std::to_string(i)));
    }
    for (int i = 1; i < 100; ++i) {
        // The first call is a tie and makes hs[1] the root with rank 1; every later hs[i] has rank
        // 0 and links under it.
        Union_find::union_(hs[i], hs[i - 1]);
    }
    Union_find::set(hs[37], std::string("x"));
    for (const uf& h : hs) {
        EXPECT_EQ(Union_find::get(h), "x");
        EXPECT_TRUE(Union_find::same_class(h, hs[0]));
    }
}

TEST(UnionFind, HandlesOutliveTheirRootHandle) {
    uf b = Union_find::create<std::string>("b");
    {
        uf a = Union_find::create<std::string>("a");
        Union_find::union_(a, b);
    }
    // b's parent link counts as a reference, so a's record outlives its handle.
    EXPECT_EQ(Union_find::get(b), "a");
}

}  // namespace
}  // namespace plinth
