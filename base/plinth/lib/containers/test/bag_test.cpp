/*
 * Exercises the bag through its order of removal, its handles and its conversions. The expected
 * lists show that `add` puts an element at the front, while `of_list` keeps the order given.
 * Misuse of a handle, or a change during iteration, surfaces as an exception of the doubly linked
 * list.
 */
#include "base/plinth/lib/containers/bag.hpp"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "base/sexp/core/printer.hpp"

namespace {

using namespace plinth;
using V = std::vector<int64_t>;

Bag::t<int64_t> of(const V& v) {
    return Bag::of_list(v);
}

TEST(Bag, UntilEmptyOrder) {
    Bag::t<int64_t> empty = Bag::create<int64_t>();
    int calls = 0;
    Bag::until_empty(empty, [&](int64_t) { ++calls; });
    EXPECT_EQ(calls, 0);

    Bag::t<int64_t> b = Bag::create<int64_t>();
    for (int64_t v : {1, 2, 3}) {
        Bag::add(b, v);
    }
    V seen;
    // Adding 1, 2, 3 leaves 3 in front. The 9 added while 2 is handled goes to the front too, so
    // it comes out before 1.
    Bag::until_empty(b, [&](int64_t v) {
        seen.push_back(v);
        if (v == 2) {
            Bag::add(b, int64_t{9});
        }
    });
    EXPECT_EQ(seen, (V{3, 2, 9, 1}));
}

TEST(Bag, UntilEmptyStopsOnRaise) {
    Bag::t<int64_t> b = of({1, 2, 3, 4});
    int n = 0;
    EXPECT_THROW(Bag::until_empty(b,
                                  [&](int64_t) {
                                      if (++n == 2) {
                                          throw parenlib::Exit();
                                      }
                                  }),
                 parenlib::Exit);
    // An element leaves the bag before its callback runs, so the 2 whose call raised is gone along
    // with 1.
    EXPECT_EQ(Bag::to_list(b), (V{3, 4}));
}

TEST(Bag, RemovalThroughHandles) {
    Bag::t<int64_t> b = Bag::create<int64_t>();
    Bag::t<int64_t> other = Bag::create<int64_t>();
    auto e = Bag::add(b, int64_t{5});
    auto foreign = Bag::add(other, int64_t{6});
    Bag::remove(b, e);
    EXPECT_THROW(Bag::remove(b, e), Doubly_linked::Elt_does_not_belong_to_list);
    // Gives `iter` below an element to visit; on an empty bag its callback would not run.
    Bag::add(b, int64_t{1});
    EXPECT_THROW(Bag::remove(b, foreign), Doubly_linked::Elt_does_not_belong_to_list);
    EXPECT_THROW(Bag::iter(b, [&](int64_t) { Bag::add(b, int64_t{0}); }),
                 Doubly_linked::Attempt_to_mutate_list_during_iteration);
}

TEST(Bag, ListsAndEmptyQueries) {
    Bag::t<int64_t> b = of({1, 2, 3});
    Bag::add(b, int64_t{0});
    EXPECT_EQ(Bag::to_list(b), (V{0, 1, 2, 3}));
    EXPECT_EQ(parenlib::Sexp::to_string_mach(Bag::sexp_of_t(parenlib::Conv::sexp_of_int, b)),
              "(0 1 2 3)");
    Bag::t<int64_t> e = Bag::create<int64_t>();
    EXPECT_FALSE(Bag::any_elt(e).has_value());
    EXPECT_FALSE(Bag::remove_any(e).has_value());
    // The source comes first: nothing moves out of the empty bag, and `b` keeps its four elements.
    Bag::transfer(e, b);
    EXPECT_EQ(Bag::length(b), 4);
    EXPECT_EQ(Bag::Elt::value(*Bag::any_elt(b)), 0);
}

}  // namespace
