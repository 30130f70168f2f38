// The small-object pool under the base library's containers: nodes built on one thread and
// freed on another come back to the builder instead of piling up on the freeing thread.

#include "base/sexp/core/small_pool.hpp"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/lib/containers/map.hpp"
#include "base/plinth/lib/containers/map_instances.hpp"
#include "base/plinth/lib/lists/heap.hpp"

namespace plinth {
namespace {

using Map = Plinth_map::t<int64_t, int64_t, Comparator::Poly>;

// Hands a round's maps from the producer to the consumer, and waits until the consumer has
// dropped them, so that one round at a time is alive.
class handoff {
public:
    void put(std::vector<Map> maps) {
        std::unique_lock l(lock_);
        slot_ = std::move(maps);
        changed_.notify_all();
        changed_.wait(l, [&] { return dropped_; });
        dropped_ = false;
    }
    void consume() {
        std::unique_lock l(lock_);
        changed_.wait(l, [&] { return slot_.has_value(); });
        slot_.reset();
        dropped_ = true;
        changed_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::optional<std::vector<Map>> slot_;
    bool dropped_ = false;
};

TEST(SmallPoolThreads, ProducerAndConsumerOfMapsKeepTheBlocksBounded) {
    if (!parenlib::Small_pool::pooled) {
        GTEST_SKIP() << "the pool is bypassed under AddressSanitizer";
    }
    constexpr int rounds = 6;
    constexpr int maps_per_round = 3;
    constexpr int64_t bindings = 8000;
    handoff h;
    std::vector<std::size_t> blocks_after(rounds);
    std::thread producer([&] {
        for (int r = 0; r < rounds; ++r) {
            std::vector<Map> maps;
            for (int k = 0; k < maps_per_round; ++k) {
                Map m = Plinth_map::Poly::empty<int64_t, int64_t>();
                for (int64_t i = 0; i < bindings; ++i) {
                    m = Plinth_map::add(m, i * 7919 % bindings, i + r);
                }
                EXPECT_EQ(Plinth_map::length(m), bindings);
                maps.push_back(std::move(m));
            }
            blocks_after[r] = parenlib::Small_pool::blocks();
            h.put(std::move(maps));
        }
    });
    std::thread consumer([&] {
        for (int r = 0; r < rounds; ++r) {
            h.consume();
        }
    });
    producer.join();
    consumer.join();
    // Later rounds reuse what the consumer frees, apart from the batches it keeps cached.
    // Without that, each round adds as many blocks as the first.
    const std::size_t first = blocks_after[0];
    EXPECT_LE(blocks_after[rounds - 1], first + first / 4)
        << "blocks after the first round: " << first
        << ", after the last: " << blocks_after[rounds - 1];
}

// Heaps filled on one thread and dropped by short-lived threads: the nodes come back through
// the depot when those threads exit, so only the first round carves blocks.
TEST(SmallPoolThreads, HeapNodesDroppedByExitingThreadsAreReused) {
    if (!parenlib::Small_pool::pooled) {
        GTEST_SKIP() << "the pool is bypassed under AddressSanitizer";
    }
    std::size_t after_first = 0;
    for (int round = 0; round < 6; ++round) {
        auto h = Heap::create<int64_t>([](int64_t a, int64_t b) { return a < b ? -1 : a > b; });
        for (int64_t i = 0; i < 50000; ++i) {
            Heap::push(h, (i * 7919) % 50000);
        }
        EXPECT_EQ(Heap::top(h), std::optional<int64_t>(0));
        if (round == 0) {
            after_first = parenlib::Small_pool::blocks();
        }
        std::thread([h = std::move(h)]() mutable { auto dropped = std::move(h); }).join();
    }
    EXPECT_LE(parenlib::Small_pool::blocks(), after_first + 2);
}

}  // namespace
}  // namespace plinth
