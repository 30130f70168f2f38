/*
 * Exercises the doubly linked list, comparing contents with plain vectors and refusals with the
 * exact text of the raised exception. Inserts hand back elements, and several tests follow such an
 * element through remove, clear and transfer to see which list still accepts it. Others change a
 * list from within its own `iter`, or make a value's copy or move throw, and then check that
 * contents and length are as they should be. The last test runs random operations on the list and
 * on a std::list side by side. The lists are local to each test, so the tests share only the
 * expected messages.
 */
#include "base/plinth/lib/containers/doubly_linked.hpp"

#include <functional>
#include <list>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/test/test_keys.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth {
namespace {

namespace D = Doubly_linked;
using test::raised;
using dlist = D::t<int>;
using elt = D::Elt::t<int>;

// These texts are compared whole with what `raised` returns, so rewording or renaming one of the
// exceptions fails the tests below.
const std::string not_in_list = "(Doubly_linked.Elt_does_not_belong_to_list)";
const std::string same_list = "(Doubly_linked.Transfer_src_and_dst_are_same_list)";
const std::string during_iteration = "(Doubly_linked.Attempt_to_mutate_list_during_iteration)";

TEST(DoublyLinked, ElementOfAnotherListIsRefused) {
    dlist t1;
    dlist t2;
    elt e = D::insert_last(t1, 1);
    // Here t2 is still empty; the table below repeats the removal, with other calls, once t2 has
    // an element of its own.
    EXPECT_EQ(raised([&] { D::remove(t2, e); }), not_in_list);
    D::insert_last(t2, 2);
    // The rows run one after another on the same two lists, and contents are compared only after
    // the loop. Each call therefore has to be refused before it changes anything.
    const std::vector<std::pair<const char*, std::function<void()>>> misuses = {
        {"remove", [&] { D::remove(t2, e); }},
        {"is_first", [&] { (void)D::is_first(t2, e); }},
        {"is_last", [&] { (void)D::is_last(t2, e); }},
        {"next", [&] { (void)D::next(t2, e); }},
        {"prev", [&] { (void)D::prev(t2, e); }},
        {"insert_before", [&] { D::insert_before(t2, e, 9); }},
        {"insert_after", [&] { D::insert_after(t2, e, 9); }},
    };
    for (const auto& [name, misuse] : misuses) {
        SCOPED_TRACE(name);
        EXPECT_EQ(raised(misuse), not_in_list);
    }
    // A refused insert that had still linked its 9 would show up in one of these two lists.
    EXPECT_EQ(D::to_list(t1), std::vector<int>{1});
    EXPECT_EQ(D::to_list(t2), std::vector<int>{2});
    D::invariant(t1);
    D::invariant(t2);
}

TEST(DoublyLinked, EmptyListRefusesElementQueries) {
    dlist full;
    // The element is live in another list, so the refusals below come from membership and not from
    // the element having been removed.
    elt e = D::insert_first(full, 1);
    dlist empty;
    for (auto f : std::vector<std::function<void()>>{
             [&] { (void)D::is_first(empty, e); }, [&] { (void)D::is_last(empty, e); },
             [&] { (void)D::next(empty, e); }, [&] { (void)D::prev(empty, e); },
             [&] { D::insert_before(empty, e, 0); }}) {
        EXPECT_EQ(raised(f), not_in_list);
    }
}

TEST(DoublyLinked, RemovingTwiceFails) {
    dlist t;
    elt a = D::insert_last(t, 1);
    elt b = D::insert_last(t, 2);
    D::remove(t, b);
    EXPECT_EQ(raised([&] { D::remove(t, b); }), not_in_list);
    D::remove(t, a);  // the last element, removed through the first-element path
    EXPECT_EQ(raised([&] { D::remove(t, a); }), not_in_list);
    EXPECT_TRUE(D::is_empty(t));
    // An element keeps its value after leaving the list; only its membership ends.
    EXPECT_EQ(D::Elt::value(a), 1);

    elt c = D::insert_last(t, 3);
    D::insert_last(t, 4);
    D::clear(t);
    // The list is filled again before the old element is tried, so the refusal can't come from the
    // list being empty: clear itself has to end the membership of c.
    D::insert_last(t, 5);
    EXPECT_EQ(raised([&] { D::remove(t, c); }), not_in_list);
    EXPECT_EQ(D::to_list(t), std::vector<int>{5});
}

TEST(DoublyLinked, TransferMovesEveryElementAndItsMembership) {
    dlist src;
    dlist dst;
    D::insert_last(dst, 1);
    D::insert_last(src, 2);
    elt e = D::insert_last(src, 3);
    // The elements of src go behind those already in dst: {1} and {2, 3} give {1, 2, 3}.
    D::transfer(src, dst);
    EXPECT_EQ(D::to_list(dst), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(D::length(dst), 3);
    EXPECT_EQ(D::length(src), 0);
    EXPECT_EQ(raised([&] { D::remove(src, e); }), not_in_list);
    // The element was made by an insert into src, yet after the transfer dst accepts it and src
    // does not.
    D::remove(dst, e);
    EXPECT_EQ(D::to_list(dst), (std::vector<int>{1, 2}));
    D::invariant(dst);

    EXPECT_EQ(raised([&] { D::transfer(dst, dst); }), same_list);
    dlist empty;
    // Two empty lists would have nothing to move, but passing the same list twice is refused even
    // then.
    EXPECT_EQ(raised([&] { D::transfer(empty, empty); }), same_list);
    D::transfer(empty, dst);
    EXPECT_EQ(D::length(dst), 2);
    // Now the target is the empty one, so the variable `empty` ends up holding 1 and 2, and dst
    // nothing.
    D::transfer(dst, empty);
    EXPECT_EQ(D::to_list(empty), (std::vector<int>{1, 2}));
    EXPECT_TRUE(D::is_empty(dst));
}

TEST(DoublyLinked, ChangesDuringIterationAreRefused) {
    dlist t = D::of_list(std::vector<int>{1, 2, 3});
    // Taken once, before the loop. It stays usable for every row because each attempted change,
    // its own removal included, is refused.
    elt first = *D::first_elt(t);
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"insert_first", [&] { D::insert_first(t, 0); }},
        {"insert_last", [&] { D::insert_last(t, 0); }},
        {"insert_before", [&] { D::insert_before(t, first, 0); }},
        {"insert_after", [&] { D::insert_after(t, first, 0); }},
        {"remove", [&] { D::remove(t, first); }},
        {"remove_first", [&] { D::remove_first(t); }},
        {"remove_last", [&] { D::remove_last(t); }},
        {"filter_inplace", [&] { D::filter_inplace(t, [](int) { return false; }); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        // The change is tried at 2, with a neighbour on either side. `raised` catches the
        // exception inside the callback, so the iteration itself runs on to 3.
        D::iter(t, [&](int v) {
            if (v == 2) {
                EXPECT_EQ(raised(change), during_iteration);
            }
        });
        EXPECT_EQ(D::to_list(t), (std::vector<int>{1, 2, 3}));
        D::invariant(t);
    }
    // After an iteration ended by a failure, changes work again.
    EXPECT_THROW(D::iter(t, [](int) { throw std::runtime_error("stop"); }), std::runtime_error);
    // Both ends are changed to show that the throw released the guard: {1, 2, 3} becomes {0, 1, 2,
    // 3}, then {0, 1, 2}.
    D::insert_first(t, 0);
    D::remove_last(t);
    EXPECT_EQ(D::to_list(t), (std::vector<int>{0, 1, 2}));
}

TEST(DoublyLinked, TheOnlyElementMayBeRemovedDuringIteration) {
    dlist t;
    elt e = D::insert_last(t, 7);
    int calls = 0;
    D::iter(t, [&](int) {
        ++calls;
        // With three elements the same call is refused during an iteration. Here the list becomes
        // empty, and the walk has to stop without following the removed element, hence a single
        // call.
        D::remove(t, e);
    });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(D::is_empty(t));
}

TEST(DoublyLinked, ClearDuringIterationLetsTheIterationFinish) {
    dlist t = D::of_list(std::vector<int>{1, 2, 3});
    std::vector<int> seen;
    D::iter(t, [&](int v) {
        seen.push_back(v);
        if (v == 1) {
            // Unlike the single-element changes, clear is accepted in mid-walk, and so is the
            // insert after it. The walk keeps to the old elements, so it still sees 2 and 3 but
            // not the new 10.
            D::clear(t);
            D::insert_last(t, 10);
        }
    });
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(D::to_list(t), std::vector<int>{10});
}

TEST(DoublyLinked, TransferDuringIterationKeepsTheGuard) {
    dlist src = D::of_list(std::vector<int>{1, 2});
    dlist dst = D::of_list(std::vector<int>{3});
    std::vector<int> seen;
    D::iter(src, [&](int v) {
        seen.push_back(v);
        if (v == 1) {
            D::transfer(src, dst);
            // Nobody iterates over dst directly, but it has taken in elements that are being
            // walked, so the guard has to come along with them.
            EXPECT_EQ(raised([&] { D::remove_first(dst); }), during_iteration);
        }
    });
    // The walk goes on over the united ring until it is back at its start.
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    // dst held 3 first, so its order is 3, 1, 2, while the walk, which began at 1, saw 1, 2, 3.
    EXPECT_EQ(D::to_list(dst), (std::vector<int>{3, 1, 2}));
    // The same call that was refused during the walk now succeeds, so the guard taken over by dst
    // ends with the iteration.
    D::remove_first(dst);
    D::invariant(dst);
}

TEST(DoublyLinked, FilterInplaceKeepsOrderAndSeesEachValueOnce) {
    struct row {
        const char* name;
        std::function<bool(int)> keep;
        std::vector<int> expected;
    };
    const std::vector<row> rows = {
        {"none", [](int) { return false; }, {}},
        {"all", [](int) { return true; }, {1, 2, 3, 4}},
        {"odd", [](int v) { return v % 2 == 1; }, {1, 3}},
        {"first dropped", [](int v) { return v != 1; }, {2, 3, 4}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        dlist t = D::of_list(std::vector<int>{1, 2, 3, 4});
        std::vector<int> seen;
        // Recording the arguments shows that the predicate is called once per value and in list
        // order, also when the first element or all of them are dropped.
        D::filter_inplace(t, [&](int v) {
            seen.push_back(v);
            return r.keep(v);
        });
        EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4}));
        EXPECT_EQ(D::to_list(t), r.expected);
        D::invariant(t);
    }
}

TEST(DoublyLinked, EndsAndNeighbours) {
    dlist t;
    // On an empty list the removals and `first` answer with nullopt instead of raising.
    EXPECT_EQ(D::remove_first(t), std::nullopt);
    EXPECT_EQ(D::remove_last(t), std::nullopt);
    EXPECT_EQ(D::first(t), std::nullopt);
    EXPECT_FALSE(D::first_elt(t).has_value());
    elt b = D::insert_first(t, 2);
    // Built out of order around 2: 1 goes before it, 3 after it and 4 to the end, giving {1, 2, 3,
    // 4}.
    elt a = D::insert_before(t, b, 1);
    elt c = D::insert_after(t, b, 3);
    D::insert_last(t, 4);
    EXPECT_EQ(D::first(t), 1);
    EXPECT_EQ(D::last(t), 4);
    EXPECT_TRUE(D::is_first(t, a));
    // c holds 3, which was last until the 4 was added behind it.
    EXPECT_FALSE(D::is_last(t, c));
    EXPECT_FALSE(D::prev(t, a).has_value());
    EXPECT_TRUE(D::Elt::equal(*D::next(t, a), b));
    EXPECT_FALSE(D::next(t, *D::last_elt(t)).has_value());
    // The fold starts at the last element and puts each value in front: {4}, {3, 4}, {2, 3, 4},
    // {1, 2, 3, 4}. A fold from the left would give the reverse.
    EXPECT_EQ(D::fold_right(t, std::vector<int>(),
                            [](int v, std::vector<int> acc) {
                                acc.insert(acc.begin(), v);
                                return acc;
                            }),
              (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(D::remove_last(t), 4);
    EXPECT_EQ(D::remove_first(t), 1);
    dlist one;
    // A single element is first and last at once, so removing it from the back has to leave the
    // front empty too.
    D::insert_first(one, 5);
    EXPECT_EQ(D::remove_last(one), 5);
    EXPECT_TRUE(D::is_empty(one));
}

TEST(DoublyLinked, FindElementReturnsTheFirstMatch) {
    dlist t = D::of_list(std::vector<int>{1, 2, 1});
    // The value 1 stands at both ends, so `is_first` tells the first match from the last one.
    auto e = D::find_elt(t, [](int v) { return v == 1; });
    ASSERT_TRUE(e.has_value());
    EXPECT_TRUE(D::is_first(t, *e));
    EXPECT_EQ(D::count(t, [](int v) { return v == 1; }), 2);
    EXPECT_TRUE(D::mem(t, 2));
    EXPECT_FALSE(D::for_all(t, [](int v) { return v == 1; }));
    // 1 maps to nullopt and is passed over; 2 maps to 20, which is the result.
    EXPECT_EQ(
        D::find_map(t, [](int v) { return v > 1 ? std::optional<int>(v * 10) : std::nullopt; }),
        20);
    EXPECT_TRUE(D::is_empty(D::of_list(std::vector<int>{})));
    dlist c = D::copy(t);
    D::remove_first(c);
    EXPECT_EQ(D::length(t), 3);
}

TEST(DoublyLinked, SexpConverters) {
    dlist t = D::of_list(std::vector<int>{1, 2, 3});
    auto conv = [](int v) { return parenlib::Sexp::atom(std::to_string(v)); };
    EXPECT_EQ(parenlib::Sexp::to_string(D::sexp_of_t(conv, t)), "(1 2 3)");
    auto back = D::t_of_sexp([](const parenlib::Sexp::t& s) { return std::stoi(s.text()); },
                             D::sexp_of_t(conv, t));
    EXPECT_EQ(D::to_list(back), (std::vector<int>{1, 2, 3}));
    // The element converter accepts anything, so the error has to come from the list conversion
    // meeting an atom where it needs a list.
    EXPECT_THROW(
        D::t_of_sexp([](const parenlib::Sexp::t&) { return 0; }, parenlib::Sexp::atom("x")),
        parenlib::Conv::Of_sexp_error);
}

// Random operation sequences checked against std::list.
TEST(DoublyLinked, AValueCopyOrMoveThatRaisesChangesNothing) {
    using flist = D::t<test::fragile>;
    const std::vector<std::pair<const char*, std::function<void(flist&)>>> ops = {
        {"remove_first", [](flist& l) { D::remove_first(l); }},
        {"remove_last", [](flist& l) { D::remove_last(l); }},
        {"insert_first", [](flist& l) { D::insert_first(l, test::fragile(9)); }},
        {"insert_last", [](flist& l) { D::insert_last(l, test::fragile(9)); }},
        {"insert_after", [](flist& l) { D::insert_after(l, *D::first_elt(l), test::fragile(9)); }},
    };
    for (const auto& [name, run] : ops) {
        SCOPED_TRACE(name);
        // The trap is shared by all rows, so it is disarmed before the next list is built.
        test::fragile_trap.arm(0);
        flist l;
        for (int i = 0; i < 3; ++i) {
            D::insert_last(l, test::fragile(i));
        }
        // Armed only now, so that the throw falls into the operation and not into the building of
        // the list.
        test::fragile_trap.arm(1);
        EXPECT_THROW(run(l), test::trapped);
        test::fragile_trap.arm(0);
        std::vector<int> values;
        D::iter(l, [&values](const test::fragile& f) { values.push_back(f.v); });
        EXPECT_EQ(values, (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(D::length(l), 3);
        // Working at both ends afterwards shows that the links and the length still agree: 3 is
        // added, then 0 leaves the front and 3 the back.
        D::insert_last(l, test::fragile(3));
        EXPECT_EQ(D::length(l), 4);
        EXPECT_EQ(D::remove_first(l)->v, 0);
        EXPECT_EQ(D::remove_last(l)->v, 3);
    }
}

TEST(DoublyLinked, ModelRandomOperations) {
    std::mt19937 rng(3);
    dlist t;
    std::list<int> model;
    // Pairs each element with the model's iterator to the same position. This works over many
    // steps because std::list iterators stay valid while other elements come and go.
    std::vector<std::pair<elt, std::list<int>::iterator>> live;
    for (int step = 0; step < 20000; ++step) {
        const int v = static_cast<int>(rng() % 1000);
        // Five of the seven outcomes insert and two remove, so the list grows by about 3/7 of an
        // element a step, to some 8,600 at the end.
        const unsigned op = rng() % 7;
        if (op <= 1 || live.empty()) {
            live.emplace_back(D::insert_last(t, v), model.insert(model.end(), v));
        } else if (op == 2) {
            live.emplace_back(D::insert_first(t, v), model.insert(model.begin(), v));
        } else if (op == 3) {
            auto& [e, it] = live[rng() % live.size()];
            // std::list inserts before the given position, so inserting after needs the next one.
            // Both inserts are done before `emplace_back` can reallocate `live`, which would leave
            // e and it dangling.
            live.emplace_back(D::insert_after(t, e, v), model.insert(std::next(it), v));
        } else if (op == 4) {
            auto& [e, it] = live[rng() % live.size()];
            live.emplace_back(D::insert_before(t, e, v), model.insert(it, v));
        } else {
            // An index is kept because the entry has to leave `live` too: after the removal
            // neither its element nor its iterator may be used again.
            const std::size_t i = rng() % live.size();
            D::remove(t, live[i].first);
            model.erase(live[i].second);
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
        }
        // Each step compares only the lengths; order and links are checked once, after the loop.
        ASSERT_EQ(D::length(t), static_cast<int64_t>(model.size()));
    }
    D::invariant(t);
    EXPECT_EQ(D::to_list(t), std::vector<int>(model.begin(), model.end()));
}

}  // namespace
}  // namespace plinth
