/*
 * Pins down how the stack behaves through its free functions, mostly on the stack that
 * two_one_zero builds. An empty stack answers with nullopt or raises plinth_stack.Empty, depending
 * on the function asked, and walks and conversions go from the top down. The last two tests turn
 * to a million-element stack and to an element type whose copies and moves can throw in the middle
 * of a pop.
 */
#include "base/plinth/lib/containers/stack.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/test/test_keys.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth {
namespace {

namespace S = Plinth_stack;
using test::raised;

// Pushes 0, 1 and 2 in turn, so 2 is on top, the length is 3 and a walk sees 2, 1, 0.
S::t<int> two_one_zero() {
    auto s = S::create<int>();
    for (int i : {0, 1, 2}) {
        S::push(s, i);
    }
    return s;
}

TEST(PlinthStack, NewStackIsEmpty) {
    auto s = S::create<int>();
    EXPECT_TRUE(S::is_empty(s));
    EXPECT_EQ(S::length(s), 0);
    EXPECT_EQ(S::pop(s), std::nullopt);
    EXPECT_EQ(S::top(s), std::nullopt);
    EXPECT_EQ(raised([&] { S::pop_exn(s); }), "plinth_stack.Empty");
    EXPECT_EQ(raised([&] { (void)S::top_exn(s); }), "plinth_stack.Empty");
    EXPECT_TRUE(S::is_empty(S::of_list(std::vector<int>{})));
}

TEST(PlinthStack, CopyIsIndependent) {
    auto s = two_one_zero();
    EXPECT_EQ(S::length(s), 3);
    EXPECT_EQ(S::top(s), 2);
    EXPECT_EQ(S::top_exn(s), 2);
    auto c = S::copy(s);
    EXPECT_EQ(S::pop_exn(c), 2);
    EXPECT_EQ(S::pop(c), 1);
    EXPECT_EQ(S::pop_exn(c), 0);
    EXPECT_TRUE(S::is_empty(c));
    EXPECT_EQ(S::length(s), 3);
    EXPECT_EQ(S::top(s), 2);
    S::invariant(s);
}

TEST(PlinthStack, TraversalsGoTopFirst) {
    auto s = two_one_zero();
    EXPECT_EQ(S::fold(s, 0, [](int a, int v) { return a + v; }), 3);
    int sum = 0;
    S::iter(s, [&sum](int v) { sum += v; });
    EXPECT_EQ(sum, 3);
    EXPECT_EQ(S::count(s, [](int v) { return v > 1; }), 1);
    EXPECT_TRUE(S::mem(s, 0));
    EXPECT_FALSE(S::mem(s, 5));
    EXPECT_TRUE(S::for_all(s, [](int v) { return v >= 0; }));
    EXPECT_FALSE(S::for_all(s, [](int v) { return v > 0; }));
    // From the top, 2 fails and 1 is the first match; a walk from the bottom would answer 0.
    EXPECT_EQ(S::find(s, [](int v) { return v < 2; }), 1);
    EXPECT_EQ(S::find(s, [](int v) { return v < 0; }), std::nullopt);
    EXPECT_EQ(
        S::find_map(s, [](int v) { return v < 2 ? std::optional<int>(v + 5) : std::nullopt; }), 6);
    EXPECT_EQ(S::to_list(s), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(S::to_array(s), (std::vector<int>{2, 1, 0}));
}

// The function pushes while the drain is running: 2 is taken off, 7 goes on top and is handed out
// next, then 1 and 0. The push is tied to v == 2, so 7 adds nothing more and the drain ends.
TEST(PlinthStack, UntilEmptyDrainsWhatItsFunctionPushes) {
    auto c = two_one_zero();
    std::vector<int> seen;
    S::until_empty(c, [&](int v) {
        seen.push_back(v);
        if (v == 2) {
            S::push(c, 7);
        }
    });
    EXPECT_EQ(seen, (std::vector<int>{2, 7, 1, 0}));
    EXPECT_EQ(S::length(c), 0);
}

TEST(PlinthStack, SexpRoundTrip) {
    auto s = two_one_zero();
    auto conv = [](int v) { return parenlib::Sexp::atom(std::to_string(v)); };
    EXPECT_EQ(parenlib::Sexp::to_string(S::sexp_of_t(conv, s)), "(2 1 0)");
    auto back = S::t_of_sexp([](const parenlib::Sexp::t& x) { return std::stoi(x.text()); },
                             S::sexp_of_t(conv, s));
    EXPECT_EQ(S::top(back), 2);
    EXPECT_EQ(S::length(back), 3);
}

TEST(PlinthStack, LongStacksAreFreedWithoutRecursion) {
    auto s = S::create<int>();
    for (int i = 0; i < 1'000'000; ++i) {
        S::push(s, i);
    }
    auto c = S::copy(s);
    S::clear(s);
    EXPECT_EQ(S::length(c), 1'000'000);
}

TEST(PlinthStack, APopWhoseCopyRaisesKeepsTheTop) {
    Plinth_stack::t<test::fragile> s;
    test::fragile_trap.arm(0);
    Plinth_stack::push(s, test::fragile(1));
    Plinth_stack::push(s, test::fragile(2));
    // From here the next copy or move of an element throws, which lands inside pop_exn. The stack
    // must still have both elements afterwards, with 2 on top.
    test::fragile_trap.arm(1);
    EXPECT_THROW(Plinth_stack::pop_exn(s), test::trapped);
    test::fragile_trap.arm(0);
    EXPECT_EQ(Plinth_stack::length(s), 2);
    EXPECT_EQ(Plinth_stack::pop_exn(s).v, 2);
    EXPECT_EQ(Plinth_stack::pop_exn(s).v, 1);
    EXPECT_EQ(Plinth_stack::length(s), 0);
}

}  // namespace
}  // namespace plinth
