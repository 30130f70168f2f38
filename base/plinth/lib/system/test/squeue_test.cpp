/*
 * Checks the bounded queue `Squeue`, first on one thread and then with several. The single-thread
 * tests depend on calls that return at once: a push that waited for room there would hang the
 * test, since no other thread could take a value out. One threaded test keeps a queue of bound 1
 * empty or full to make a thread wait, and uses an atomic flag and a join to see that it waited
 * and was let go. The last two run many threads on one queue and compare the final content, or the
 * sum of what was popped, with a known total.
 */
#include "base/plinth/lib/system/squeue.hpp"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/sexp/core/printer.hpp"

namespace plinth {
namespace {

using Ints = Squeue::t<int64_t>;

// Moves everything out without waiting, so an empty queue gives an empty list. `q` itself is left
// empty.
std::vector<int64_t> drain(const Ints& q) {
    Plinth_queue::t<int64_t> out;
    Squeue::transfer_queue_nowait(q, out);
    return Plinth_queue::to_list(out);
}

// Whether `t` is still blocked a little later.
bool still_blocked(const std::atomic<bool>& done) {
    // A thread that has not begun to run counts as blocked too, so a slow machine cannot fail this
    // check. A call that returns too early is caught if it does so within the 20 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return !done;
}

TEST(Squeue, BoundsAndCounts) {
    Ints q = Squeue::create<int64_t>(2);
    EXPECT_TRUE(Squeue::push_or_drop(q, int64_t{1}));
    EXPECT_TRUE(Squeue::push_or_drop(q, int64_t{2}));
    EXPECT_FALSE(Squeue::push_or_drop(q, int64_t{3}));
    EXPECT_EQ(Squeue::length(q), 2);
    // Goes past the bound of 2. As 3 was dropped, the queue now holds 1, 2, 4.
    Squeue::push_uncond(q, int64_t{4});
    EXPECT_EQ(Squeue::length(q), 3);
    // `lpop` gives the value and the length left after it: 1 goes, 2 and 4 stay.
    EXPECT_EQ(Squeue::lpop(q), (std::pair<int64_t, int64_t>(1, 2)));
    EXPECT_EQ(Squeue::pop(q), 2);
    Squeue::clear(q);
    EXPECT_EQ(Squeue::length(q), 0);
    Plinth_queue::t<int64_t> dst;
    Squeue::transfer_queue_nowait(q, dst);
    EXPECT_TRUE(Plinth_queue::is_empty(dst));
}

TEST(Squeue, TransfersKeepOrderAndMayExceedTheBound) {
    Ints q = Squeue::create<int64_t>(2);
    Plinth_queue::t<int64_t> src = Plinth_queue::of_list<int64_t>({1, 2, 3, 4, 5});
    Squeue::push(q, int64_t{0});
    // One value is below the bound of 2, so the transfer may start, and it then puts in all five:
    // 1 + 5 = 6.
    Squeue::transfer_queue_in(q, src);
    EXPECT_TRUE(Plinth_queue::is_empty(src));
    EXPECT_EQ(Squeue::length(q), 6);
    // `src` is empty and the queue is over its bound: with nothing to move, the call must return
    // and not wait for room.
    Squeue::transfer_queue_in(q, src);
    Plinth_queue::t<int64_t> more = Plinth_queue::of_list<int64_t>({6});
    Squeue::transfer_queue_in_uncond(q, more);
    Plinth_queue::t<int64_t> dst = Plinth_queue::of_list<int64_t>({-1});
    Squeue::transfer_queue(q, dst);
    EXPECT_EQ(Plinth_queue::to_list(dst), (std::vector<int64_t>{-1, 0, 1, 2, 3, 4, 5, 6}));
}

// The one test made without the lock reads the length that `finally` recorded.
TEST(Squeue, FinallyUnlocksAndRecordsTheLength) {
    Ints q = Squeue::create<int64_t>(2);
    // The value goes straight into `ev_q`, so the lock is taken by hand and `finally` has to do
    // the rest.
    Mutex0::lock(q->mutex);
    Plinth_queue::enqueue(q->ev_q, int64_t{7});
    q->finally();
    ASSERT_TRUE(Mutex0::try_lock(q->mutex));
    Mutex0::unlock(q->mutex);
    EXPECT_EQ(drain(q), std::vector<int64_t>{7});
}

TEST(Squeue, SexpForm) {
    Ints q = Squeue::create<int64_t>(10);
    Squeue::push(q, int64_t{1});
    Squeue::push(q, int64_t{2});
    EXPECT_EQ(parenlib::Sexp::to_string_hum(Squeue::sexp_of_t(parenlib::Conv::sexp_of_int, q)),
              "((ev_q (1 2)) (maxsize 10) (mutex <opaque>) (not_empty <opaque>)\n"
              " (not_full <opaque>) (finally <fun>))");
}

TEST(SqueueThreads, ConsumersAndProducersWait) {
    Ints q = Squeue::create<int64_t>(1);
    std::atomic<bool> done{false};
    int64_t got = 0;
    std::thread consumer([&] {
        // `got` is a plain integer; the join orders this write before the test's read.
        got = Squeue::pop(q);
        done = true;
    });
    EXPECT_TRUE(still_blocked(done));
    Squeue::push(q, int64_t{42});
    consumer.join();
    EXPECT_EQ(got, 42);

    // Fills the only place, so the push of 2 has to wait until `clear` drops the 1.
    Squeue::push(q, int64_t{1});
    done = false;
    std::thread producer([&] {
        Squeue::push(q, int64_t{2});
        done = true;
    });
    EXPECT_TRUE(still_blocked(done));
    Squeue::clear(q);
    producer.join();
    EXPECT_EQ(drain(q), std::vector<int64_t>{2});

    done = false;
    std::thread waiter([&] {
        // Waits without taking the value, hence the length of 1 at the end.
        Squeue::wait_not_empty(q);
        done = true;
    });
    EXPECT_TRUE(still_blocked(done));
    Squeue::push(q, int64_t{3});
    waiter.join();
    EXPECT_EQ(Squeue::length(q), 1);
}

// The values are converted after the mutex is let go, so a converter may use the queue while
// other threads push; it used to meet the queue's own mutex ("Resource deadlock avoided").
TEST(SqueueThreads, SexpConverterMayUseTheQueue) {
    Ints q = Squeue::create<int64_t>(1);
    Squeue::push(q, int64_t{0});
    constexpr int producers = 4;
    constexpr int per_producer = 200;
    constexpr int64_t total = 1 + producers * per_producer;
    auto with_length = [&q](int64_t v) {
        return parenlib::Sexp::list(
            {parenlib::Conv::sexp_of_int(v), parenlib::Conv::sexp_of_int(Squeue::length(q))});
    };
    std::atomic<bool> pushing{true};
    std::vector<std::thread> ts;
    for (int p = 0; p < producers; ++p) {
        ts.emplace_back([&] {
            for (int k = 0; k < per_producer; ++k) {
                // The bound is 1 and nothing pops, so a push that waits would never return here.
                Squeue::push_uncond(q, int64_t{1});
            }
        });
    }
    std::thread printer([&] {
        int64_t prints = 0;
        // Prints at least once, even when the producers finish before this thread starts.
        while (pushing || prints == 0) {
            EXPECT_NO_THROW(Squeue::sexp_of_t(with_length, q));
            ++prints;
        }
    });
    for (std::thread& t : ts) {
        t.join();
    }
    pushing = false;
    printer.join();
    parenlib::Sexp::t last = Squeue::sexp_of_t(with_length, q);
    // The first field is `(ev_q (...))` and its second item the list of values, each turned into
    // `(value length)`. With 1 + 4 * 200 = 801 values the last reads `(1 801)`.
    const parenlib::Sexp::t& values = last.items()[0].items()[1];
    ASSERT_EQ(values.items().size(), static_cast<size_t>(total));
    EXPECT_EQ(parenlib::Sexp::to_string_mach(values.items().back()),
              "(1 " + std::to_string(total) + ")");
}

struct squeue_load {
    int producers;
    int consumers;
    int per_producer;
    int64_t maxsize;
};

// Every value pushed is popped exactly once, whatever the interleaving.
TEST(SqueueThreads, StressManyProducersAndConsumers) {
    for (const squeue_load& l : {squeue_load{1, 1, 1000, 1}, squeue_load{4, 4, 500, 3},
                                 squeue_load{10, 2, 200, 16}, squeue_load{2, 10, 500, 1}}) {
        Ints q = Squeue::create<int64_t>(l.maxsize);
        int64_t total = int64_t{l.producers} * l.per_producer;
        std::atomic<int64_t> sum{0};
        std::atomic<int64_t> popped{0};
        std::vector<std::thread> ts;
        for (int p = 0; p < l.producers; ++p) {
            ts.emplace_back([&, p] {
                for (int k = 0; k < l.per_producer; ++k) {
                    // Numbers the values 1 to `total` without a repeat: with 500 per producer,
                    // producer 1 pushes 501 to 1000. Their sum is then total * (total + 1) / 2.
                    Squeue::push(q, int64_t{p} * l.per_producer + k + 1);
                }
            });
        }
        for (int c = 0; c < l.consumers; ++c) {
            ts.emplace_back([&] {
                // A consumer claims a pop before it makes it, so exactly `total` pops are made and
                // no consumer is left waiting on an empty queue.
                while (popped.fetch_add(1) < total) {
                    sum += Squeue::pop(q);
                }
            });
        }
        for (auto& t : ts) {
            t.join();
        }
        EXPECT_EQ(sum, total * (total + 1) / 2) << l.producers << "x" << l.consumers;
        EXPECT_EQ(Squeue::length(q), 0);
    }
}

}  // namespace
}  // namespace plinth
