/*
 * Exercises the heap with small fixed cases, a long scripted run against a sorted model, and
 * operations whose comparison raises midway. Values go in by push or of_array; handles got from
 * push, or by looking up the top or a value, then serve to remove, update or test an element.
 * Emptying a heap through drain doubles as a sort check, since values must come out in comparison
 * order. The heap property is checked as well, because a misplaced element may not show in the
 * next pop.
 */
#include "base/plinth/lib/lists/heap.hpp"

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/call_trap.hpp"
#include "base/plinth/lib/core/test/test_util.hpp"
#include "base/plinth/lib/lists/test/plinth_list_test_support.hpp"
#include "base/sexp/core/exn_converter.hpp"
#include "base/sexp/core/printer.hpp"

namespace plinth {
namespace {

using test::list_support::cmp_int;
using test::list_support::sexp_of_int;

// Empties the heap although it takes it by const reference. The loop tests the optional and not
// the number, so a stored 0 does not end it.
std::vector<int64_t> drain(const Heap::t<int64_t>& h) {
    std::vector<int64_t> out;
    while (auto v = Heap::pop(h)) {
        EXPECT_TRUE(Heap::check_heap_property(h));
        out.push_back(*v);
    }
    return out;
}

TEST(Heap, PopsInIncreasingOrderAndThenReportsEmpty) {
    auto h = Heap::create<int64_t>(cmp_int);
    for (int64_t v : {3, 1, 2}) {
        Heap::push(h, v);
    }
    EXPECT_EQ(drain(h), (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(Heap::pop(h), std::nullopt);
    EXPECT_THROW(Heap::pop_exn(h), Heap::Empty);
    EXPECT_THROW(Heap::top_exn(h), Heap::Empty);
    EXPECT_THROW(Heap::pop_heap_el_exn(h), Heap::Empty);
    EXPECT_EQ(Heap::top(h), std::nullopt);
    EXPECT_EQ(parenlib::Sexp::to_string_mach(parenlib::Conv::sexp_of_exn(Heap::Empty())),
              "heap.Empty");
}

TEST(Heap, OperationSequencesKeepTheHeapProperty) {
    // A scripted mix of pushes, pops, removals and updates, checked after every step against
    // a sorted model.
    auto h = Heap::create<int64_t>(cmp_int, {.min_size = 2});
    // Handles are added and not taken out, so the list comes to hold some whose element has left
    // the heap; these exercise the invalid case below.
    std::vector<Heap::heap_el<int64_t>> handles;
    std::multiset<int64_t> model;
    uint64_t x = 12345;
    // The shift by 33 leaves 31 bits, so the signed result is not negative and the remainders
    // below stay in 0..4 and 0..99. The fixed seed makes each run the same.
    auto next = [&x] {
        x = x * 6364136223846793005u + 1442695040888963407u;
        return static_cast<int64_t>(x >> 33);
    };
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE(step);
        const int64_t op = next() % 5;
        const int64_t v = next() % 100;
        // 0 and 1 push, 2 pops, 3 removes and 4 updates. Without a handle to pick, the modulo by
        // handles.size() below would divide by zero, so the first step pushes whatever op says.
        if (op <= 1 || handles.empty()) {
            handles.push_back(Heap::push(h, v));
            model.insert(v);
        } else if (op == 2) {
            auto top = Heap::pop(h);
            ASSERT_EQ(top.has_value(), !model.empty());
            if (top) {
                EXPECT_EQ(*top, *model.begin());
                model.erase(model.begin());
            }
        } else {
            const auto& el = handles[static_cast<size_t>(next()) % handles.size()];
            if (!Heap::heap_el_is_valid(el)) {
                EXPECT_FALSE(Heap::heap_el_mem(h, el));
                continue;
            }
            EXPECT_TRUE(Heap::heap_el_mem(h, el));
            // Has to come before the update, which replaces the value read here. Erasing by
            // iterator takes out one copy; erasing by value would drop all equal ones and the
            // lengths would differ.
            model.erase(model.find(Heap::heap_el_get_el(el)));
            if (op == 3) {
                Heap::remove(el);
                EXPECT_FALSE(Heap::heap_el_is_valid(el));
            } else {
                Heap::update(el, v);
                model.insert(v);
            }
        }
        ASSERT_TRUE(Heap::check_heap_property(h));
        ASSERT_EQ(Heap::length(h), static_cast<int64_t>(model.size()));
        if (!model.empty()) {
            EXPECT_EQ(Heap::top_exn(h), *model.begin());
        }
    }
}

TEST(Heap, EqualValuesPopInPushOrderAndTheLeftChildRises) {
    using tagged = std::pair<int64_t, char>;
    // Compares the number alone, so the letter tells equal elements apart without influencing the
    // order.
    auto by_first = [](const tagged& a, const tagged& b) { return cmp_int(a.first, b.first); };
    auto h = Heap::create<tagged>(by_first);
    Heap::push(h, tagged{1, 'a'});
    Heap::push(h, tagged{1, 'b'});
    EXPECT_EQ(Heap::pop_exn(h).second, 'a');
    // Popping moves 5 to the top, above two equal children: the left one rises.
    auto g = Heap::of_array<tagged>({{0, 'r'}, {2, 'L'}, {2, 'R'}, {5, 'x'}}, by_first);
    Heap::pop(g);
    EXPECT_EQ(Heap::top_exn(g).second, 'L');
}

TEST(Heap, RemovedHandlesAreInvalidAndRefused) {
    auto h = Heap::create<int64_t>(cmp_int);
    auto a = Heap::push(h, 1);
    auto b = Heap::push(h, 2);
    auto c = Heap::push(h, 3);
    Heap::remove(c);  // the last slot: only dropped
    EXPECT_EQ(Heap::length(h), 2);
    Heap::remove(a);  // the top: as a pop
    EXPECT_EQ(Heap::top_exn(h), 2);
    EXPECT_FALSE(Heap::heap_el_mem(h, a));
    // Remove and update refuse a handle whose element has left its heap, and the refused update
    // leaves the stored value at 1.
    EXPECT_EQ(test::raised<parenlib::Assert_failure>([&] { Heap::remove(a); }), "heap");
    EXPECT_THROW(Heap::update(a, 0), parenlib::Assert_failure);
    EXPECT_EQ(Heap::heap_el_get_el(a), 1);
    try {
        Heap::heap_el_get_heap_exn(a);
        FAIL();
    } catch (const parenlib::Failure& e) {
        EXPECT_EQ(e.message(), "Heap.heap_el_get_heap: heap element not in any heap");
    }
    auto other = Heap::create<int64_t>(cmp_int);
    // A removed handle can be pushed again, even into another heap, while b, still in h, is
    // refused and h keeps its one element.
    Heap::push_heap_el(other, a);
    EXPECT_TRUE(Heap::heap_el_mem(other, a));
    EXPECT_EQ(Heap::length(Heap::heap_el_get_heap_exn(a)), 1);
    try {
        Heap::push_heap_el(h, b);
        FAIL();
    } catch (const parenlib::Failure& e) {
        EXPECT_EQ(e.message(), "Heap.push_heap_el: heap element already in a heap");
    }
    EXPECT_EQ(Heap::length(h), 1);
}

TEST(Heap, UpdateMovesUpOrDown) {
    auto h = Heap::of_array<int64_t>({1, 5, 3, 7, 9}, cmp_int);
    auto nine = Heap::find_heap_el_exn(h, int64_t{9});
    // 9 becomes smaller than the other values and has to rise to the top. Below, the top 0 becomes
    // 10, larger than the rest, and has to sink.
    Heap::update(nine, 0);
    EXPECT_EQ(Heap::top_exn(h), 0);
    auto top = Heap::top_heap_el_exn(h);
    Heap::update(top, 10);
    EXPECT_TRUE(Heap::check_heap_property(h));
    EXPECT_EQ(drain(h), (std::vector<int64_t>{1, 3, 5, 7, 10}));
}

TEST(Heap, HandlesOutliveTheirHeap) {
    // Declared outside the block to outlive h: kept is still in the heap when the block ends,
    // popped has already left it.
    std::optional<Heap::heap_el<int64_t>> kept;
    std::optional<Heap::heap_el<int64_t>> popped;
    {
        auto h = Heap::create<int64_t>(cmp_int);
        popped = Heap::push(h, 1);
        kept = Heap::push(h, 2);
        Heap::pop(h);
    }
    // Holding a handle does not keep its heap alive. Once h is gone kept is invalid, yet it still
    // has its value 2 and can enter another heap.
    EXPECT_FALSE(Heap::heap_el_is_valid(*kept));
    EXPECT_FALSE(Heap::heap_el_is_valid(*popped));
    EXPECT_EQ(Heap::heap_el_get_el(*kept), 2);
    EXPECT_THROW(Heap::remove(*kept), parenlib::Assert_failure);
    EXPECT_THROW(Heap::heap_el_get_heap_exn(*kept), parenlib::Failure);
    EXPECT_FALSE(*kept == *popped);
    auto fresh = Heap::create<int64_t>(cmp_int);
    EXPECT_FALSE(Heap::heap_el_mem(fresh, *kept));
    Heap::push_heap_el(fresh, *kept);
    EXPECT_EQ(Heap::pop_exn(fresh), 2);
}

TEST(Heap, CopyIsIndependent) {
    auto h = Heap::of_array<int64_t>({4, 2, 6}, cmp_int);
    // A handle belongs to the heap it came from: the copy holds equal values but does not contain
    // top.
    auto top = Heap::top_heap_el_exn(h);
    auto c = Heap::copy(h);
    EXPECT_FALSE(Heap::heap_el_mem(c, top));
    EXPECT_EQ(drain(c), (std::vector<int64_t>{2, 4, 6}));
    EXPECT_EQ(Heap::length(h), 3);
    EXPECT_TRUE(Heap::heap_el_mem(h, top));
    EXPECT_TRUE(Heap::is_empty(Heap::copy(Heap::create<int64_t>(cmp_int))));
}

TEST(Heap, SearchCondPopAndIter) {
    auto h = Heap::of_array<int64_t>({5, 1, 4, 2, 3}, cmp_int);
    EXPECT_TRUE(Heap::mem(h, int64_t{4}));
    EXPECT_FALSE(Heap::mem(h, int64_t{6}));
    EXPECT_THROW(Heap::find_heap_el_exn(h, int64_t{0}), parenlib::Not_found);
    // The predicate is asked about the top: with 1 there nothing is popped, although 2 to 5 would
    // satisfy v > 1.
    EXPECT_EQ(Heap::cond_pop(h, [](int64_t v) { return v > 1; }), std::nullopt);
    EXPECT_EQ(Heap::length(h), 5);
    EXPECT_EQ(Heap::cond_pop(h, [](int64_t v) { return v == 1; }), 1);
    std::vector<int64_t> slots;
    // Slots are in heap order, not sorted order, so beyond the count just the first value, the
    // minimum, is checked.
    Heap::iter(h, [&](int64_t v) { slots.push_back(v); });
    EXPECT_EQ(slots.size(), 4u);
    EXPECT_EQ(slots.front(), 2);
    bool called = false;
    auto empty = Heap::create<int64_t>(cmp_int);
    EXPECT_EQ(Heap::cond_pop(empty, [&](int64_t) { return called = true; }), std::nullopt);
    EXPECT_FALSE(called);
}

TEST(Heap, CheckHeapPropertySeesOutOfOrderValues) {
    using cell = std::shared_ptr<int64_t>;
    // The elements are pointers, so a value can change without the heap taking part.
    auto h = Heap::create<cell>([](const cell& a, const cell& b) { return cmp_int(*a, *b); });
    EXPECT_TRUE(Heap::check_heap_property(h));
    const cell one = std::make_shared<int64_t>(1);
    Heap::push(h, one);
    EXPECT_TRUE(Heap::check_heap_property(h));
    Heap::push(h, std::make_shared<int64_t>(2));
    EXPECT_TRUE(Heap::check_heap_property(h));
    *one = 3;  // changed in place, outside `update`
    EXPECT_FALSE(Heap::check_heap_property(h));
}

TEST(Heap, PrintsAsARecordOfHandles) {
    auto h = Heap::create<int64_t>(cmp_int);
    Heap::push(h, 1);
    auto two = Heap::push(h, 2);
    EXPECT_EQ(parenlib::Sexp::to_string_mach(Heap::sexp_of_t(sexp_of_int, h)),
              "((ar(((heap <opaque>)(pos 0)(el 1))((heap <opaque>)(pos 1)(el 2))))(cmp <fun>))");
    Heap::remove(two);
    EXPECT_EQ(parenlib::Sexp::to_string_mach(Heap::sexp_of_heap_el(sexp_of_int, two)),
              "((heap <opaque>)(pos -1)(el 2))");
}

TEST(Heap, AComparisonThatRaisesLeavesTheHeapAsItWas) {
    // Each operation runs on a fresh heap of 0..30 with the comparison raising at its first,
    // middle and last call; afterwards the heap holds what it held before, in heap order,
    // every handle in its own slot, and it still works.
    struct op {
        const char* name;
        std::function<void(const Heap::t<int64_t>&, std::vector<Heap::heap_el<int64_t>>&)> run;
    };
    const op ops[] = {
        {"push to the top", [](auto& h, auto&) { Heap::push(h, -1); }},
        {"push to the bottom", [](auto& h, auto&) { Heap::push(h, 99); }},
        {"pop", [](auto& h, auto&) { Heap::pop(h); }},
        {"cond_pop", [](auto& h, auto&) { Heap::cond_pop(h, [](int64_t) { return true; }); }},
        {"remove the top", [](auto&, auto& els) { Heap::remove(els[0]); }},
        {"remove a middle element", [](auto&, auto& els) { Heap::remove(els[5]); }},
        {"update upwards", [](auto&, auto& els) { Heap::update(els[29], -5); }},
        {"update downwards", [](auto&, auto& els) { Heap::update(els[0], 50); }},
    };
    // Counts comparisons through tick and raises at the call it was armed for; arm(0) is used
    // where no raise is wanted. The comparison refers to it, so it has to outlive the heaps.
    test::call_trap t;
    auto cmp = [&t](const int64_t& a, const int64_t& b) {
        t.tick();
        return a < b ? -1 : (a > b ? 1 : 0);
    };
    // Rebuilds the same heap for each run. As 17 and 31 have no common factor, (i * 17) % 31 gives
    // 0, 17, 3, 20 and so on, each of 0..30 once. Sorting the handles makes els[k] the handle of
    // value k, so els[0] is the top.
    auto fixture = [&](std::vector<Heap::heap_el<int64_t>>& els) {
        t.arm(0);
        auto h = Heap::create<int64_t>(cmp, {.min_size = 4});
        els.clear();
        for (int64_t i = 0; i < 31; ++i) {
            els.push_back(Heap::push(h, (i * 17) % 31));
        }
        std::sort(els.begin(), els.end(), [](const auto& x, const auto& y) {
            return Heap::heap_el_get_el(x) < Heap::heap_el_get_el(y);
        });
        t.arm(0);
        return h;
    };
    for (const op& o : ops) {
        std::vector<Heap::heap_el<int64_t>> els;
        {
            // A first run without a raise shows how many comparisons the operation takes.
            auto h = fixture(els);
            o.run(h, els);
        }
        const int64_t total = t.calls;
        ASSERT_GT(total, 0) << o.name;
        // For a total of 8 these are calls 1, 4 and 8; for a total of 1 the same call is tried
        // three times.
        for (int64_t at : {int64_t{1}, (total + 1) / 2, total}) {
            SCOPED_TRACE(std::string(o.name) + ", raising at call " + std::to_string(at));
            auto h = fixture(els);
            std::vector<int64_t> before;
            Heap::iter(h, [&](int64_t v) { before.push_back(v); });
            t.arm(at);
            EXPECT_THROW(o.run(h, els), test::trapped);
            // Disarmed before the checks, which compare elements through the same trap.
            t.arm(0);
            EXPECT_TRUE(Heap::check_heap_property(h));
            std::vector<int64_t> after;
            Heap::iter(h, [&](int64_t v) { after.push_back(v); });
            EXPECT_EQ(Heap::length(h), static_cast<int64_t>(after.size()));
            // Sorting both sides means the contents have to match, but not the slots they lie in.
            std::sort(before.begin(), before.end());
            std::sort(after.begin(), after.end());
            EXPECT_EQ(after, before);
            for (const auto& el : els) {
                EXPECT_TRUE(Heap::heap_el_mem(h, el));
            }
            // Larger than the stored values, so appending it keeps before sorted for the
            // comparison with drain.
            Heap::push(h, 100);
            before.push_back(100);
            EXPECT_EQ(drain(h), before);
        }
    }
}

TEST(Heap, LargeHeapsSortTheirInput) {
    std::vector<int64_t> values;
    for (int64_t i = 0; i < 100'000; ++i) {
        // 7919 and 100'003 have no common factor, so the values are all different and arrive out
        // of order.
        values.push_back((i * 7919) % 100'003);
    }
    auto h = Heap::of_array<int64_t>(values, cmp_int);
    ASSERT_TRUE(Heap::check_heap_property(h));
    std::sort(values.begin(), values.end());
    std::vector<int64_t> out;
    // Pops directly, as drain would check the heap again after each of the 100'000 pops.
    while (auto v = Heap::pop(h)) {
        out.push_back(*v);
    }
    EXPECT_EQ(out, values);
}

}  // namespace
}  // namespace plinth
