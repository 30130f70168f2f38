// The readers-writer lock against the C library's `pthread_rwlock_t` in the same run:
// uncontended read and write holds, and four readers with one writer on one lock. The C
// library's lock prefers readers by default, so the contended case uses the `Readers` lock.

#include <cstdint>

#include <benchmark/benchmark.h>
#include <pthread.h>

#include "base/plinth/extended/lib/init.hpp"
#include "base/plinth/extended/lib/system/threads/rw_mutex.hpp"
#include "bench/ratio_reporter.hpp"

namespace {

namespace Rw_mutex = plinth_extended::Rw_mutex;

Rw_mutex::t& ours_lock() {
    static Rw_mutex::t rw = Rw_mutex::create(Rw_mutex::pref::Readers);
    return rw;
}
pthread_rwlock_t peer_lock = PTHREAD_RWLOCK_INITIALIZER;
// What the holders read and the writer changes.
int64_t guarded = 0;

void ours_read(benchmark::State& state) {
    const Rw_mutex::t& rw = ours_lock();
    for (auto _ : state) {
        Rw_mutex::r_lock(rw);
        benchmark::DoNotOptimize(guarded);
        Rw_mutex::r_unlock(rw);
    }
    state.SetItemsProcessed(state.iterations());
}

void peer_read(benchmark::State& state) {
    for (auto _ : state) {
        pthread_rwlock_rdlock(&peer_lock);
        benchmark::DoNotOptimize(guarded);
        pthread_rwlock_unlock(&peer_lock);
    }
    state.SetItemsProcessed(state.iterations());
}

void ours_write(benchmark::State& state) {
    const Rw_mutex::t& rw = ours_lock();
    for (auto _ : state) {
        Rw_mutex::w_lock(rw);
        benchmark::DoNotOptimize(++guarded);
        Rw_mutex::w_unlock(rw);
    }
    state.SetItemsProcessed(state.iterations());
}

void peer_write(benchmark::State& state) {
    for (auto _ : state) {
        pthread_rwlock_wrlock(&peer_lock);
        benchmark::DoNotOptimize(++guarded);
        pthread_rwlock_unlock(&peer_lock);
    }
    state.SetItemsProcessed(state.iterations());
}

// Work between two holds, so that readers leave the lock free now and then and the writer,
// who waits behind them under both locks' preference, gets in.
void outside_work() {
    for (int i = 0; i < 50; ++i) {
        benchmark::DoNotOptimize(i);
    }
}

// Thread 0 writes, the others read; items are the holds taken by all of them.
void ours_mixed(benchmark::State& state) {
    const Rw_mutex::t& rw = ours_lock();
    bool writer = state.thread_index() == 0;
    for (auto _ : state) {
        if (writer) {
            Rw_mutex::w_lock(rw);
            benchmark::DoNotOptimize(++guarded);
            Rw_mutex::w_unlock(rw);
        } else {
            Rw_mutex::r_lock(rw);
            benchmark::DoNotOptimize(guarded);
            Rw_mutex::r_unlock(rw);
        }
        outside_work();
    }
    state.SetItemsProcessed(state.iterations());
}

void peer_mixed(benchmark::State& state) {
    bool writer = state.thread_index() == 0;
    for (auto _ : state) {
        if (writer) {
            pthread_rwlock_wrlock(&peer_lock);
            benchmark::DoNotOptimize(++guarded);
        } else {
            pthread_rwlock_rdlock(&peer_lock);
            benchmark::DoNotOptimize(guarded);
        }
        pthread_rwlock_unlock(&peer_lock);
        outside_work();
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(ours_read)->Name("rwlock_read/ours");
BENCHMARK(peer_read)->Name("rwlock_read/peer");
BENCHMARK(ours_write)->Name("rwlock_write/ours");
BENCHMARK(peer_write)->Name("rwlock_write/peer");
BENCHMARK(ours_mixed)->Name("rwlock_4_readers_1_writer/ours")->Threads(5)->UseRealTime();
BENCHMARK(peer_mixed)->Name("rwlock_4_readers_1_writer/peer")->Threads(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    plinth_extended::init();
    return bench::run_with_ratios(
        argc, argv,
        {{"rwlock_read", "rwlock_read/ours", "rwlock_read/peer"},
         {"rwlock_write", "rwlock_write/ours", "rwlock_write/peer"},
         {"rwlock_4_readers_1_writer", "rwlock_4_readers_1_writer/ours/real_time/threads:5",
          "rwlock_4_readers_1_writer/peer/real_time/threads:5"}});
}
