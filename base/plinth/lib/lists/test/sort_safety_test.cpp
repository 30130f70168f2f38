// The sorts take any comparison: one that is not a strict weak order (or answers at random)
// must leave a permutation of the input, touch nothing outside it and stay O(n log n); a
// proper order sorts as before, the stable forms keeping equal elements in their order.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/core/test/call_trap.hpp"
#include "base/plinth/lib/lists/detail/sorting.hpp"
#include "base/plinth/lib/lists/plinth_array.hpp"
#include "base/plinth/lib/lists/plinth_list.hpp"

namespace plinth {
namespace {

using ints = std::vector<int64_t>;
using compare_fn = std::function<int(const int64_t&, const int64_t&)>;

// Gives the in-place array sorts and the value-returning list sort one signature, so the same
// checks run over each of them.
struct sorter {
    const char* name;
    std::function<ints(const ints&, const compare_fn&)> sort;
};

const std::vector<sorter>& sorters() {
    static const std::vector<sorter> all = {
        {"Array.sort",
         [](const ints& v, const compare_fn& cmp) {
             // The array sorts work in place; sorting a copy leaves `v` intact for the caller to
             // compare the result against.
             ints a = v;
             Plinth_array::sort(a, cmp);
             return a;
         }},
        {"Array.stable_sort",
         [](const ints& v, const compare_fn& cmp) {
             ints a = v;
             Plinth_array::stable_sort(a, cmp);
             return a;
         }},
        {"List.sort",
         [](const ints& v, const compare_fn& cmp) { return Plinth_list::sort(v, cmp); }},
    };
    return all;
}

// Values with many repeats, in random order.
ints input(size_t n, uint32_t seed) {
    // A fixed seed gives the same sequence on each run, so a failure can be reproduced.
    std::mt19937 rng(seed);
    ints v(n);
    for (auto& x : v) {
        // For n = 100 the values fall in 0..25, about four copies of each; the + 1 keeps the
        // modulus above zero when n is below 4.
        x = static_cast<int64_t>(rng() % (n / 4 + 1));
    }
    return v;
}

// Takes its arguments by value and sorts the copies, so it compares them as multisets: a lost,
// invented or duplicated element makes the two differ.
bool same_elements(ints a, ints b) {
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

// Runs each sort with each faulty comparison over sizes from empty to 20000. The comparisons share
// `calls` by reference, and the random one also advances `coin`, so its answers differ from one
// run to the next.
TEST(SortSafety, ComparisonsThatAreNotOrdersLeaveAPermutationInBoundedWork) {
    std::mt19937 coin(7);
    int64_t calls = 0;
    const std::vector<std::pair<const char*, compare_fn>> comparisons = {
        {"a <= b ? -1 : 1",
         [&](const int64_t& a, const int64_t& b) { return ++calls, a <= b ? -1 : 1; }},
        {"random",
         [&](const int64_t&, const int64_t&) { return ++calls, static_cast<int>(coin() % 3) - 1; }},
        {"always -1", [&](const int64_t&, const int64_t&) { return ++calls, -1; }},
        {"always 1", [&](const int64_t&, const int64_t&) { return ++calls, 1; }},
    };
    for (const sorter& s : sorters()) {
        for (const auto& [name, cmp] : comparisons) {
            for (size_t n : {0, 1, 2, 3, 17, 33, 100, 1000, 20000}) {
                SCOPED_TRACE(std::string(s.name) + " with " + name + ", n = " + std::to_string(n));
                const ints v = input(n, static_cast<uint32_t>(n));
                // The counter is shared by all the comparisons, so it must start from zero for
                // each run.
                calls = 0;
                EXPECT_TRUE(same_elements(s.sort(v, cmp), v));
                // The + 2 keeps the logarithm defined at n = 0, where the bound is 0 and no call
                // is allowed. At n = 20000 it is about 4.6 million calls, while quadratic work
                // would be near 400 million.
                const double bound =
                    16.0 * static_cast<double>(n) * std::log2(static_cast<double>(n) + 2);
                EXPECT_LE(static_cast<double>(calls), bound);
            }
        }
    }
}

TEST(SortSafety, ProperOrdersSortAndStableFormsKeepEqualsInOrder) {
    // Sorted by value / 10; the order among equal keys shows in the last digit.
    const compare_fn by_tens = [](const int64_t& a, const int64_t& b) {
        return a / 10 < b / 10 ? -1 : a / 10 > b / 10 ? 1 : 0;
    };
    for (size_t n : {0, 1, 2, 16, 17, 1000, 20000}) {
        ints v = input(n, 11);
        for (size_t i = 0; i < v.size(); ++i) {
            // The old value becomes the key and the position's last digit the tag: 3 at index 12
            // turns into 32, with key 3 and tag 2.
            v[i] = v[i] * 10 + static_cast<int64_t>(i % 10);
        }
        ints expected = v;
        std::stable_sort(expected.begin(), expected.end(),
                         [&](int64_t a, int64_t b) { return by_tens(a, b) < 0; });
        for (const sorter& s : sorters()) {
            SCOPED_TRACE(std::string(s.name) + ", n = " + std::to_string(n));
            const ints out = s.sort(v, by_tens);
            // Array.sort may leave equal keys in any order, so its output is checked only for
            // content and key order. The other two must match the stable reference exactly.
            if (std::string(s.name) == "Array.sort") {
                EXPECT_TRUE(same_elements(out, v));
                EXPECT_TRUE(std::is_sorted(out.begin(), out.end(), [&](int64_t a, int64_t b) {
                    return by_tens(a, b) < 0;
                }));
            } else {
                EXPECT_EQ(out, expected);
            }
        }
    }
}

TEST(SortSafety, AComparisonThatRaisesLeavesAPermutation) {
    // Strings, so that an element moved out and not put back shows as a lost one; sizes that
    // reach insertion, merging and the heap sort that long partitions fall back to.
    using strings = std::vector<std::string>;
    using compare_strings = std::function<int(const std::string&, const std::string&)>;
    // Sorts through a reference, because the state left behind by an exception is what gets
    // examined; a returned value would be lost.
    struct string_sorter {
        const char* name;
        std::function<void(strings&, const compare_strings&)> sort;
    };
    const string_sorter sorts[] = {
        {"Array.sort", [](strings& a, const compare_strings& c) { Plinth_array::sort(a, c); }},
        {"Array.stable_sort",
         [](strings& a, const compare_strings& c) { Plinth_array::stable_sort(a, c); }},
        {"heap sort",
         [](strings& a, const compare_strings& c) {
             // The heap sort takes a yes-or-no ordering, so the three-way result is reduced to
             // "less than".
             auto less = [&c](const std::string& x, const std::string& y) { return c(x, y) < 0; };
             detail::Sorting::heap_sort(a.begin(), a.end(), less);
         }},
    };
    test::call_trap t;
    const compare_strings cmp = [&t](const std::string& x, const std::string& y) {
        t.tick();
        return x.compare(y);
    };
    for (const string_sorter& s : sorts) {
        for (size_t n : {5, 17, 40, 200}) {
            strings input;
            // Tests before decrementing, so the unsigned index stops at 0. As 7 shares no factor
            // with any of the sizes, the strings are distinct: n = 5 gives 3, 1, 4, 2, 0.
            for (size_t i = n; i-- > 0;) {
                input.push_back("element " + std::to_string((i * 7) % n));
            }
            // A full run with the trap disarmed counts the comparisons. The same input and
            // comparison repeat the same calls, so positions up to `total` are reached again
            // below.
            t.arm(0);
            strings counted = input;
            s.sort(counted, cmp);
            const int64_t total = t.calls;
            for (int64_t at : {int64_t{1}, int64_t{3}, (total + 1) / 2, total}) {
                SCOPED_TRACE(std::string(s.name) + ", n = " + std::to_string(n) +
                             ", raising at call " + std::to_string(at));
                strings a = input;
                t.arm(at);
                EXPECT_THROW(s.sort(a, cmp), test::trapped);
                // Disarmed again, since the last sort of this round uses the same comparison and
                // has to finish.
                t.arm(0);
                strings sorted_before = input;
                strings sorted_after = a;
                std::sort(sorted_before.begin(), sorted_before.end());
                std::sort(sorted_after.begin(), sorted_after.end());
                EXPECT_EQ(sorted_after, sorted_before);
                // The interrupted array must still be sortable; with distinct strings there is
                // just one correct result, even for an unstable sort.
                s.sort(a, cmp);
                EXPECT_EQ(a, sorted_before);
            }
        }
    }
}

}  // namespace
}  // namespace plinth
