/*
 * Pushes ten million elements and chains of a million delayed nodes through folds, filters, maps,
 * finds and an iterator on a thread with a small stack, where a step that nested one call per
 * element or node would overflow. The work inside the lambda just fills counters and results
 * captured by reference. The expectations follow run_on_small_stack, so they rely on that call
 * returning after the work is done.
 */
#include <cstdint>
#include <optional>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/containers/lazy_sequence.hpp"
#include "base/plinth/lib/core/test/small_stack_thread.hpp"

namespace {

namespace Lsd = plinth_extended::Lazy_sequence;

constexpr int64_t lsd_elements = 10'000'000;
constexpr int64_t lsd_nodes = 1'000'000;

// `n` consecutive `Delayed` nodes (each of them `Protected` first when `protect` is set)
// before one element; `forced` counts the calls of their functions.
struct Lsd_chain {
    // Nodes still to come before the element. A chain started at n calls operator() n + 1 times:
    // from 2 the calls see 2, 1 and 0, and the last one yields 42.
    int64_t n;
    int64_t* forced;
    // Null selects plain initialize nodes. Otherwise every node above the last registers a
    // finaliser that bumps this counter.
    int64_t* closes;
    Lsd::t<int64_t> operator()() const {
        ++*forced;
        if (n == 0) {
            return Lsd::cons(int64_t{42}, [] { return Lsd::empty<int64_t>(); });
        }
        Lsd_chain next{n - 1, forced, closes};
        if (closes == nullptr) {
            return Lsd::initialize(next);
        }
        // The finaliser copies the pointer out of the member, so it does not depend on this
        // Lsd_chain object still existing when it runs.
        return Lsd::protect([c = closes] { ++*c; }, next);
    }
};

// Each element and each node is produced once per traversal, in constant stack. The thread
// only lends a small stack and nothing is shared while it runs, so ThreadSanitizer skips it.
TEST(LazySequenceDeep, LongSequencesAndLongRunsOfNodes) {
    int64_t asked = 0;
    int64_t sum = 0;
    int64_t filtered_sum = 0;
    int64_t asked_filtered = 0;
    int64_t forced = 0;
    int64_t forced_mapped = 0;
    int64_t forced_protected = 0;
    int64_t closes = 0;
    std::optional<int64_t> chain_head;
    std::optional<int64_t> mapped_head;
    std::optional<int64_t> protected_head;
    plinth::test::run_on_small_stack([&] {
        auto naturals = [](int64_t* count) {
            return Lsd::init([count](int64_t i) {
                ++*count;
                // The call that answers nullopt is counted too, which is why the expected count is
                // lsd_elements + 1.
                return i < lsd_elements ? std::optional<int64_t>(i) : std::nullopt;
            });
        };
        sum = Lsd::fold(naturals(&asked), int64_t{0}, [](int64_t a, int64_t x) { return a + x; });
        auto evens = Lsd::filter(naturals(&asked_filtered), [](int64_t x) { return x % 2 == 0; });
        filtered_sum = Lsd::fold(Lsd::map(evens, [](int64_t x) { return x / 2; }), int64_t{0},
                                 [](int64_t a, int64_t x) { return a + x; });
        chain_head = Lsd::find(Lsd::initialize(Lsd_chain{lsd_nodes, &forced, nullptr}),
                               [](int64_t) { return true; });
        Lsd::Iterator::t<int64_t> it = Lsd::Iterator::create(
            Lsd::map(Lsd::initialize(Lsd_chain{lsd_nodes, &forced_mapped, nullptr}),
                     [](int64_t x) { return x + 1; }));
        mapped_head = Lsd::Iterator::get(it);
        Lsd::Iterator::close(it);
        protected_head =
            Lsd::find(Lsd::initialize(Lsd_chain{lsd_nodes, &forced_protected, &closes}),
                      [](int64_t) { return true; });
    });
    EXPECT_EQ(sum, lsd_elements * (lsd_elements - 1) / 2);
    EXPECT_EQ(asked, lsd_elements + 1);
    // The evens below ten million, halved, are 0 to 4,999,999, so the sum is n * (n - 1) / 2 with
    // n = 5,000,000.
    EXPECT_EQ(filtered_sum, (lsd_elements / 2) * (lsd_elements / 2 - 1) / 2);
    EXPECT_EQ(asked_filtered, lsd_elements + 1);
    EXPECT_EQ(chain_head, 42);
    EXPECT_EQ(forced, lsd_nodes + 1);
    EXPECT_EQ(mapped_head, 43);
    EXPECT_EQ(forced_mapped, lsd_nodes + 1);
    EXPECT_EQ(protected_head, 42);
    EXPECT_EQ(forced_protected, lsd_nodes + 1);
    // One less than forced_protected, because the call with n == 0 returns its element without a
    // protect.
    EXPECT_EQ(closes, lsd_nodes);
}

}  // namespace
