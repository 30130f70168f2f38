/*
 * Exercises the hash heap, where values are ordered by a comparison function and each is also
 * reachable by its key. Most tests start from a small heap of three pairs, change it by key and
 * then look at the top or pop until it is empty. A random run compares it with a std::map. The
 * last two tests make the caller's own functions misbehave, by changing the heap from within a
 * comparison or by throwing at a chosen call, and check that the ordering and the key table still
 * agree.
 */
#include "base/plinth/lib/containers/hash_heap.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/test/test_keys.hpp"

namespace plinth {
namespace {

using HH = Hash_heap::Make<test::Int_key>;
using test::raised;
using heap = HH::t<int>;

constexpr int64_t a = 1, b = 2, c = 3;

// Compares instead of subtracting, so values far apart can't overflow.
int compare_ints(const int& x, const int& y) {
    return x < y ? -1 : (x > y ? 1 : 0);
}

// The values run against the keys: 5, 3, 4 for keys 1, 2, 3, so the pop order is b, c, a. A heap
// ordered by key or by insertion would give a, b, c.
heap abc() {
    heap h = HH::create<int>(compare_ints);
    HH::push(h, a, 5);
    HH::push(h, b, 3);
    HH::push(h, c, 4);
    return h;
}

// Empties the caller's heap, which is taken by reference; whoever needs the pairs afterwards has
// to copy it first.
std::vector<int64_t> pop_keys(heap& h) {
    std::vector<int64_t> out;
    while (auto e = HH::pop_with_key(h)) {
        out.push_back(e->first);
    }
    return out;
}

TEST(HashHeap, PopsInValueOrderAndReplaceMoves) {
    struct row {
        const char* name;
        std::vector<std::pair<int64_t, int>> replacements;
        std::vector<int64_t> expected;
    };
    // Each expected order follows from the values after the replacements. With b at 9 they are a
    // 5, b 9, c 4, hence c, a, b. In the last row key 7 is absent, so `replace` adds it, and its 0
    // comes out first.
    const row rows[] = {
        {"plain", {}, {b, c, a}},
        {"a to 1", {{a, 1}}, {a, b, c}},
        {"b to 9", {{b, 9}}, {c, a, b}},
        {"new key", {{7, 0}}, {7, b, c, a}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        heap h = abc();
        for (const auto& [k, v] : r.replacements) {
            HH::replace(h, k, v);
        }
        EXPECT_EQ(pop_keys(h), r.expected);
        EXPECT_EQ(HH::length(h), 0);
    }
}

TEST(HashHeap, PushOfAPresentKey) {
    heap h = abc();
    // The refused 0 would have been the new top; finding 5 afterwards shows that the old value was
    // kept.
    EXPECT_EQ(HH::push(h, a, 0), Hash_heap::push_result::Key_already_present);
    EXPECT_EQ(HH::find(h, a), 5);
    EXPECT_EQ(raised([&] { HH::push_exn(h, b, 0); }), "(hash_heap.Make.Key_already_present 2)");
}

TEST(HashHeap, EmptyHeap) {
    heap h = HH::create<int>(compare_ints);
    EXPECT_EQ(HH::top(h), std::nullopt);
    EXPECT_EQ(HH::pop(h), std::nullopt);
    EXPECT_EQ(HH::pop_with_key(h), std::nullopt);
    // The predicate accepts anything, so the nullopt comes from the heap being empty.
    EXPECT_EQ(HH::cond_pop(h, [](int) { return true; }), std::nullopt);
    for (auto f : std::vector<std::function<void()>>{
             [&] { HH::top_exn(h); }, [&] { HH::pop_exn(h); }, [&] { HH::top_with_key_exn(h); },
             [&] { HH::pop_with_key_exn(h); }}) {
        EXPECT_EQ(raised(f), "heap.Empty");
    }
    // Removing an absent key does nothing and raises nothing.
    HH::remove(h, 4);
    EXPECT_EQ(HH::length(h), 0);
}

TEST(HashHeap, CondPopLooksOnlyAtTheTop) {
    heap h = abc();
    // 5 is in the heap, under a, but the top is 3. The predicate turns that down, and no other
    // value is tried.
    EXPECT_EQ(HH::cond_pop(h, [](int v) { return v == 5; }), std::nullopt);
    EXPECT_EQ(HH::length(h), 3);
    EXPECT_EQ(HH::cond_pop_with_key(h, [](int64_t k, int) { return k == b; }),
              (std::pair<int64_t, int>(b, 3)));
}

TEST(HashHeap, FindPopAndRepush) {
    heap h = abc();
    EXPECT_EQ(HH::find_pop(h, c), 4);
    EXPECT_EQ(HH::find_pop(h, c), std::nullopt);
    EXPECT_EQ(raised([&] { HH::find_exn(h, c); }), "(hash_heap.Make.Key_not_found 3)");
    EXPECT_EQ(raised([&] { HH::find_pop_exn(h, c); }), "(hash_heap.Make.Key_not_found 3)");
    // The key has to be gone from the table as well as the heap, or this push would report it as
    // present. Its new value 1 beats b's 3, so it becomes the top.
    EXPECT_EQ(HH::push(h, c, 1), Hash_heap::push_result::Ok);
    EXPECT_EQ(HH::top_with_key(h), (std::pair<int64_t, int>(c, 1)));
    EXPECT_FALSE(HH::mem(h, 9));
}

TEST(HashHeap, CopiesAreIndependent) {
    heap h = abc();
    heap c1 = HH::copy(h);
    EXPECT_EQ(pop_keys(c1), (std::vector<int64_t>{b, c, a}));
    EXPECT_EQ(HH::length(h), 3);
    heap c2 = HH::copy(h);
    // The other direction: first the copy was emptied and the original kept its pairs, now the
    // original is emptied and the copy keeps them.
    pop_keys(h);
    EXPECT_EQ(HH::length(c2), 3);
    int sum = 0;
    HH::iter_vals(c2, [&sum](int v) { sum += v; });
    EXPECT_EQ(sum, 12);
}

// Random operation sequences checked against a map from key to value.
TEST(HashHeap, ModelRandomOperations) {
    std::mt19937 rng(9);
    heap h = HH::create<int>(compare_ints, {.min_size = 4});
    std::map<int64_t, int> model;
    for (int step = 0; step < 20000; ++step) {
        // Only 100 keys over 20000 steps, so pushes often meet a key that is present, and lookups
        // and removals often find one.
        const int64_t k = static_cast<int64_t>(rng() % 100);
        const int v = static_cast<int>(rng() % 1000);
        switch (rng() % 4) {
        case 0:
            HH::replace(h, k, v);
            model[k] = v;
            break;
        case 1:
            // `emplace` leaves an existing entry alone, just as push does, so the two results can
            // be compared directly.
            EXPECT_EQ(HH::push(h, k, v) == Hash_heap::push_result::Ok, model.emplace(k, v).second);
            break;
        case 2:
            // The model is read with `[]` only when the key is there, since `[]` would add a
            // missing one. The erase comes after the comparison, which still needs the value.
            EXPECT_EQ(HH::find_pop(h, k),
                      model.count(k) ? std::optional<int>(model[k]) : std::nullopt);
            model.erase(k);
            break;
        default: {
            auto top = HH::pop_with_key(h);
            EXPECT_EQ(top.has_value(), !model.empty());
            if (top) {
                // Starts above the largest possible value, 999. Several keys may share the least
                // value, and which of them pops first is left open: the test asks only that the
                // value is the least and that the popped key was bound to it.
                int least = 1000;
                for (const auto& [mk, mv] : model) {
                    least = std::min(least, mv);
                }
                EXPECT_EQ(top->second, least);
                EXPECT_EQ(model[top->first], top->second);
                model.erase(top->first);
            }
        }
        }
        ASSERT_EQ(HH::length(h), static_cast<int64_t>(model.size()));
    }
}

// A value comparison that changes the hash heap it orders: the heap refuses the change, with
// nothing changed, and the operation that compared goes on as if nothing had been asked.
TEST(HashHeap, ChangesFromTheValueComparisonAreRefused) {
    // Fired, once, by the next comparison.
    std::function<void()> on_compare;
    // The comparison holds a reference to the hook, so heaps made here share it. It has to be
    // empty while a heap is being built, or the pushes below would use it up.
    const auto make = [&on_compare] {
        heap h = HH::create<int>([&on_compare](const int& x, const int& y) {
            if (on_compare) {
                // The hook is emptied before it is called, so a comparison made by the attempted
                // change can't fire it again and recurse.
                std::exchange(on_compare, nullptr)();
            }
            return compare_ints(x, y);
        });
        for (int64_t k = 0; k < 20; ++k) {
            // 7 and 20 have no common factor, so the keys get the values 0 to 19 once each: 0, 7,
            // 14, 1 and so on, with key 0 on top.
            HH::push(h, k, static_cast<int>(k * 7 % 20));
        }
        return h;
    };
    struct operation {
        const char* name;
        std::function<void(heap& h)> run;
    };
    const std::vector<operation> operations = {
        {"push", [](heap& h) { HH::push(h, 100, 8); }},
        {"replace", [](heap& h) { HH::replace(h, 3, 25); }},
        {"remove", [](heap& h) { HH::remove(h, 5); }},
        {"pop", [](heap& h) { HH::pop(h); }},
        {"cond_pop", [](heap& h) { HH::cond_pop(h, [](int) { return true; }); }},
    };
    struct disturbance {
        const char* name;
        std::function<void(heap& h)> act;
    };
    // Accepted, any of these would alter the keys popped later or their order: a new key 500, a
    // missing 7 or 0, key 1 moved to the front, or one pair fewer.
    const std::vector<disturbance> disturbances = {
        {"pushes", [](heap& h) { HH::push(h, 500, 0); }},
        {"removes a key", [](heap& h) { HH::remove(h, 7); }},
        {"removes the top", [](heap& h) { HH::remove(h, 0); }},
        {"replaces a value", [](heap& h) { HH::replace(h, 1, -3); }},
        {"pops", [](heap& h) { HH::pop(h); }},
    };
    for (const operation& op : operations) {
        heap plain = make();
        op.run(plain);
        // Taken from an undisturbed run rather than written out. The pushed 8, for instance, ties
        // with key 4's value, and the test doesn't need to know which comes out first.
        const std::vector<int64_t> expected = pop_keys(plain);
        for (const disturbance& d : disturbances) {
            SCOPED_TRACE(std::string(op.name) + ", whose comparison " + d.name);
            heap h = make();
            std::string refused;
            // Set after the heap is built, so it fires at the operation's first comparison.
            // `raised` catches the refusal there, and the comparison then returns its normal
            // answer to the operation.
            on_compare = [&] { refused = raised([&] { d.act(h); }); };
            op.run(h);
            // Without this check, an operation that made no comparison would never have tried the
            // change.
            EXPECT_TRUE(on_compare == nullptr) << "the operation compared no value";
            EXPECT_EQ(
                refused,
                "(Failure\"It is an error to modify a Heap.t while comparing its elements.\")");
            EXPECT_EQ(pop_keys(h), expected);
            EXPECT_EQ(HH::length(h), 0);
        }
    }
}

TEST(HashHeap, ACallerFunctionThatRaisesLeavesHeapAndTableAsTheyWere) {
    // Each operation on a fresh hash heap of 50 pairs (a table of 50 buckets, which a new key
    // makes grow), with the value comparison or the key's hash and comparison raising at its
    // first, middle and last call: afterwards the pairs are those of before (or, when the
    // table raised once the key was bound, those after the operation), each key found with
    // its value, the heap ordered, and it still works.
    using TH = Hash_heap::Make<test::Trapped_key>;
    using theap = TH::t<int>;
    test::call_trap values;
    // A reference to a trap that outlives this test, while `values` is local. The fixture
    // therefore disarms both before it builds a heap.
    test::call_trap& keys = test::key_trap;
    // `adds` is the pair a successful run would bind under a new key. Where it is empty, a throw
    // has to leave the pairs exactly as they were.
    struct op {
        const char* name;
        std::function<void(theap&)> run;
        std::optional<std::pair<int64_t, int>> adds;
    };
    // The fixture's values run from 0 to 98, so -1 rises to the top and 999 stays at the bottom.
    // Key 49 goes from 98 to -2 and key 0 from 0 to 60, which moves one up and the other down.
    const op ops[] = {
        {"push to the top", [](theap& h) { TH::push(h, 100, -1); }, {{100, -1}}},
        {"push to the bottom", [](theap& h) { TH::push(h, 101, 999); }, {{101, 999}}},
        {"replace of an absent key", [](theap& h) { TH::replace(h, 102, 3); }, {{102, 3}}},
        {"replace upwards", [](theap& h) { TH::replace(h, 49, -2); }, std::nullopt},
        {"replace downwards", [](theap& h) { TH::replace(h, 0, 60); }, std::nullopt},
        {"pop_with_key", [](theap& h) { TH::pop_with_key(h); }, std::nullopt},
        {"pop_exn", [](theap& h) { TH::pop_exn(h); }, std::nullopt},
        {"cond_pop", [](theap& h) { TH::cond_pop(h, [](int) { return true; }); }, std::nullopt},
        {"find_pop", [](theap& h) { TH::find_pop(h, 7); }, std::nullopt},
        {"remove", [](theap& h) { TH::remove(h, 12); }, std::nullopt},
    };
    auto fixture = [&] {
        values.arm(0);
        keys.arm(0);
        theap h = TH::create<int>([&values](const int& x, const int& y) {
            values.tick();
            return compare_ints(x, y);
        });
        for (int64_t k = 0; k < 50; ++k) {
            TH::push_exn(h, k, static_cast<int>(k * 2));
        }
        return h;
    };
    auto pairs = [](const theap& h) {
        std::map<int64_t, int> out;
        TH::iter(h, [&out](int64_t k, int v) { out.emplace(k, v); });
        return out;
    };
    for (test::call_trap* trap : {&values, &keys}) {
        for (const op& o : ops) {
            int64_t total = 0;
            {
                // A run without a throw counts the calls the operation makes on an identical heap,
                // which gives the positions for the runs below.
                theap h = fixture();
                trap->arm(0);
                o.run(h);
                total = trap->calls;
            }
            // With no calls there would be no position at which to throw.
            ASSERT_GT(total, 0) << o.name;
            // For 7 calls these are 1, 4 and 7. For a single call all three are 1, which only
            // repeats the run.
            for (int64_t at : {int64_t{1}, (total + 1) / 2, total}) {
                SCOPED_TRACE(std::string(o.name) + (trap == &values ? ", values" : ", keys") +
                             " raising at call " + std::to_string(at) + " of " +
                             std::to_string(total));
                theap h = fixture();
                const std::map<int64_t, int> before = pairs(h);
                trap->arm(at);
                EXPECT_THROW(o.run(h), test::trapped);
                // Disarmed before the checks, since lookups, pushes and pops call the same
                // functions and would be counted too.
                trap->arm(0);
                const std::map<int64_t, int> after = pairs(h);
                // The added keys are 100 to 102, outside the fixture's 0 to 49, so this insert
                // does add a pair.
                std::map<int64_t, int> done = before;
                if (o.adds) {
                    done.insert(*o.adds);
                }
                // All or nothing: a pair lost, or a value changed halfway, matches neither map.
                EXPECT_TRUE(after == before || after == done);
                EXPECT_EQ(TH::length(h), static_cast<int64_t>(after.size()));
                EXPECT_TRUE(Heap::check_heap_property(h.heap_));
                // The pairs were read by iterating; looking each one up by key checks that the
                // table leads to the same values.
                for (const auto& [k, v] : after) {
                    EXPECT_EQ(TH::find(h, k), v);
                }
                // An unused key with a value above all the others, 999 included. It accounts for
                // the one extra value expected among those popped.
                TH::push_exn(h, 200, 1000);
                std::vector<int> popped;
                while (auto v = TH::pop(h)) {
                    popped.push_back(*v);
                }
                EXPECT_EQ(popped.size(), after.size() + 1);
                EXPECT_TRUE(std::is_sorted(popped.begin(), popped.end()));
                EXPECT_EQ(TH::length(h), 0);
            }
        }
    }
}

}  // namespace
}  // namespace plinth
