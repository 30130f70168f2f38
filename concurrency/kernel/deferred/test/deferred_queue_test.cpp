/*
 * Runs the deferred operations on `Batch` queues, often with functions whose deferreds wait on
 * ivars that the test fills itself. This lets a test act while an operation is still in progress
 * and check what has been applied at that point. Results are read after `drain`, through `values`
 * when they are queues.
 */
#include "concurrency/kernel/deferred/deferred_queue.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "concurrency/kernel/core/test/kernel_test_util.hpp"

namespace {

using namespace nimbic;
using plinth::unit;
using D = Deferred::t<int64_t>;
using V = std::vector<int64_t>;

class Deferred_queue_test : public nimbic::test::kernel {
protected:
    // Needs a determined deferred, since the peeked optional is dereferenced.
    static V values(const Deferred::t<Batch::t<int64_t>>& d) {
        EXPECT_TRUE(Deferred::is_determined(d));
        return Batch::to_list(*Deferred::peek(d));
    }
};

D ret(int64_t v) {
    return Deferred::return_(v);
}

// The operation sees the queue as it was at the call; the queue itself is left alone and
// every result is a queue of its own.
TEST_F(Deferred_queue_test, WorksOnACopyAndMakesNewQueues) {
    Batch::t<int64_t> q = Batch::of_list(V{1, 2, 3});
    // Holds `map` at its first element, so that the queue can be changed while the operation is
    // unfinished.
    Ivar::t<int64_t> first = Ivar::create<int64_t>();
    V seen;
    auto m = Deferred::Queue::map(q, [&](int64_t x) {
        seen.push_back(x);
        return x == 1 ? Ivar::read(first) : ret(x * 10);
    });
    // Too late for `map`, which still sees 1, 2, 3, but in time for the two operations started
    // below, which see the 4.
    Batch::enqueue(q, 4);
    auto kept = Deferred::Queue::filter(q, [](int64_t x) { return Deferred::return_(x != 2); });
    auto some = Deferred::Queue::filter_map(q, [](int64_t x) {
        // Even values come back negated and odd ones are dropped: 1, 2, 3, 4 gives -2, -4.
        return Deferred::return_(x % 2 == 0 ? std::optional<int64_t>(-x) : std::nullopt);
    });
    Ivar::fill(first, 10);
    drain();
    EXPECT_EQ(seen, (V{1, 2, 3}));
    EXPECT_EQ(values(m), (V{10, 20, 30}));
    EXPECT_EQ(values(kept), (V{1, 3, 4}));
    EXPECT_EQ(values(some), (V{-2, -4}));
    EXPECT_EQ(Batch::to_list(q), (V{1, 2, 3, 4}));
    // Compares the pointers, so that equal contents could not hide a result sharing the source
    // queue.
    EXPECT_NE(Deferred::peek(m)->get(), q.get());
}

// Sequential (the default) applies the function to the next value only once the previous
// deferred is determined; Parallel applies it to every value, in order, inside the call.
TEST_F(Deferred_queue_test, SequentialWaitsParallelStartsAll) {
    for (Deferred::how h : {Deferred::how::Sequential, Deferred::how::Parallel}) {
        std::vector<Ivar::t<unit>> pending{Ivar::create<unit>(), Ivar::create<unit>()};
        V applied;
        auto done = Deferred::Queue::iter(
            Batch::of_list(V{0, 1}),
            [&](int64_t x) {
                applied.push_back(x);
                return Ivar::read(pending[static_cast<size_t>(x)]);
            },
            h);
        // Checked before any ivar is filled: Sequential is still waiting on element 0.
        EXPECT_EQ(applied.size(), h == Deferred::how::Parallel ? 2u : 1u);
        // Filled in reverse on purpose: element 1 being ready early must not change the order of
        // application.
        Ivar::fill(pending[1], unit{});
        Ivar::fill(pending[0], unit{});
        drain();
        EXPECT_EQ(applied, (V{0, 1}));
        EXPECT_TRUE(Deferred::is_determined(done));
    }
}

TEST_F(Deferred_queue_test, FoldInitAndAll) {
    // The accumulator grows from "" through "1" and "12" to "123", which shows the order as well
    // as the values.
    auto sum = Deferred::Queue::fold(
        Batch::of_list(V{1, 2, 3}), std::string(),
        [](const std::string& a, int64_t x) { return Deferred::return_(a + std::to_string(x)); });
    auto squares = Deferred::Queue::init(
        3, [](int64_t i) { return ret(i * i); }, Deferred::how::Parallel);
    auto none = Deferred::Queue::init(0, [](int64_t i) { return ret(i); });
    // The first element is the late one, so the result {1, 2} follows queue order and not the
    // order of completion.
    Ivar::t<int64_t> late = Ivar::create<int64_t>();
    auto all = Deferred::Queue::all(Batch::of_list(std::vector<D>{Ivar::read(late), ret(2)}));
    Ivar::t<unit> gate = Ivar::create<unit>();
    auto all_unit = Deferred::Queue::all_unit(
        Batch::of_list(std::vector<Deferred::t<unit>>{Deferred::unit_(), Ivar::read(gate)}));
    drain();
    EXPECT_FALSE(Deferred::is_determined(all));
    EXPECT_FALSE(Deferred::is_determined(all_unit));
    Ivar::fill(late, 1);
    Ivar::fill(gate, unit{});
    drain();
    EXPECT_EQ(Deferred::peek(sum), "123");
    EXPECT_EQ(values(squares), (V{0, 1, 4}));
    EXPECT_EQ(values(none), V{});
    EXPECT_EQ(values(all), (V{1, 2}));
    EXPECT_TRUE(Deferred::is_determined(all_unit));
    // A negative length is reported by the call itself, not through the deferred.
    EXPECT_EQ(test::message_of_invalid(
                  [] { Deferred::Queue::init(-1, [](int64_t i) { return ret(i); }); }),
              "Array.make");
}

}  // namespace
