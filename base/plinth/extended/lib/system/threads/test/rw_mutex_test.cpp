/*
 * Checks the readers-writer lock, in nearly all tests by one loop over the three preferences with
 * a new lock for each. The first tests run on a single thread and compare the holder count or the
 * results of the try forms. The threaded ones let a thread block and watch the lock's counts until
 * it does, instead of sleeping for some time. Under `NoPref` the waiting counts stay 0, so there
 * they skip that step and check only what holds whether or not the other thread has blocked yet.
 * The last test is a stress run that checks exclusion from inside the holds.
 */
#include "base/plinth/extended/lib/system/threads/rw_mutex.hpp"

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <latch>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/core/test/raised_exception.hpp"
#include "base/plinth/lib/system/plinth_thread.hpp"
#include "base/sexp/core/exception.hpp"

namespace {

namespace Rw_mutex = plinth_extended::Rw_mutex;
using Rw_mutex::pref;

const pref rw_all_prefs[] = {pref::Readers, pref::Writers, pref::NoPref};

std::string rw_name(pref p) {
    switch (p) {
    case pref::Readers:
        return "Readers";
    case pref::Writers:
        return "Writers";
    case pref::NoPref:
        return "NoPref";
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new preference is not named here.
    return "?";
}

// Waits, without a deadline, until the lock's counts satisfy `ready`: the way to know another
// thread is blocked inside the lock.
void rw_wait_for(const Rw_mutex::t& rw,
                 const std::function<bool(const Rw_mutex::detail::counts&)>& ready) {
    // A thread raises its waiting count and starts its condition wait under one hold of the mutex,
    // and `counts_of` takes that same mutex. A raised count seen here therefore means that the
    // thread has reached its wait, not that it is about to.
    while (!ready(Rw_mutex::detail::counts_of(rw))) {
        plinth::Plinth_thread::yield();
    }
}

// The holder count goes 0, -1, 0, 1, 2, 1, 0. The refused tries in between must leave it as it is,
// or the final check would not find 0.
TEST(RwMutex, WriteHoldRefusesReadersUntilReleased) {
    for (pref p : rw_all_prefs) {
        Rw_mutex::t rw = Rw_mutex::create(p);
        EXPECT_TRUE(Rw_mutex::try_w_lock(rw)) << rw_name(p);
        EXPECT_FALSE(Rw_mutex::try_r_lock(rw)) << rw_name(p);
        EXPECT_FALSE(Rw_mutex::try_w_lock(rw)) << rw_name(p);
        Rw_mutex::w_unlock(rw);
        EXPECT_TRUE(Rw_mutex::try_r_lock(rw)) << rw_name(p);
        EXPECT_TRUE(Rw_mutex::try_r_lock(rw)) << rw_name(p);
        EXPECT_FALSE(Rw_mutex::try_w_lock(rw)) << rw_name(p);
        Rw_mutex::r_unlock(rw);
        Rw_mutex::r_unlock(rw);
        EXPECT_EQ(Rw_mutex::detail::counts_of(rw).holders, 0) << rw_name(p);
    }
}

// The instant after a writer's release, before the woken reader has run: nobody holds the lock
// and a reader waits. Only `Readers` keeps the writer out then.
TEST(RwMutex, ReadersRefuseATryWriterWhileAReaderWaits) {
    for (pref p : rw_all_prefs) {
        Rw_mutex::t rw = Rw_mutex::create(p);
        {
            // The count is set by hand, under the lock's own mutex, because the real state lasts
            // only until the woken reader runs. No thread would lower it again, which is fine as
            // the lock is dropped after this round.
            std::lock_guard<std::mutex> hold(rw.get().mutex);
            rw.get().waiting_readers = 1;
        }
        EXPECT_EQ(Rw_mutex::try_w_lock(rw), p != pref::Readers) << rw_name(p);
    }
}

TEST(RwMutex, WrapReleasesOnBothPathsAndPassesTheSameException) {
    using wrap_fn = std::function<void(const Rw_mutex::t&, const std::function<void()>&)>;
    struct row {
        std::string side;
        wrap_fn wrap;
    };
    const row rows[] = {
        {"read", [](const Rw_mutex::t& rw,
                    const std::function<void()>& f) { Rw_mutex::wrap_r_lock(rw, f); }},
        {"write", [](const Rw_mutex::t& rw,
                     const std::function<void()>& f) { Rw_mutex::wrap_w_lock(rw, f); }},
    };
    for (pref p : rw_all_prefs) {
        for (const row& r : rows) {
            Rw_mutex::t rw = Rw_mutex::create(p);
            bool read_side = r.side == "read";
            // A read hold taken before the call stays; the write side starts from a free lock.
            if (read_side) {
                Rw_mutex::r_lock(rw);
            }
            // The read side starts at 1, sees 2 inside and must come back to 1, so a release that
            // simply cleared the count would show. The write side goes 0, -1, 0.
            int64_t before = Rw_mutex::detail::counts_of(rw).holders;
            int64_t inside = 0;
            // Exception pointers compare equal only when they refer to the same exception object,
            // so the check below would notice a new exception with the same text.
            std::exception_ptr thrown = std::make_exception_ptr(parenlib::Failure("in f"));
            std::exception_ptr caught = plinth_extended::test::raised_exception([&] {
                r.wrap(rw, [&] {
                    inside = Rw_mutex::detail::counts_of(rw).holders;
                    std::rethrow_exception(thrown);
                });
            });
            EXPECT_EQ(caught, thrown) << rw_name(p) << " " << r.side;
            EXPECT_EQ(inside, read_side ? before + 1 : -1) << rw_name(p) << " " << r.side;
            EXPECT_EQ(Rw_mutex::detail::counts_of(rw).holders, before)
                << rw_name(p) << " " << r.side;
            // The path without an exception. On the write side this call would also block for ever
            // if the raising call had kept its hold.
            r.wrap(rw, [] {});
            EXPECT_EQ(Rw_mutex::detail::counts_of(rw).holders, before)
                << rw_name(p) << " " << r.side;
        }
    }
}

TEST(RwMutex, TryWrapsRunOnlyWhenTheHoldIsFree) {
    for (pref p : rw_all_prefs) {
        Rw_mutex::t rw = Rw_mutex::create(p);
        int calls = 0;
        // Returns the new total, so a try form's result tells which run it was: the read try gives
        // 1, the write try 2, and two later `btry_` runs bring the total to 4.
        auto count = [&] { return ++calls; };
        Rw_mutex::r_lock(rw);
        EXPECT_EQ(Rw_mutex::try_wrap_w_lock(rw, count), std::nullopt) << rw_name(p);
        EXPECT_FALSE(Rw_mutex::btry_wrap_w_lock(rw, [&] { ++calls; })) << rw_name(p);
        EXPECT_EQ(calls, 0) << rw_name(p);
        // The read hold above does not stop a second one: no writer waits, so even `Writers` lets
        // it in.
        EXPECT_EQ(Rw_mutex::try_wrap_r_lock(rw, count), std::optional<int>(1)) << rw_name(p);
        Rw_mutex::r_unlock(rw);
        EXPECT_EQ(Rw_mutex::try_wrap_w_lock(rw, count), std::optional<int>(2)) << rw_name(p);
        EXPECT_TRUE(Rw_mutex::btry_wrap_w_lock(rw, [&] { ++calls; })) << rw_name(p);
        // This returns only because every wrap above gave its hold back; with one left over, the
        // single thread would wait here for ever.
        Rw_mutex::w_lock(rw);
        EXPECT_EQ(Rw_mutex::try_wrap_r_lock(rw, count), std::nullopt) << rw_name(p);
        EXPECT_FALSE(Rw_mutex::btry_wrap_r_lock(rw, [&] { ++calls; })) << rw_name(p);
        Rw_mutex::w_unlock(rw);
        EXPECT_TRUE(Rw_mutex::btry_wrap_r_lock(rw, [&] { ++calls; })) << rw_name(p);
        EXPECT_EQ(calls, 4) << rw_name(p);
        EXPECT_EQ(Rw_mutex::detail::counts_of(rw).holders, 0) << rw_name(p);
    }
}

// A reader holds the lock and a writer blocks in `w_lock`: only `Writers` refuses a new reader.
TEST(RwMutexThreads, AWaitingWriterHoldsBackReadersUnderWritersOnly) {
    for (pref p : rw_all_prefs) {
        Rw_mutex::t rw = Rw_mutex::create(p);
        Rw_mutex::r_lock(rw);
        std::latch about_to_lock(1);
        std::thread writer([&] {
            about_to_lock.count_down();
            Rw_mutex::w_lock(rw);
            Rw_mutex::w_unlock(rw);
        });
        about_to_lock.wait();
        // The latch shows only that the writer is about to ask for the lock. Where waiting writers
        // are counted, this makes sure that it has blocked; under `NoPref` no count tells, and the
        // try below succeeds either way.
        if (p != pref::NoPref) {
            rw_wait_for(rw, [](const auto& c) { return c.waiting_writers == 1; });
        }
        bool got = Rw_mutex::try_r_lock(rw);
        EXPECT_EQ(got, p != pref::Writers) << rw_name(p);
        if (got) {
            // The extra hold must go back too: with the count left at 1 the writer would never get
            // in and the join would not return.
            Rw_mutex::r_unlock(rw);
        }
        Rw_mutex::r_unlock(rw);
        writer.join();
        EXPECT_EQ(Rw_mutex::detail::counts_of(rw).holders, 0) << rw_name(p);
    }
}

// Readers ask for the lock while a writer holds it; under `Readers` a writer that only tries
// is then refused even though the lock is free the moment the holder leaves.
TEST(RwMutexThreads, AWaitingReaderBlocksATryingWriterUnderReaders) {
    Rw_mutex::t rw = Rw_mutex::create(pref::Readers);
    Rw_mutex::w_lock(rw);
    std::latch reader_done(1);
    std::thread reader([&] {
        Rw_mutex::r_lock(rw);
        Rw_mutex::r_unlock(rw);
        reader_done.count_down();
    });
    rw_wait_for(rw, [](const auto& c) { return c.waiting_readers == 1; });
    EXPECT_FALSE(Rw_mutex::try_w_lock(rw));
    Rw_mutex::w_unlock(rw);
    // The reader lowers its waiting count before it takes its hold, and opens this latch after
    // giving the hold back. Past this line both counts are 0, so the writer's try must succeed.
    reader_done.wait();
    reader.join();
    EXPECT_TRUE(Rw_mutex::try_w_lock(rw));
    Rw_mutex::w_unlock(rw);
}

// Two read holds and two blocked writers: the first release leaves both writers waiting, the
// second lets exactly one in; its release lets the other in.
TEST(RwMutexThreads, LastReaderReleaseLetsExactlyOneWriterIn) {
    for (pref p : rw_all_prefs) {
        Rw_mutex::t rw = Rw_mutex::create(p);
        Rw_mutex::r_lock(rw);
        Rw_mutex::r_lock(rw);
        std::atomic<int> entered{0};
        std::latch first_in(1);
        std::latch release(1);
        std::latch about_to_lock(2);
        auto write = [&] {
            about_to_lock.count_down();
            Rw_mutex::w_lock(rw);
            // The first writer stays inside until the main thread has looked at the counts. The
            // second gets in only after that one's unlock, so it has nothing to wait for.
            if (entered.fetch_add(1) == 0) {
                first_in.count_down();
                release.wait();
            }
            Rw_mutex::w_unlock(rw);
        };
        std::thread w1(write);
        std::thread w2(write);
        about_to_lock.wait();
        if (p != pref::NoPref) {
            rw_wait_for(rw, [](const auto& c) { return c.waiting_writers == 2; });
        }
        // The count drops from 2 to 1, so `r_unlock` returns before it wakes anybody.
        Rw_mutex::r_unlock(rw);
        Rw_mutex::detail::counts after_first = Rw_mutex::detail::counts_of(rw);
        EXPECT_EQ(after_first.holders, 1) << rw_name(p);
        if (p != pref::NoPref) {
            EXPECT_EQ(after_first.waiting_writers, 2) << rw_name(p);
        }
        EXPECT_EQ(entered.load(), 0) << rw_name(p);
        Rw_mutex::r_unlock(rw);
        first_in.wait();
        // `first_in` is opened from inside the write hold, which is kept until `release` opens, so
        // these counts are steady: -1 for the holder, and one writer fewer waiting, since the one
        // inside took itself off that count.
        Rw_mutex::detail::counts after_second = Rw_mutex::detail::counts_of(rw);
        EXPECT_EQ(after_second.holders, -1) << rw_name(p);
        if (p != pref::NoPref) {
            EXPECT_EQ(after_second.waiting_writers, 1) << rw_name(p);
        }
        EXPECT_EQ(entered.load(), 1) << rw_name(p);
        // The first writer's unlock now has to wake the second: under `Writers` because a writer
        // waits, under `Readers` because no reader does, under `NoPref` by waking everybody.
        release.count_down();
        w1.join();
        w2.join();
        EXPECT_EQ(entered.load(), 2) << rw_name(p);
        EXPECT_EQ(Rw_mutex::detail::counts_of(rw).holders, 0) << rw_name(p);
    }
}

// Eight threads mix blocking and trying reads and writes; every step inside checks that a
// writer is alone and that readers see no writer. `shared` is written only under the write
// hold, so the thread sanitizer sees any hold that fails to order it.
TEST(RwMutexThreads, EightThreadsKeepWritersAlone) {
    constexpr int threads = 8;
    constexpr int steps = 2000;
    for (pref p : rw_all_prefs) {
        Rw_mutex::t rw = Rw_mutex::create(p);
        // Atomic, so that a lock that lets two sides in shows as a counted violation and not as a
        // race on the counters themselves.
        std::atomic<int> readers_in{0};
        std::atomic<int> writers_in{0};
        std::atomic<int> violations{0};
        std::atomic<int64_t> writes{0};
        int64_t shared = 0;
        auto read = [&] {
            // Each side adds itself before it looks for the other. In the reverse order a reader
            // and a writer could both look, both see 0 and go on unnoticed.
            readers_in.fetch_add(1);
            if (writers_in.load() != 0) {
                violations.fetch_add(1);
            }
            // Volatile keeps the compiler from dropping a read whose value nobody uses, so the
            // sanitizer has an access to check.
            volatile int64_t seen = shared;
            (void)seen;
            readers_in.fetch_sub(1);
        };
        auto write = [&] {
            if (writers_in.fetch_add(1) != 0 || readers_in.load() != 0) {
                violations.fetch_add(1);
            }
            ++shared;
            writes.fetch_add(1);
            writers_in.fetch_sub(1);
        };
        std::latch go(threads);
        std::vector<std::thread> pool;
        for (int k = 0; k < threads; ++k) {
            pool.emplace_back([&, k] {
                go.arrive_and_wait();
                for (int i = 0; i < steps; ++i) {
                    // Adding `k` puts the threads out of step: at `i` = 0 thread 0 does a blocking
                    // write, thread 1 a trying write and thread 2 a trying read. Over 2000 steps
                    // each thread meets every remainder 400 times, so two fifths of the steps ask
                    // for a write.
                    switch ((i + k) % 5) {
                    case 0:
                        Rw_mutex::wrap_w_lock(rw, write);
                        break;
                    case 1:
                        Rw_mutex::btry_wrap_w_lock(rw, write);
                        break;
                    case 2:
                        Rw_mutex::btry_wrap_r_lock(rw, read);
                        break;
                    default:
                        Rw_mutex::wrap_r_lock(rw, read);
                        break;
                    }
                }
            });
        }
        for (std::thread& th : pool) {
            th.join();
        }
        EXPECT_EQ(violations.load(), 0) << rw_name(p);
        // The 8 * 400 = 3200 blocking writes run for certain, but the 3200 trying ones may be
        // refused, so the total is compared with a counter and not with a constant. The joins
        // above make the plain read of `shared` well ordered; a lost increment would leave it
        // below `writes`.
        EXPECT_EQ(shared, writes.load()) << rw_name(p);
        Rw_mutex::detail::counts end = Rw_mutex::detail::counts_of(rw);
        EXPECT_EQ(end.holders, 0) << rw_name(p);
        EXPECT_EQ(end.waiting_readers, 0) << rw_name(p);
        EXPECT_EQ(end.waiting_writers, 0) << rw_name(p);
    }
}

}  // namespace
